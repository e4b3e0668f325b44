// Test-only switch for failures that real files cannot produce. Faults can
// also be set for a whole process with the environment variable
// KAVEL_TEST_FAULTS, a comma-separated list of fault names.
#ifndef KAVEL_TESTING_H_
#define KAVEL_TESTING_H_

#include "platform/kavel_types.h"

KAVEL_EXTERN_C_BEGIN

// Fault names:
//   "init"            KavelInitExtended fails
//   "init-noprint"    KavelInitExtended fails with a status marked no-print
//   "cmdline"         KavelSDKMAINCommandLineBegin fails
//   "sdkinit"         KavelSDKMAINInit fails
//   "addin-init"      AddInSDKInit fails
//   "addin-term"      AddInSDKTerm fails whatever it is given
//   "log"             every LogEventText fails
//   "log-shutdown"    LogEventText fails from its second entry on
//   "quota"           QDXDbQuotaGet fails
//   "formula"         QDXFormulaCompile fails
//   "objsize"         QDXDbGetObjectSize fails
//   "search"          a document search fails after its first match
//   "dirsearch"       a directory search fails after its first match
// Standing for another process that cuts a database to nothing while it is
// scanned (the only writes the library ever makes to a database):
//   "truncate-at-open"           between measuring and reading it at open
//   "truncate-after-open"        right after QDXDbOpenExtended opened it
//   "truncate-between-segments"  before each item segment but a note's first
// Returns false for an unknown name.
KBOOL KavelTestSetFault(const char* name, KBOOL on);
void KavelTestClearFaults(void);
KBOOL KavelTestFaultOn(const char* name);

KAVEL_EXTERN_C_END

#endif  // KAVEL_TESTING_H_
