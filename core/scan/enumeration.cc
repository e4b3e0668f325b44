// Placeholder until the live scan lands.
#include "core/scan/enumeration.h"
STATUS PerformRequest(ScanRequest*) { return ERR_NOT_AVAILABLE; }
STATUS ProcessDatabases(ScanRequest*) { return 0; }
STATUS DirSearchMatch(void*, const MatchRecord*) { return 0; }
