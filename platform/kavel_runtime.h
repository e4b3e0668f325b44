// Runtime start-up, command-line hand-over, server-task hooks, error texts
// and the server log.
#ifndef KAVEL_RUNTIME_H_
#define KAVEL_RUNTIME_H_

#include "platform/kavel_types.h"

KAVEL_EXTERN_C_BEGIN

typedef int (*KAVEL_MAIN_PROC)(int argc, char** argv);

// Reads the settings file (KAVEL_INI) and checks the data directory.
STATUS KavelInitExtended(int argc, char** argv);
// May replace the argument count and vector; the caller uses the replaced
// ones from then on.
STATUS KavelSDKMAINCommandLineBegin(int argc, char** argv, int* pargc,
                                    char*** pargv);
STATUS KavelSDKMAINInit(KAVEL_MAIN_PROC mainProc, int argc, char** argv,
                        void* reserved1, void* reserved2);
void KavelSDKMAINCommandLineEnd(int argc, char** argv);
void KavelTerm(void);

// Fill `buffer` (at most `maxLength` characters and a terminator) with the
// text of `status`. InitError returns the process exit code to use.
int KavelSDKMAINInitError(STATUS status, char* buffer, uint16_t maxLength);
STATUS KavelSDKMAINError(STATUS status, char* buffer, uint16_t maxLength);

STATUS AddInSDKInit(int argc, char** argv);
STATUS KavelInitModule(HMODULE* module, void* reserved1, void* reserved2);
STATUS AddInSDKTerm(STATUS status);

// One server log line: time stamp, text, and the text and code of
// `additional` when it is not 0. Goes to the file named by the setting
// KAVEL_LOG (appended), else to standard error.
STATUS LogEventText(const char* text, HMODULE module, STATUS additional,
                    uint32_t reserved);

// The text of a status, never null.
const char* KavelStatusText(STATUS status);

KAVEL_EXTERN_C_END

#endif  // KAVEL_RUNTIME_H_
