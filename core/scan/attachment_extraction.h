#ifndef XAROEST_CORE_SCAN_ATTACHMENT_EXTRACTION_H_
#define XAROEST_CORE_SCAN_ATTACHMENT_EXTRACTION_H_

#include "core/stats/stats.h"

// Document search callback; `parameter` is the run's ScanRequest. Returns 0
// so that the search runs to its end, or ERR_NO_MEMORY once the run is out
// of memory.
STATUS QDXSearchMatch(void* parameter, const MatchRecord* match);

// Accounts every attached file of one document. Returns ERR_NOTE_DAMAGED
// when the open or the last item query reported exactly that, else 0.
STATUS ScanAttachments(DBHANDLE dbHandle, NOTEID noteId);

#endif  // XAROEST_CORE_SCAN_ATTACHMENT_EXTRACTION_H_
