// The HTML page of --html, made by the real binary on generated data and
// held against the run record of the same run: the same answer, a bar per
// row of each chart's data, in every run mode; the sampled estimate's
// error bar, the banner of a partial run, the page of a capturing run; and
// the page's file follows the run record's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/report/answer_line.h"
#include "tests/report/html_page_support.h"
#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

using Json = nlohmann::json;

// Each test runs on data generated afresh with a fixed seed (40 databases, 3000 attachments, a
// duplicate share of 0.35), so the figures repeat from run to run.
class HtmlReportTest : public EstimatorTest {
 protected:
  void SetUp() override {
    std::filesystem::remove(DataDir());
    RunQdxtool({"generate", "--out", DataDir(), "--seed", "5", "--databases", "40",
                "--attachments", "3000", "--dup-share", "0.35"});
  }

  Json Record(const std::string& file) { return Json::parse(ReadFile(Path(file))); }

  // A database of the generated mail folder, relative to the data directory.
  std::string MailDatabase() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(DataDir() + "/mail")) {
      if (entry.path().extension() == ".qdx") names.push_back(entry.path().filename().string());
    }
    // Sorted, so the same database is chosen on every run; "" when the folder holds no .qdx file.
    std::sort(names.begin(), names.end());
    return names.empty() ? "" : "mail/" + names[0];
  }

  // The page shows the record's answer and one bar per row of each
  // chart's data.
  void ExpectPageMatchesRecord(const std::string& page, const Json& record) {
    ASSERT_TRUE(record["answer"].is_object()) << record.dump();
    EXPECT_EQ(ElementText(page, "<h1 id=\"answer\">"), record["answer"]["text"]);
    size_t charted = 0;
    for (const Json& db : record["databases"]) {
      // A database gets a bar only when it was analysed and has a new size; the bool adds as 0 or
      // 1.
      charted += db["analyzed"].get<bool>() && !db["new_size_kb"].is_null();
    }
    // The chart caps at 30 bars and gathers the rest into one more: 45 charted databases give 30 +
    // 1 = 31 bars, 12 give 12.
    EXPECT_EQ(CountWithClasses(ChartById(page, "databases"), "bar"),
              std::min<size_t>(charted, 30) + (charted > 30 ? 1 : 0));
    // Each histogram chart has one bar per bucket, and the minimum-sizes chart one kept point and
    // one objects point per row.
    EXPECT_EQ(CountWithClasses(ChartById(page, "histogram-count"), "bar"),
              record["histogram"].size());
    EXPECT_EQ(CountWithClasses(ChartById(page, "histogram-size"), "bar"),
              record["histogram"].size());
    EXPECT_EQ(CountWithClasses(ChartById(page, "minimum-sizes"), "point kept"),
              record["minimum_sizes"].size());
    EXPECT_EQ(CountWithClasses(ChartById(page, "minimum-sizes"), "point objects"),
              record["minimum_sizes"].size());
    // The summary's savings must appear as a whole table cell, formatted as ShownSize formats
    // sizes.
    EXPECT_NE(page.find("<td>" + ShownSize(record["summary"]["savings_kb"].get<uint64_t>()) +
                        "</td>"),
              std::string::npos);
  }
};

// The record a run writes beside its page is the one it writes alone, but
// for the times it was written.
Json WithoutTimes(Json record) {
  // The start and end times differ between two runs, so they are dropped before comparing.
  record["provenance"].erase("started");
  record["provenance"].erase("ended");
  return record;
}

