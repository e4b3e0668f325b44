/*
 * Renders the --html page as a single string from the run record. HtmlPage joins the head, with
 * its inline style and escaped title, to the headline, a byline, the banners and then the sections
 * in a fixed order. Each helper reads the record through Field, Text, Whole, Known and Flag, and
 * returns "" or a placeholder when its part of the record is absent. Record text such as names,
 * paths and status texts passes through HtmlEscaped. Row and Section insert their value, heading
 * and note as given, so callers pass either markup-ready text or constants. WriteHtmlPage builds
 * the whole page first and then writes it.
 */
#include "core/report/html_report.h"

#include <cstdio>

#include "core/report/answer_line.h"
#include "core/report/html_charts.h"
#include "core/report/html_escape.h"
#include "core/report/html_style.h"

namespace {

// A run with thousands of failed databases still gets a page of its size.
constexpr size_t kUnreadListed = 100;

// The answer's text is chosen first. Without an answer, a capture line such as "Capture written to
// x\n" loses only its final newline. With neither, a fixed sentence is used.
std::string Headline(const RecordValue& record, const std::string& captureLine) {
  const RecordValue& answer = Field(record, "answer");
  if (answer.is_object()) return Text(Field(answer, "text"));
  if (!captureLine.empty()) {
    return captureLine.back() == '\n' ? captureLine.substr(0, captureLine.size() - 1)
                                      : captureLine;
  }
  return "No answer: this run computed no savings.";
}

// "2026-05-04T10:00:00Z" as "2026-05-04 10:00:00 UTC".
std::string ShownTime(const std::string& iso) {
  // Only the exact 20-character form with 'T' at index 10 and 'Z' at index 19 is rewritten; any
  // other shape, such as one with fractional seconds, is shown unchanged.
  std::string shown = iso;
  if (shown.size() == 20 && shown[10] == 'T' && shown[19] == 'Z') {
    shown[10] = ' ';
    // The single 'Z' becomes " UTC", so the text grows from 20 to 23 characters.
    shown.replace(19, 1, " UTC");
  }
  return shown;
}

// When Known rejects the value, the cell shows "N/A" instead of a size.
std::string SizeOrNa(const RecordValue& kilobytes) {
  return Known(kilobytes) ? ShownSize(Whole(kilobytes)) : "N/A";
}

std::string CountOrNa(const RecordValue& count) {
  return Known(count) ? GroupedCount(Whole(count)) : "N/A";
}

// The record writes a successful status as null, so no error object means no status text. Code 26
// prints as "0x1A (text)". The 32-byte buffer fits "0x", 16 hex digits and the terminator.
std::string StatusText(const RecordValue& error) {
  if (!error.is_object()) return "";
  char code[32];
  std::snprintf(code, sizeof(code), "0x%llX",
                static_cast<unsigned long long>(Whole(Field(error, "code"))));
  return std::string(code) + " (" + Text(Field(error, "text")) + ")";
}

// The name is escaped here, but escapedValue is inserted raw: callers escape it or build it from
// numbers and their own markup.
std::string Row(const std::string& name, const std::string& escapedValue) {
  return "<tr><th>" + HtmlEscaped(name) + "</th><td>" + escapedValue + "</td></tr>\n";
}

std::string UnreadItem(const RecordValue& unread) {
  std::string item = HtmlEscaped(Text(Field(unread, "kind"))) + " <code>" +
                     HtmlEscaped(Text(Field(unread, "path"))) + "</code>";
  const std::string status = StatusText(Field(unread, "error"));
  if (!status.empty()) item += ": " + HtmlEscaped(status);
  const uint64_t count = Whole(Field(unread, "count"));
  // Counts of 0 or 1 add nothing; 3 adds " (3)" in grouped form.
  if (count > 1) item += " (" + GroupedCount(count) + ")";
  return "<li>" + item + "</li>\n";
}

std::string IncompleteBanner(const RecordValue& record) {
  const RecordValue& unread = Field(record, "unread");
  const bool listed = unread.is_array() && !unread.empty();
  // The banner is dropped only when nothing is listed and the run is complete or interrupted; an
  // interrupted run gets its own banner instead. An incomplete run with an empty list still shows
  // the banner, just without a list.
  if (!listed && (Flag(Field(record, "complete")) || Flag(Field(record, "interrupted")))) {
    return "";
  }
  std::string banner =
      "<div class=\"banner\" id=\"incomplete\"><strong>Incomplete:</strong> part of what the run "
      "was asked to read could not be read; the figures leave out what it holds.\n";
  if (listed) {
    banner += "<ul>\n";
    // With 250 unread inputs, 100 items are listed, followed by "and 150 more".
    for (size_t i = 0; i < unread.size() && i < kUnreadListed; ++i) banner += UnreadItem(unread[i]);
    if (unread.size() > kUnreadListed) {
      banner += "<li>and " + GroupedCount(unread.size() - kUnreadListed) + " more</li>\n";
    }
    banner += "</ul>\n";
  }
  return banner + "</div>\n";
}

std::string InterruptedBanner(const RecordValue& record) {
  if (!Flag(Field(record, "interrupted"))) return "";
  const RecordValue& analysed = Field(Field(record, "summary"), "databases_analyzed");
  std::string text =
      "<div class=\"banner\" id=\"interrupted\"><strong>Interrupted:</strong> the run was stopped "
      "before it had read everything; the figures are partial";
  // The count of analysed databases is added only when Known accepts it.
  if (Known(analysed)) text += " (databases analysed: " + GroupedCount(Whole(analysed)) + ")";
  return text + ".</div>\n";
}

std::string SummaryTable(const RecordValue& summary) {
  // A record without a summary object gets no summary section at all.
  if (!summary.is_object()) return "";
  std::string rows;
  rows += Row("Databases analysed", CountOrNa(Field(summary, "databases_analyzed")));
  rows += Row("Databases skipped due to errors", CountOrNa(Field(summary, "databases_with_errors")));
  rows += Row("Size of the databases examined", SizeOrNa(Field(summary, "size_examined_kb")));
  rows += Row("Attachments found", CountOrNa(Field(summary, "attachments")));
  rows += Row("Repeats found", CountOrNa(Field(summary, "duplicates")));
  rows += Row("Size of the databases with the store", SizeOrNa(Field(summary, "new_size_kb")));
  rows += Row("Size of the store", SizeOrNa(Field(summary, "store_kb")));
  rows += Row("Store objects", CountOrNa(Field(summary, "store_objects")));
  rows += Row("Savings", SizeOrNa(Field(summary, "savings_kb")));
  return "<section id=\"summary\"><h2>Summary</h2>\n<table class=\"figures\">\n" + rows +
         "</table></section>\n";
}

std::string Section(const char* id, const std::string& heading, const std::string& note,
                    const std::string& body) {
  return "<section id=\"" + std::string(id) + "\"><h2>" + heading + "</h2>\n<p class=\"note\">" +
         note + "</p>\n" + body + "</section>\n";
}

// A merged analysis: each capture with a store of its own, and what only
// repeats across them save.
std::string CapturesSection(const RecordValue& record) {
  const RecordValue& captures = Field(record, "captures");
  if (!captures.is_object()) return "";
  // kind is always one of two constants, so no record text reaches the heading or note, which
  // Section inserts unescaped.
  const std::string kind = Field(captures, "kind") == "server" ? "server" : "capture";
  std::string rows;
  for (const RecordValue& capture : Field(captures, "each")) {
    rows += Row(Text(Field(capture, "name")), SizeOrNa(Field(capture, "savings_kb")));
  }
  // The row for repeats across captures comes after the per-capture rows.
  rows += Row("Only from repeats across " + kind + "s",
              SizeOrNa(Field(captures, "savings_across_kb")));
  return Section("captures", "Savings of each " + kind + " with a store of its own",
                 "A store is per server: what each " + kind + " would save on its own, and what "
                 "only repeats across the " + kind + "s add to the run's savings.",
                 "<table class=\"figures\">\n" + rows + "</table>\n");
}

std::string LargestUnanalysed(const RecordValue& estimate) {
  const RecordValue& largest = Field(estimate, "largest_unanalyzed");
  // With no list, the warning in EstimateSection is followed directly by the chart.
  if (!largest.is_array() || largest.empty()) return "";
  std::string list = "<ul>\n";
  for (const RecordValue& database : largest) {
    list += "<li><code>" + HtmlEscaped(Text(Field(database, "path"))) + "</code> (" +
            SizeOrNa(Field(database, "size_kb")) + ")</li>\n";
  }
  return list + "</ul>\n";
}

std::string EstimateSection(const RecordValue& record) {
  const RecordValue& estimate = Field(record, "sampled_estimate");
  if (!estimate.is_object()) return "";
  char share[160];
  // The share is a fraction, so 0.125 prints as "12.5 %". The 160-byte buffer holds the fixed text
  // plus two grouped counts.
  std::snprintf(share, sizeof(share), "Estimated from %s of %s databases (%.1f %%). ",
                GroupedCount(Whole(Field(estimate, "analyzed_databases"))).c_str(),
                GroupedCount(Whole(Field(estimate, "all_databases"))).c_str(),
                100 * Real(Field(estimate, "analyzed_share")));
  std::string note = std::string(share) +
                     "The extrapolation scales the analysed databases' figures up by their share "
                     "of the size; the estimate also counts the repeats across databases the "
                     "sample missed.";
  std::string body = EstimateChart(estimate, Field(record, "extrapolation"));
  // An estimate the sample cannot support puts the warning and the largest unanalysed databases
  // before the chart.
  if (!Flag(Field(estimate, "supportable"))) {
    body = "<p class=\"warning\">The sample cannot support an estimate; scan the largest "
           "unanalysed databases as well (-i with a list), or all of them:</p>\n" +
           LargestUnanalysed(estimate) + body;
  }
  return Section("sample", "Estimate from the sample", note, body);
}

std::string DatabasesSection(const RecordValue& record) {
  const std::string chart = DatabaseChart(Field(record, "databases"));
  // An empty chart switches the note to explain why there is none; otherwise the note names
  // kChartedDatabases.
  const std::string note =
      chart.empty() ? "No database has both sizes: none was analysed, or the run wrote a capture "
                      "(its analysis with -a has them)."
                    : "The " + std::to_string(kChartedDatabases) +
                          " largest analysed databases, the rest summed as one row. A database "
                          "saves what its own repeats take, as in the report's database rows; "
                          "repeats across databases save more, in the summary. Sizes in KB, MB "
                          "and GB of 1024.";
  return Section("databases-section", "Databases: size now and with the store", note, chart);
}

std::string HistogramSection(const RecordValue& record) {
  const RecordValue& histogram = Field(record, "histogram");
  // Both charts come from the same buckets; the bool selects the stored-size view, matching the h3
  // headings.
  return Section("histogram", "Attachments by stored size",
                 "Every attachment counts, repeats included; the last bucket takes everything "
                 "larger.",
                 "<h3>Number of attachments</h3>\n" + HistogramChart(histogram, false) +
                     "<h3>Their stored size</h3>\n" + HistogramChart(histogram, true));
}

std::string MinimumSection(const RecordValue& record) {
  const std::string chart = MinimumSizeChart(Field(record, "minimum_sizes"));
  // The section is kept even without a chart, so the page keeps the same section ids and only the
  // note changes.
  if (chart.empty()) {
    return Section("minimum", "Choosing a minimum object size",
                   "A capturing run does not know its repeats: analyse the capture (-a) for "
                   "this chart.",
                   "");
  }
  return Section("minimum", "Choosing a minimum object size",
                 "What the store keeps when attachments below a minimum size stay in their "
                 "databases: the savings kept, and how many objects the store holds.",
                 chart);
}

// Builds plain text that FactsSection escapes as a whole. A sampling run at 10 reads "mode: M;
// sampling (-p 10 %)". When percent is unknown, only "(-p)" is shown.
std::string OptionsText(const RecordValue& record) {
  const RecordValue& options = Field(record, "options");
  std::string text = "mode: " + Text(Field(record, "mode"));
  if (Flag(Field(options, "sampling"))) {
    const RecordValue& percent = Field(Field(record, "extrapolation"), "percent");
    text += "; sampling (-p" + (Known(percent) ? " " + std::to_string(Whole(percent)) + " %" : "") + ")";
  }
  if (Flag(Field(options, "verbose"))) text += "; verbose (-v)";
  // The histogram flag is inverted here: the note appears when the record's histogram option is
  // false.
  if (!Flag(Field(options, "histogram"))) text += "; no histogram in the text report (-Z)";
  if (Flag(Field(options, "capture_written"))) text += "; capture written (-c)";
  return text;
}

std::string ScannedText(const RecordValue& scanned) {
  std::string text;
  if (!scanned.is_array()) return text;
  for (const RecordValue& path : scanned) {
    // "<br>" goes only between paths, never before the first one, and each path is escaped on its
    // own.
    text += (text.empty() ? "" : "<br>") + ("<code>" + HtmlEscaped(Text(path)) + "</code>");
  }
  return text;
}

// Returns plain text that FactsSection escapes.
std::string ClickHouseText(const RecordValue& clickhouse) {
  return "run " + Text(Field(clickhouse, "run")) + ": tables " +
         Text(Field(clickhouse, "attachment_table")) + " and " +
         Text(Field(clickhouse, "database_table")) +
         (Flag(Field(clickhouse, "tables_kept")) ? " (kept)" : " (dropped at the end)");
}

std::string FactsSection(const RecordValue& record) {
  const RecordValue& p = Field(record, "provenance");
  std::string rows;
  rows += Row("Version", HtmlEscaped(Text(Field(p, "version")) + " (build " +
                                     Text(Field(p, "build")) + ")"));
  rows += Row("Host", HtmlEscaped(Text(Field(p, "host"))));
  rows += Row("Started", HtmlEscaped(ShownTime(Text(Field(p, "started")))));
  rows += Row("Ended", HtmlEscaped(ShownTime(Text(Field(p, "ended")))));
  rows += Row("Data directory", "<code>" + HtmlEscaped(Text(Field(p, "data_directory"))) + "</code>");
  rows += Row("Read", ScannedText(Field(p, "scanned")));
  rows += Row("Options", HtmlEscaped(OptionsText(record)));
  // The row appears only when some capture records had errors.
  if (Whole(Field(record, "records_with_errors")) > 0) {
    rows += Row("Capture records with errors", CountOrNa(Field(record, "records_with_errors")));
  }
  const RecordValue& clickhouse = Field(record, "clickhouse");
  // A record without ClickHouse facts, where json_report writes null, gets no row.
  if (clickhouse.is_object()) rows += Row("ClickHouse", HtmlEscaped(ClickHouseText(clickhouse)));
  return "<section id=\"facts\"><h2>The run</h2>\n<table class=\"facts\">\n" + rows +
         "</table></section>\n";
}

// The headline is escaped for the title here, and separately for the h1 in HtmlPage.
std::string Head(const std::string& headline) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" + HtmlEscaped(headline) + "</title>\n<style>\n" + PageStyle() +
         "</style>\n</head>\n";
}

}  // namespace

