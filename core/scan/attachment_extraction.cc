// Placeholder until the live scan lands.
#include "core/scan/attachment_extraction.h"
STATUS QDXSearchMatch(void*, const MatchRecord*) { return 0; }
STATUS ScanAttachments(DBHANDLE, NOTEID) { return 0; }
