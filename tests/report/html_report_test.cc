// The HTML page rendered from hand-made run records: an empty run, a
// record with nothing in it, the largest databases and the rest, hostile
// names, the banners of a partial run, a capturing run and a sample.
#include "core/report/html_report.h"

#include <gtest/gtest.h>

#include <string>

#include "core/report/html_charts.h"
#include "tests/report/html_page_support.h"

namespace xaroest_test {
namespace {

// Sizes follow from the one given: 1000 KB gives a new size of 10, stored 990, duplicate stored
// 100 and distinct stored 890, so a larger database gets a larger bar.
RecordValue Database(const std::string& path, uint64_t sizeKB) {
  return RecordValue{{"path", path},
                     {"error", nullptr},
                     {"analyzed", true},
                     {"skipped", false},
                     {"size_kb", sizeKB},
                     {"new_size_kb", sizeKB / 100},
                     {"attachments", 10},
                     {"duplicates", 2},
                     {"distinct", 8},
                     {"stored_kb", sizeKB - sizeKB / 100},
                     {"duplicate_stored_kb", sizeKB / 10},
                     {"distinct_stored_kb", sizeKB - sizeKB / 100 - sizeKB / 10}};
}

RecordValue Histogram() {
  RecordValue buckets = RecordValue::array();
  for (int i = 0; i < 11; ++i) {
    // Eleven buckets whose bounds double from 4096 bytes up to 4096 << 9, then a last one with a
    // null bound.
    buckets.push_back({{"below_bytes", i == 10 ? RecordValue(nullptr) : RecordValue(4096u << i)},
                       {"attachments", 0},
                       {"stored_kb", 0},
                       {"distinct", 0},
                       {"distinct_stored_kb", 0}});
  }
  return buckets;
}

RecordValue MinimumSizes() {
  RecordValue rows = RecordValue::array();
  for (int i = 0; i < 10; ++i) {
    // Ten rows: a minimum of 0, then 4096 bytes doubled each row up to 4096 << 8.
    rows.push_back({{"minimum_bytes", i == 0 ? 0u : 4096u << (i - 1)},
                    {"savings_kept_kb", 0},
                    {"store_objects", 0},
                    {"store_kb", 0}});
  }
  return rows;
}

// A whole directory run over `databases`, its figures all 0 but theirs.
RecordValue WholeRun(RecordValue databases) {
  // A record holding every field the page reads, in directory mode, with every summary figure 0.
  RecordValue record;
  record["schema"] = 2;
  record["mode"] = "directory";
  record["options"] = {{"verbose", false}, {"histogram", true}, {"sampling", false},
                       {"capture_written", false}};
  record["databases"] = std::move(databases);
  record["summary"] = {{"databases_analyzed", 0}, {"savings_kb", 0}};
  record["extrapolation"] = nullptr;
  record["sampled_estimate"] = nullptr;
  record["histogram"] = Histogram();
  record["minimum_sizes"] = MinimumSizes();
  record["complete"] = true;
  record["interrupted"] = false;
  record["unread"] = RecordValue::array();
  record["answer"] = {{"text", "Answer: the XARO store would save 0.0 KB of 0.0 KB in 0 "
                               "databases, with 0 store objects."}};
  record["provenance"] = {{"version", "1.5"},         {"build", "abc"},
                          {"started", "2026-01-02T03:04:05Z"},
                          {"ended", "2026-01-02T03:04:06Z"},
                          {"host", "mailhub"},         {"data_directory", "/srv/data"},
                          {"scanned", {"/srv/data"}}};
  return record;
}

TEST(HtmlPageTest, EmptyRunHasItsHeadlineAndEmptyCharts) {
  // The empty second argument gives no capture line; a capturing run passes its console line
  // there.
  const std::string page = HtmlPage(WholeRun(RecordValue::array()), "");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(ElementText(page, "<h1 id=\"answer\">"),
            "Answer: the XARO store would save 0.0 KB of 0.0 KB in 0 databases, with 0 store "
            "objects.");
  // With no databases the databases chart is left out and a sentence stands in its place.
  EXPECT_EQ(ChartById(page, "databases"), "");
  EXPECT_NE(page.find("No database has both sizes"), std::string::npos);
  // The histogram and minimum-sizes charts draw every bucket and row even when all figures are 0.
  EXPECT_EQ(CountWithClasses(ChartById(page, "histogram-count"), "bar"), 11u);
  EXPECT_EQ(CountWithClasses(ChartById(page, "histogram-size"), "bar"), 11u);
  EXPECT_EQ(CountWithClasses(ChartById(page, "minimum-sizes"), "point kept"), 10u);
  EXPECT_EQ(page.find("id=\"incomplete\""), std::string::npos);
  // The run's end time is shown in UTC, with a space in place of the 'T' and no trailing 'Z'.
  EXPECT_NE(page.find("2026-01-02 03:04:06 UTC"), std::string::npos);
  // No coordinate divided by an empty axis.
  for (const char* bad : {"\"nan\"", "\"-nan\"", "\"inf\"", "\"-inf\""}) {
    // Scaling against a zero maximum could print nan or inf as a coordinate; none may appear as an
    // attribute value.
    EXPECT_EQ(page.find(bad), std::string::npos) << bad;
  }
}

// Whatever a record lacks, the page is still a page.
TEST(HtmlPageTest, RecordWithoutFiguresStillRenders) {
  // A null record, an empty object, a null histogram, and rows and buckets of the wrong types:
  // each must still give a whole page with the no-answer headline.
  for (const RecordValue& record :
       {RecordValue(), RecordValue::object(), RecordValue{{"histogram", nullptr}},
        RecordValue{{"databases", {nullptr, 5, "x"}}, {"histogram", {nullptr, {{"a", 1}}}}}}) {
    const std::string page = HtmlPage(record, "");
    EXPECT_EQ(ElementText(page, "<h1 id=\"answer\">"), "No answer: this run computed no savings.")
        << record.dump();
    EXPECT_NE(page.find("</html>\n"), std::string::npos) << record.dump();
  }
}

TEST(HtmlPageTest, LargestDatabasesGetBarsAndTheRestOneRow) {
  const struct {
    int analysed;
    size_t rows;
  } kCases[] = {{1, 1}, {30, 30}, {31, 31}, {45, 31}};
  for (const auto& c : kCases) {
    RecordValue databases = RecordValue::array();
    for (int i = 0; i < c.analysed; ++i) {
      // Sizes grow with the index, so the last database is the largest and must come first.
      databases.push_back(Database("mail/u" + std::to_string(i) + ".qdx", 1000 + 10 * i));
    }
    // The skipped database is larger than any analysed one, and the failed one has an error;
    // neither may be charted.
    RecordValue skipped = Database("mail/skipped.qdx", 999999);
    skipped["analyzed"] = false;
    skipped["skipped"] = true;
    databases.push_back(skipped);
    RecordValue failed = Database("mail/failed.qdx", 0);
    failed["analyzed"] = false;
    failed["error"] = {{"code", 776}, {"text", "File is not a database"}};
    databases.push_back(failed);
    const std::string chart = ChartById(HtmlPage(WholeRun(databases), ""), "databases");
    EXPECT_EQ(CountWithClasses(chart, "bar"), c.rows) << c.analysed;
    // Every row, the others row included, carries an after bar as well, so both counts match.
    EXPECT_EQ(CountWithClasses(chart, "after"), c.rows) << c.analysed;
    // The largest first; never a database that was not analysed.
    const std::string largest = "mail/u" + std::to_string(c.analysed - 1) + ".qdx";
    // The largest database's label comes before the first before bar in the chart's text.
    EXPECT_LT(chart.find(largest), chart.find("class=\"bar before\"")) << c.analysed;
    EXPECT_EQ(chart.find("skipped.qdx"), std::string::npos);
    EXPECT_EQ(chart.find("failed.qdx"), std::string::npos);
    // kChartedDatabases is the chart's cap; the others row appears only past it, counting the
    // databases beyond 30.
    const bool others = c.analysed > static_cast<int>(kChartedDatabases);
    EXPECT_EQ(chart.find("others (" + std::to_string(c.analysed - 30) + " databases)") !=
                  std::string::npos,
              others)
        << c.analysed;
  }
}

TEST(HtmlPageTest, NamesAndPathsAreEscaped) {
  // One name holds markup with an event handler; the other holds quotes, an ampersand and
  // apostrophes under a 60-character folder, long enough to be shortened in its label.
  RecordValue record = WholeRun({Database("mail/<img src=x onerror=alert(1)>.qdx", 5000),
                                 Database(std::string(60, 'd') + "/\"q\"&'a'.qdx", 4000)});
  record["complete"] = false;
  record["unread"] = {{{"kind", "folder"},
                       {"path", "mail/<b>locked</b>"},
                       {"error", {{"code", 778}, {"text", "Access <denied>"}}},
                       {"count", 1}}};
  record["provenance"]["data_directory"] = "/srv/<data>";
  const std::string page = HtmlPage(record, "");
  // No raw tag from any string of the record may survive anywhere in the page.
  for (const char* raw : {"<img", "<b>", "<data>", "<denied>"}) {
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  }
  EXPECT_NE(page.find("mail/&lt;img src=x onerror=alert(1)&gt;.qdx"), std::string::npos);
  EXPECT_NE(page.find("&quot;q&quot;&amp;&#39;a&#39;.qdx"), std::string::npos);
  // The unread entry shows its kind, its escaped path inside code, the error code in hexadecimal
  // (778 is 0x30A) and the escaped error text.
  EXPECT_NE(page.find("folder <code>mail/&lt;b&gt;locked&lt;/b&gt;</code>: 0x30A (Access "
                      "&lt;denied&gt;)"),
            std::string::npos);
  // A long path keeps its end in the label, and whole in its tooltip.
  const std::string chart = ChartById(page, "databases");
  // The shortened label begins with an ellipsis, the UTF-8 bytes of U+2026, followed by the path's
  // last characters, while the tooltip title keeps the whole path.
  EXPECT_NE(chart.find(">\xE2\x80\xA6" "ddd"), std::string::npos);
  EXPECT_NE(chart.find("d/&quot;q&quot;&amp;&#39;a&#39;.qdx</text>"), std::string::npos);
  EXPECT_NE(chart.find("<title>" + std::string(60, 'd')), std::string::npos);
}

TEST(HtmlPageTest, BannersOfAPartialRun) {
  // The incomplete banner shows whenever the run is not complete, except when it was interrupted
  // with nothing unread; the interrupted banner follows the interrupted flag alone.
  const struct {
    bool complete, interrupted, unread;
    bool incompleteBanner, interruptedBanner;
  } kCases[] = {
      {true, false, false, false, false},
      {false, false, true, true, false},
      {false, false, false, true, false},
      {false, true, false, false, true},
      {false, true, true, true, true},
  };
  for (const auto& c : kCases) {
    RecordValue record = WholeRun({Database("mail/a.qdx", 100)});
    record["complete"] = c.complete;
    record["interrupted"] = c.interrupted;
    if (c.unread) {
      record["unread"] = {{{"kind", "database"}, {"path", "mail/bad.qdx"}, {"error", nullptr},
                           {"count", 3}}};
    }
    const std::string page = HtmlPage(record, "");
    EXPECT_EQ(page.find("id=\"incomplete\"") != std::string::npos, c.incompleteBanner)
        << c.complete << c.interrupted << c.unread;
    EXPECT_EQ(page.find("id=\"interrupted\"") != std::string::npos, c.interruptedBanner)
        << c.complete << c.interrupted << c.unread;
    // An unread entry with a null error shows its kind, its path and its count, with no error
    // code.
    EXPECT_EQ(page.find("database <code>mail/bad.qdx</code> (3)") != std::string::npos, c.unread);
  }
}

TEST(HtmlPageTest, CapturingRunSaysWhereItsCaptureIs) {
  RecordValue record = WholeRun({Database("mail/a.qdx", 100)});
  // As a capturing run records it: no answer, no minimum sizes and no new size for the database.
  record["answer"] = nullptr;
  record["minimum_sizes"] = nullptr;
  record["databases"][0]["new_size_kb"] = nullptr;
  const std::string line =
      "Capture written to XAROEST_1.csv: analyze it with xaroest -a XAROEST_1.csv\n";
  const std::string page = HtmlPage(record, line);
  // The headline is the given line without its trailing newline.
  EXPECT_EQ(ElementText(page, "<h1 id=\"answer\">"), line.substr(0, line.size() - 1));
  EXPECT_EQ(ChartById(page, "databases"), "");
  EXPECT_EQ(ChartById(page, "minimum-sizes"), "");
  EXPECT_EQ(CountWithClasses(ChartById(page, "histogram-count"), "bar"), 11u);
}

TEST(HtmlPageTest, SampleShowsTheEstimateWithItsInterval) {
  const struct {
    bool supportable;
    bool extrapolated;
  } kCases[] = {{true, true}, {false, true}, {true, false}};
  for (const auto& c : kCases) {
    RecordValue record = WholeRun({Database("mail/a.qdx", 100)});
    record["extrapolation"] = {{"percent", 40},
                               {"savings_kb", c.extrapolated ? RecordValue(3000) : RecordValue()},
                               {"store_kb", c.extrapolated ? RecordValue(9000) : RecordValue()}};
    record["sampled_estimate"] = {
        {"analyzed_databases", 4}, {"all_databases", 10}, {"analyzed_share", 0.4},
        {"supportable", c.supportable}, {"savings_kb", 4000}, {"savings_low_kb", 2000},
        {"savings_high_kb", 7000}, {"store_kb", 8000}, {"store_low_kb", 7000},
        {"store_high_kb", 9500},
        {"largest_unanalyzed", {{{"path", "mail/big.qdx"}, {"size_kb", 2097152}}}}};
    const std::string page = HtmlPage(record, "");
    const std::string chart = ChartById(page, "estimate");
    EXPECT_EQ(CountWithClasses(chart, "errorbar"), 2u);
    EXPECT_EQ(CountWithClasses(chart, "bar estimate"), 2u);
    // Null extrapolation sizes draw no extrapolated bars, while the estimate's bars and error bars
    // stay.
    EXPECT_EQ(CountWithClasses(chart, "bar extrapolated"), c.extrapolated ? 2u : 0u);
    // Kilobytes shown as MB to one decimal: 4000 KB is 3.9 MB, 2000 KB is 2.0 MB and 7000 KB is
    // 6.8 MB.
    EXPECT_NE(chart.find("3.9 MB (2.0 MB - 6.8 MB)"), std::string::npos) << chart;
    // The analysed share of 0.4 shows as 40.0 %, beside the 4 of 10 databases.
    EXPECT_NE(page.find("Estimated from 4 of 10 databases (40.0 %)"), std::string::npos);
    // The largest unanalysed databases are listed only when the sample cannot support an estimate;
    // 2097152 KB shows as 2.0 GB.
    EXPECT_EQ(page.find("<code>mail/big.qdx</code> (2.0 GB)") != std::string::npos,
              !c.supportable);
  }
}

}  // namespace
}  // namespace xaroest_test
