// Placeholder until the database half of the library lands.
#include "platform/kavel.h"
extern "C" {
// Both open calls set the handle to zero before failing, so a caller that tests the handle instead
// of the status still sees no database.
STATUS QDXDbOpen(const char*, DBHANDLE* h) { *h = 0; return ERR_NOT_AVAILABLE; }
STATUS QDXDbOpenExtended(const char*, uint16_t, DHANDLE, const TIMEDATE*, DBHANDLE* h, TIMEDATE*, TIMEDATE*) { *h = 0; return ERR_NOT_AVAILABLE; }
// Every STATUS-returning entry fails with ERR_NOT_AVAILABLE. Because QDXDbOpen never succeeds, the
// fuzz target returns before it searches or opens notes.
STATUS QDXDbModeGet(DBHANDLE, uint16_t*) { return ERR_NOT_AVAILABLE; }
STATUS QDXDbClose(DBHANDLE) { return ERR_NOT_AVAILABLE; }
STATUS QDXDbQuotaGet(const char*, QuotaRecord*) { return ERR_NOT_AVAILABLE; }
STATUS QDXFormulaCompile(const char*, uint16_t, const char*, uint16_t, FORMULAHANDLE*, uint16_t*, STATUS*, uint16_t*, uint16_t*, uint16_t*, uint16_t*) { return ERR_NOT_AVAILABLE; }
STATUS QDXSearch(DBHANDLE, FORMULAHANDLE, const char*, uint16_t, uint16_t, const TIMEDATE*, SEARCHPROC, void*, TIMEDATE*) { return ERR_NOT_AVAILABLE; }
// Returns 0, so no summary value is ever found.
KBOOL QDXGetSummaryValue(const void*, const char*, char*, uint16_t) { return 0; }
STATUS QDXNoteOpenExt(DBHANDLE, NOTEID, uint32_t, NOTEHANDLE*) { return ERR_NOT_AVAILABLE; }
STATUS QDXNoteClose(NOTEHANDLE) { return ERR_NOT_AVAILABLE; }
STATUS QDXItemInfo(NOTEHANDLE, const char*, uint16_t, BlockRef*, uint16_t*, BlockRef*, uint32_t*) { return ERR_NOT_AVAILABLE; }
STATUS QDXItemInfoNext(NOTEHANDLE, BlockRef, const char*, uint16_t, BlockRef*, uint16_t*, BlockRef*, uint32_t*) { return ERR_NOT_AVAILABLE; }
STATUS QDXDbGetObjectSize(DBHANDLE, uint32_t, uint16_t, uint32_t*, uint16_t*, uint16_t*) { return ERR_NOT_AVAILABLE; }
// A null pointer from the lock and 0 from the unlock are the failure results that the fuzz
// target's checks test for.
void* OSLockObject(DHANDLE) { return nullptr; }
KBOOL OSUnlockObject(DHANDLE) { return 0; }
STATUS OSMemFree(DHANDLE) { return ERR_NOT_AVAILABLE; }
// Does nothing, leaving the caller's position and output exactly as they were.
void ODSReadMemory(const void**, uint16_t, void*, uint16_t) {}
}