TEST_F(HtmlReportTest, EveryModeRendersItsRunRecord) {
  // A capture is made first so the capture modes below have an input.
  Run({"-c", "-Z"});
  const std::vector<std::string> captures = FilesStartingWith("XAROEST_");
  ASSERT_EQ(captures.size(), 1u);
  // The list names one database by name and one from the mail folder; the .ind file lists the
  // capture, so -a is tried with a capture and with a list of captures.
  WriteFile(Path("list.txt"), "names.qdx\n" + MailDatabase() + "\n");
  WriteFile(Path("captures.ind"), captures[0] + "\n");
  const std::vector<std::vector<std::string>> kCases = {
      {}, {"-p", "40"}, {"-v", "-Z"}, {"names.qdx"}, {"-i", "list.txt"},
      {"-a", captures[0]}, {"-a", "captures.ind"}};
  for (const std::vector<std::string>& c : kCases) {
    // The first argument labels the case in failure messages; the empty case is a directory run.
    const std::string mode = c.empty() ? "directory" : c[0];
    std::vector<std::string> args = c;
    args.insert(args.end(), {"-q", "-j", "alone.json"});
    // The first run writes the record alone; the second adds the page, and its record must equal
    // the first apart from times, so writing the page changes nothing in the record.
    Run(args);
    args.insert(args.end(), {"--html", "page.html", "-j", "run.json"});
    const ProcessResult result = Run(args);
    EXPECT_EQ(result.exitCode, 0) << mode << result.out;
    const Json record = Record("run.json");
    EXPECT_EQ(WithoutTimes(record), WithoutTimes(Record("alone.json"))) << mode;
    SCOPED_TRACE(mode);
    ExpectPageMatchesRecord(ReadFile(Path("page.html")), record);
  }
}

TEST_F(HtmlReportTest, SampledRunShowsTheEstimateWithAnErrorBar) {
  // A fixed sample seed makes the sampled databases, and so every figure below, the same each run.
  options_.env["XAROEST_SAMPLE_SEED"] = "3";
  const ProcessResult result = Run({"-p", "50", "--html", "page.html", "-j", "run.json"});
  ASSERT_EQ(result.exitCode, 0) << result.out;
  const Json record = Record("run.json");
  const Json& e = record["sampled_estimate"];
  ASSERT_TRUE(e.is_object()) << record.dump();
  // An exact estimate would make the interval pointless; the test needs a real sample.
  ASSERT_FALSE(e["exact"].get<bool>());
  const std::string page = ReadFile(Path("page.html"));
  ExpectPageMatchesRecord(page, record);
  const std::string chart = ChartById(page, "estimate");
  // Two figures, savings and store, each get an error bar, an estimate bar and an extrapolated
  // bar.
  EXPECT_EQ(CountWithClasses(chart, "errorbar"), 2u);
  EXPECT_EQ(CountWithClasses(chart, "bar estimate"), 2u);
  EXPECT_EQ(CountWithClasses(chart, "bar extrapolated"), 2u);
  for (const char* figure : {"savings", "store"}) {
    const std::string key = std::string(figure) + "_kb";
    // The interval reads "value (low - high)" in ShownSize's format, and must be a whole text
    // element's content.
    const std::string interval =
        ShownSize(e[key].get<uint64_t>()) + " (" +
        ShownSize(e[std::string(figure) + "_low_kb"].get<uint64_t>()) + " - " +
        ShownSize(e[std::string(figure) + "_high_kb"].get<uint64_t>()) + ")";
    EXPECT_NE(chart.find(">" + interval + "</text>"), std::string::npos) << interval;
    EXPECT_NE(chart.find(">" + ShownSize(record["extrapolation"][key].get<uint64_t>()) +
                         "</text>"),
              std::string::npos)
        << figure;
  }
}

TEST_F(HtmlReportTest, IncompleteRunHasABannerNamingWhatWasUnread) {
  // The name holds '&' and "<b>" so the banner must escape it; its content is not a database, so
  // the run is partial and ends with exit code 3.
  WriteFile(DataDir() + "/mail/broken&<b>.qdx", "this is not a database\n");
  const ProcessResult result = Run({"--html", "page.html", "-j", "run.json"});
  EXPECT_EQ(result.exitCode, 3) << result.out;
  const Json record = Record("run.json");
  ASSERT_FALSE(record["complete"].get<bool>());
  const std::string page = ReadFile(Path("page.html"));
  ExpectPageMatchesRecord(page, record);
  const std::string banner = page.substr(page.find("<div class=\"banner\" id=\"incomplete\">"));
  // The unread file is named, escaped, inside code, followed by the error code in hexadecimal and
  // its text.
  EXPECT_NE(banner.find("<code>mail/broken&amp;&lt;b&gt;.qdx</code>: 0x308 (File is not a "
                        "database)"),
            std::string::npos)
      << banner.substr(0, 600);
  // A partial run that was not interrupted shows the incomplete banner only.
  EXPECT_EQ(page.find("id=\"interrupted\""), std::string::npos);
}

