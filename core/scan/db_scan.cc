// Placeholder until the live scan lands.
#include "core/scan/db_scan.h"
STATUS ScanDb(ScanRequest*) { return ERR_NOT_AVAILABLE; }
