// Settings, paths, time, memory blocks and stored-form conversion.
#ifndef KAVEL_OS_H_
#define KAVEL_OS_H_

#include "platform/kavel_types.h"

KAVEL_EXTERN_C_BEGIN

// A path buffer holds at most KAVEL_MAXPATH characters and a terminator.
#define KAVEL_MAXPATH 256

// A process environment variable of that name first, else a NAME=VALUE line
// of the settings file. `value` always ends terminated, empty when unset.
// Returns true when the setting was found.
KBOOL OSGetEnvironmentString(const char* name, char* value, uint16_t maxLength);

// REQUIRES: `path` has room for KAVEL_MAXPATH + 1 bytes.
// Returns the length of the data directory's path.
uint16_t OSGetDataDirectory(char* path);

// With no port and no server the name is returned unchanged. A result that
// does not fit `outSize` bytes (terminator included) is ERR_PATH_TOO_LONG and
// leaves `out` empty.
STATUS OSPathNetConstruct(const char* port, const char* server,
                          const char* fileName, char* out, size_t outSize);

void OSCurrentTIMEDATE(TIMEDATE* now);
// Local date and time as text, e.g. "2026-12-12 16:26:03.41".
STATUS ConvertTIMEDATEToText(const void* intlFormat, const void* textFormat,
                             const TIMEDATE* time, char* buffer,
                             uint16_t maxLength, uint16_t* length);

// Address of a locked memory pool, or null for an unknown handle.
void* OSLockObject(DHANDLE pool);
KBOOL OSUnlockObject(DHANDLE pool);
// Releases a library memory handle (a compiled formula).
STATUS OSMemFree(DHANDLE handle);

// Converts `count` stored records of `type` at *position into host form and
// advances *position past them. Only ODS_FILEOBJECT is known.
void ODSReadMemory(const void** position, uint16_t type, void* out,
                   uint16_t count);

KAVEL_EXTERN_C_END

#endif  // KAVEL_OS_H_
