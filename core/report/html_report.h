// The HTML page of --html: the run's answer, its charts and its facts in
// one self-contained file (inline CSS and SVG, no script, nothing fetched
// from elsewhere), so that it opens from a mail attachment. It renders the
// run record (core/report/json_report.h): it computes no figure itself.
#ifndef XAROEST_CORE_REPORT_HTML_REPORT_H_
#define XAROEST_CORE_REPORT_HTML_REPORT_H_

#include <cstdio>
#include <string>

#include "core/report/record_fields.h"

// The page for `record`. A capturing run (-c) has no answer: its headline
// is `captureLine`, the console's "Capture written to ..." line.
std::string HtmlPage(const RecordValue& record, const std::string& captureLine);

// Writes the page to `stream`. Returns false when the write failed.
bool WriteHtmlPage(FILE* stream, const RecordValue& record, const std::string& captureLine);

#endif  // XAROEST_CORE_REPORT_HTML_REPORT_H_