// A capturing run computes no savings: its page says where the capture is
// and how to have them, as the console does, and the run succeeds.
TEST_F(HtmlReportTest, CapturingRunPageNamesItsCapture) {
  const ProcessResult result = Run({"-c", "--html", "page.html"});
  EXPECT_EQ(result.exitCode, 0) << result.out;
  const std::vector<std::string> captures = FilesStartingWith("XAROEST_");
  ASSERT_EQ(captures.size(), 1u);
  const std::string page = ReadFile(Path("page.html"));
  // The headline is the console's capture line: the capture's name and the command that analyses
  // it.
  EXPECT_EQ(ElementText(page, "<h1 id=\"answer\">"),
            "Capture written to " + captures[0] + ": analyze it with xaroest -a " + captures[0]);
  // The size histogram is still drawn with its 11 buckets, while the databases chart is absent.
  EXPECT_EQ(CountWithClasses(ChartById(page, "histogram-count"), "bar"), 11u);
  EXPECT_EQ(ChartById(page, "databases"), "");
}

TEST_F(HtmlReportTest, PageFileFollowsTheRecordFileRules) {
  Run({"-c", "-Z"});
  const std::vector<std::string> captures = FilesStartingWith("XAROEST_");
  ASSERT_EQ(captures.size(), 1u);
  // A real database under the data directory, which the page must never overwrite.
  const std::string database = "data/" + MailDatabase();
  const std::string longName(200, 'n');
  const struct {
    std::vector<std::string> args;
    std::string refused;  // the name, and the reason given
  } kCases[] = {
      {{"-a", captures[0], "--html", captures[0]},
       captures[0] + ": an input of this run, or another of its output files"},
      {{"-j", "same", "--html", "same"}, "same: an input of this run, or another of its output files"},
      {{"--html", "same", "-j", "same"}, "same: an input of this run, or another of its output files"},
      {{"-o", "same", "--html", "same"}, "same: an input of this run, or another of its output files"},
      {{"--html", database}, database + ": a database, which the estimator never writes"},
      {{"--html", "server.log"}, "server.log: the server log"},
      {{"--html", "missing-dir/page.html"}, "missing-dir/page.html: no such file"},
      {{"--html", longName}, longName + ": the name is too long for its field"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = c.args;
    args.push_back("-Z");
    // Removed so a file left by an earlier case cannot change the next one.
    std::filesystem::remove(Path("same"));
    const ProcessResult result = Run(args);
    // The refused name is the text before the first ": "; the console's open failure and the
    // reason must come on consecutive lines.
    const std::string name = c.refused.substr(0, c.refused.find(": "));
    EXPECT_NE(result.out.find("Unable to open file " + name + "\nxaroest: " + c.refused + "\n"),
              std::string::npos)
        << result.out;
    // The run goes on, and fails at its end.
    EXPECT_EQ(result.exitCode, 1) << c.refused;
    // A refused page file does not stop the run: it still reaches its answer, or its capture line
    // when it captures.
    EXPECT_TRUE(result.out.find("Answer: ") != std::string::npos ||
                result.out.find("Capture written to ") != std::string::npos)
        << c.refused;
  }
  // The other file of a pair is written as without the page.
  Run({"--html", "same", "-j", "same", "-Z"});
  // When page and record share a name, the page is refused and the record is still written in
  // full.
  EXPECT_EQ(Record("same")["schema"], 2);
  Run({"-o", "same", "--html", "same", "-Z"});
  EXPECT_NE(ReadFile(Path("same")).find("\nSummary:\n"), std::string::npos);

  // /dev/full accepts the open but fails the writes, so the error is reported at writing, not at
  // opening.
  const ProcessResult full = Run({"-Z", "--html", "/dev/full"});
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_NE(full.out.find("Error writing file /dev/full"), std::string::npos) << full.out;

  const ProcessResult missing = Run({"-Z", "--html"});
  EXPECT_EQ(missing.exitCode, 1);
  // rfind from position 0 checks that the message begins the output.
  EXPECT_EQ(missing.out.rfind("Missing file name after --html\n", 0), 0u) << missing.out;
}

}  // namespace
}  // namespace xaroest_test
