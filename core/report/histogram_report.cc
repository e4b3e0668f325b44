// Placeholder until the reports land.
#include "core/report/histogram_report.h"
void PrintHistogram() {}
