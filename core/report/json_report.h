// The run record of -j: one JSON document with the run's figures, for
// monitoring systems and spreadsheets. Its schema is documented in the
// README ("schema": 2). The HTML page (--html) renders the same value, so
// that the two never disagree.
#ifndef XAROEST_CORE_REPORT_JSON_REPORT_H_
#define XAROEST_CORE_REPORT_JSON_REPORT_H_

#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/stats/stats.h"

// The record of the run that just ended, read from the run's settled
// figures. Build it once per run: its end time is the time of the call.
nlohmann::ordered_json RunRecord(const ScanRequest* request);

// Writes `record` to `stream` as the -j file holds it. Returns false when
// the write failed.
bool WriteRunRecord(FILE* stream, const nlohmann::ordered_json& record);

#endif  // XAROEST_CORE_REPORT_JSON_REPORT_H_