std::string HtmlPage(const RecordValue& record, const std::string& captureLine) {
  const std::string headline = Headline(record, captureLine);
  const RecordValue& p = Field(record, "provenance");
  std::string page = Head(headline) + "<body>\n<main>\n";
  page += "<h1 id=\"answer\">" + HtmlEscaped(headline) + "</h1>\n";
  page += "<p class=\"byline\">XARO store estimate by xaroest " +
          HtmlEscaped(Text(Field(p, "version"))) + " on " + HtmlEscaped(Text(Field(p, "host"))) +
          ", " + HtmlEscaped(ShownTime(Text(Field(p, "ended")))) + "</p>\n";
  // The banners sit above the summary so that partial figures are flagged before they are read;
  // the interrupted banner comes first.
  page += InterruptedBanner(record) + IncompleteBanner(record);
  page += SummaryTable(Field(record, "summary"));
  page += CapturesSection(record);
  page += EstimateSection(record);
  page += DatabasesSection(record);
  page += HistogramSection(record);
  page += MinimumSection(record);
  page += FactsSection(record);
  return page + "</main>\n</body>\n</html>\n";
}

// Returns false when fwrite writes fewer bytes than the page holds; the stream is neither flushed
// nor closed here.
bool WriteHtmlPage(FILE* stream, const RecordValue& record, const std::string& captureLine) {
  const std::string page = HtmlPage(record, captureLine);
  return std::fwrite(page.data(), 1, page.size(), stream) == page.size();
}
