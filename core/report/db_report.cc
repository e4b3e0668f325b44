// Placeholder until the reports land.
#include "core/report/db_report.h"
int WalkListPrint(ListHeader*, const AttachmentNode*, uint16_t) { return 0; }
void PrintDbStats(const ListHeader*, uint16_t) {}
