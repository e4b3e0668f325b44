// The run record of -j, parsed back and held against the text report of the
// same run: the same databases, the same summary and extrapolation, the
// same histogram, in every run mode; and the record's file follows the
// report file's rules.
#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/report/line_format.h"
#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

using Json = nlohmann::json;

// The value of a summary line of the text report, e.g. "1.5 MB".
std::string ValueOf(const std::string& report, const std::string& label) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(label);
    if (at == std::string::npos) continue;
    std::string value = line.substr(at + label.size());
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
  }
  return "<missing " + label + ">";
}

std::string SizeText(const Json& kilobytes) {
  if (kilobytes.is_null()) return "N/A";
  char text[32];
  FormatDWORDToString(kilobytes.get<uint64_t>(), text, SIZE_KB);
  return text;
}

std::string CountText(const Json& count) {
  return count.is_null() ? "N/A" : std::to_string(count.get<uint64_t>());
}

class JsonReportTest : public EstimatorTest {
 protected:
  void SetUp() override {
    std::filesystem::remove(DataDir());
    RunQdxtool({"generate", "--out", DataDir(), "--seed", "9", "--databases", "10",
                "--attachments", "2500", "--dup-share", "0.3"});
  }

  Json Record(const std::string& file) { return Json::parse(ReadFile(Path(file))); }

  void ExpectSummaryMatches(const Json& record, const std::string& report) {
    const Json& s = record["summary"];
    ASSERT_TRUE(s.is_object()) << record.dump();
    EXPECT_EQ(CountText(s["databases_analyzed"]), ValueOf(report, "Total DB's analyzed:"));
    EXPECT_EQ(CountText(s["databases_with_errors"]),
              ValueOf(report, "Total DB's skipped due to errors:"));
    EXPECT_EQ(SizeText(s["size_examined_kb"]), ValueOf(report, "Total Size of QDX's Examined:"));
    EXPECT_EQ(CountText(s["attachments"]), ValueOf(report, "Total Attachments found:"));
    EXPECT_EQ(CountText(s["duplicates"]), ValueOf(report, "Total Duplicate Attachments found:"));
    EXPECT_EQ(SizeText(s["new_size_kb"]), ValueOf(report, "Estimated Size of XAROified QDX's:"));
    EXPECT_EQ(SizeText(s["store_kb"]), ValueOf(report, "Estimate Size of XARO dir:"));
    EXPECT_EQ(SizeText(s["savings_kb"]), ValueOf(report, "Total Disk Savings:"));
    EXPECT_EQ(CountText(s["compression"]["lz1"]), ValueOf(report, "  LZ1:"));
    const Json& x = record["extrapolation"];
    if (report.find("Extrapolated Estimate") == std::string::npos) {
      EXPECT_TRUE(x.is_null());
      return;
    }
    EXPECT_EQ(CountText(x["databases"]), ValueOf(report, "Total QDX's:"));
    EXPECT_EQ(SizeText(x["size_skipped_kb"]), ValueOf(report, "Size of skipped QDX's:"));
    EXPECT_EQ(CountText(x["attachments"]), ValueOf(report, "Extrapolated # of Attachments:"));
    EXPECT_EQ(SizeText(x["savings_kb"]), ValueOf(report, "Extrapolated Disk Savings:"));
    ExpectSampledEstimateMatches(record["sampled_estimate"], report);
  }

  // Whole or partial, and the answer: as the report's last lines say, with
  // where the figures came from.
  void ExpectEndingMatches(const Json& record, const ProcessResult& result) {
    const bool partial = result.out.find("\nIncomplete: ") != std::string::npos;
    EXPECT_EQ(record["complete"].get<bool>(), !partial);
    EXPECT_EQ(result.exitCode, partial ? 3 : 0);
    EXPECT_FALSE(record["interrupted"].get<bool>());
    EXPECT_EQ(record["unread"].empty(), !partial);
    const size_t answer = result.out.rfind("Answer: ");
    ASSERT_NE(answer, std::string::npos) << result.out;
    EXPECT_EQ(record["answer"]["text"].get<std::string>() + "\n", result.out.substr(answer));
    const Json& provenance = record["provenance"];
    EXPECT_EQ(provenance["version"], "1.5");
    EXPECT_FALSE(provenance["build"].get<std::string>().empty());
    EXPECT_LE(provenance["started"].get<std::string>(), provenance["ended"].get<std::string>());
    EXPECT_EQ(provenance["data_directory"], DataDir());
    EXPECT_EQ(provenance["scanned"].size(), 1u);
  }

  // The estimate's lines follow the extrapolation: a value and its interval.
  void ExpectSampledEstimateMatches(const Json& e, const std::string& report) {
    const size_t at = report.find("\nEstimate with repeats across unanalyzed databases");
    if (at == std::string::npos) {
      EXPECT_TRUE(e.is_null());
      return;
    }
    ASSERT_TRUE(e.is_object());
    const std::string lines = report.substr(at);
    EXPECT_EQ(ValueOf(lines, "Total Disk Savings:"),
              SizeText(e["savings_kb"]) + " (" + SizeText(e["savings_low_kb"]) + " - " +
                  SizeText(e["savings_high_kb"]) + ")");
    EXPECT_EQ(ValueOf(lines, "Estimate Size of XARO dir:"),
              SizeText(e["store_kb"]) + " (" + SizeText(e["store_low_kb"]) + " - " +
                  SizeText(e["store_high_kb"]) + ")");
    EXPECT_EQ(lines.find("Warning: the sample cannot support an estimate") != std::string::npos,
              !e["supportable"].get<bool>());
    char analysed[64];
    std::snprintf(analysed, sizeof analysed, "%d of %d (%.1f%%)",
                  e["analyzed_databases"].get<int>(), e["all_databases"].get<int>(),
                  100 * e["analyzed_share"].get<double>());
    EXPECT_EQ(ValueOf(lines, "Databases analyzed:"), analysed);
    // Only a sample has coverage to show; every database analysed is exact.
    uint64_t distinct = 0;
    for (const Json& row : e["coverage"]) distinct += row["distinct"].get<uint64_t>();
    EXPECT_EQ(distinct > 0, !e["exact"].get<bool>());
  }

  // Every database row of the report is in the record, analysed or
  // skipped, with the same sizes.
  void ExpectDatabasesMatch(const Json& record, const std::string& report) {
    size_t rows = 0;
    size_t from = 0;  // rows come in the record's order
    for (const Json& db : record["databases"]) {
      if (!db["error"].is_null()) {
        EXPECT_NE(report.find("Error"), std::string::npos);
        continue;
      }
      ++rows;
      if (db["skipped"].get<bool>()) continue;
      const std::string tail = db["path"].get<std::string>();
      const std::string name = tail.size() > 13 ? tail.substr(tail.size() - 13) : tail;
      const size_t at = report.find("\n" + name, from);
      ASSERT_NE(at, std::string::npos) << name;
      from = at + 1;
      const std::string row = report.substr(at + 1, report.find('\n', at + 1) - at - 1);
      EXPECT_NE(row.find(SizeText(db["stored_kb"])), std::string::npos) << row;
      EXPECT_NE(row.find(std::to_string(db["attachments"].get<uint64_t>())), std::string::npos)
          << row;
    }
    EXPECT_GT(rows, 0u);
  }
};

TEST_F(JsonReportTest, EveryModeRecordsWhatTheReportSays) {
  Run({"-c", "-Z", "-j", "captured.json"});
  std::vector<std::string> captures = FilesStartingWith("XAROEST_");
  ASSERT_EQ(captures.size(), 1u);
  WriteFile(Path("list.txt"), "names.qdx\nmissing.qdx\nmail/README.txt\n");
  struct Case {
    std::vector<std::string> args;
    std::string mode;
  };
  const std::vector<Case> kCases = {
      {{}, "directory"},
      {{"-p", "40"}, "directory"},
      {{"-v"}, "directory"},
      {{"names.qdx"}, "database"},
      {{"-i", "list.txt"}, "list"},
      {{"-a", captures[0]}, "capture"},
      {{"-a", captures[0], "-p"}, "capture"},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-j", "run.json"});
    ProcessResult result = Run(args);
    const Json record = Record("run.json");
    EXPECT_EQ(record["schema"], 2);
    EXPECT_EQ(record["mode"], c.mode) << c.mode;
    ExpectEndingMatches(record, result);
    // With no minimum, the savings kept are the summary's.
    EXPECT_EQ(record["minimum_sizes"][0]["savings_kept_kb"], record["summary"]["savings_kb"])
        << c.mode;
    ExpectSummaryMatches(record, result.out);
    ExpectDatabasesMatch(record, result.out);
    uint64_t histogramAttachments = 0;
    for (const Json& bucket : record["histogram"]) {
      histogramAttachments += bucket["attachments"].get<uint64_t>();
    }
    EXPECT_EQ(std::to_string(histogramAttachments),
              ValueOf(result.out, "Total Attachments found:"))
        << c.mode;
  }
  const Json captured = Record("captured.json");
  EXPECT_TRUE(captured["options"]["capture_written"].get<bool>());
  // What a capturing run does not count is null, not 0.
  EXPECT_TRUE(captured["summary"]["duplicates"].is_null());
  EXPECT_TRUE(captured["summary"]["savings_kb"].is_null());
  EXPECT_TRUE(captured["summary"]["store_kb"].is_null());
  EXPECT_TRUE(captured["answer"].is_null());
  for (const Json& db : captured["databases"]) {
    if (!db["error"].is_null()) continue;
    EXPECT_TRUE(db["attachments"].is_null()) << db["path"];
    EXPECT_TRUE(db["distinct_stored_kb"].is_null()) << db["path"];
  }
  EXPECT_TRUE(captured["histogram"][0]["distinct"].is_null());
}

// Sums are kilobytes, exact however large: five databases of the largest
// size a record may give, with their attachments of the largest stored
// size, sum to figures whose bytes no 64-bit field holds for long.
TEST_F(JsonReportTest, SumsAreExactKilobytes) {
  std::string capture = "HEADR*/data*0*0*0\n";
  for (int db = 0; db < 5; ++db) {
    capture += "DBASE*/data/db" + std::to_string(db) + ".qdx*4294967296*1\n";
    capture += "ATTMT*" + std::to_string(db) + "*huge" + std::to_string(db) +
               ".iso*9*4294967295*4294967295*0\n";
  }
  capture += "DBASE*/data/wrapping.qdx*18446744073709551615*1\nFOOTR*0\n";
  WriteFile(Path("huge.csv"), capture);
  Run({"-a", "huge.csv", "-j", "huge.json", "-Z"});
  const Json record = Record("huge.json");
  EXPECT_EQ(record["summary"]["size_examined_kb"].get<uint64_t>(), 5 * (uint64_t{1} << 32));
  // Each attachment's whole kilobytes: 4294967295 bytes hold 4194303 of them.
  EXPECT_EQ(record["summary"]["store_kb"].get<uint64_t>(), 5 * uint64_t{4194303});
  for (int db = 0; db < 5; ++db) {
    EXPECT_EQ(record["databases"][db]["size_kb"].get<uint64_t>(), uint64_t{1} << 32) << db;
  }
}

// Near-twins written by hand: names that differ only in their last byte,
// or only in the last byte a name field keeps, are two attachments; the
// same name and size with another stored size is another; a name that
// differs only past the 258 bytes kept (a record holds 399 characters), and a key that wraps past 2^32 to
// an equal one, are repeats. The exact figures, with and without -v (the
// store with names and the one with fingerprints).
TEST_F(JsonReportTest, IdentityOfNearTwins) {
  const std::string kept257(257, 'n');
  const std::string kept258(258, 'n');
  const std::string capture =
      "HEADR*/data*0*0*0\nDBASE*/data/a.qdx*1000*1\n"
      "ATTMT*5010*report.pdf*10*5000*2048*1\n"
      "ATTMT*5010*report.pdg*10*5000*2048*1\n"
      "ATTMT*5010*report.pdf*10*5000*3072*1\n"
      "ATTMT*5010*report.pdf*10*5000*2048*1\n"
      "ATTMT*0*wrap.bin*8*4096*4096*0\n"
      "ATTMT*4294967296*wrap.bin*8*4096*4096*0\n"
      "ATTMT*7*" + kept257 + "az*259*9*1024*2\n"
      "ATTMT*7*" + kept257 + "bz*259*9*1024*2\n"
      "ATTMT*7*" + kept258 + std::string(82, 'x') + "*340*9*5120*3\n"
      "ATTMT*7*" + kept258 + std::string(82, 'y') + "*340*9*5120*3\n"
      "FOOTR*0\n";
  WriteFile(Path("twins.csv"), capture);
  for (const char* verbose : {"-Z", "-v"}) {
    SCOPED_TRACE(verbose);
    Run({"-a", "twins.csv", verbose, "-j", "twins.json"});
    const Json s = Record("twins.json")["summary"];
    EXPECT_EQ(s["attachments"].get<uint64_t>(), 10u);
    EXPECT_EQ(s["duplicates"].get<uint64_t>(), 3u);
    EXPECT_EQ(s["store_objects"].get<uint64_t>(), 7u);
    EXPECT_EQ(s["store_kb"].get<uint64_t>(), 2u + 2 + 3 + 4 + 1 + 1 + 5);
    EXPECT_EQ(s["savings_kb"].get<uint64_t>(), 2u + 4 + 5);
  }
}

// Two captures merged: what each would save with a store of its own (its
// repeats inside itself), and what only the repeats across them add, in
// the report, the run record and the page, all computed by hand here:
// hub1 stores 2 + 2 + 4 KB of which 6 distinct, hub2 2 + 1 + 1 + 1 of
// which 3; together 13 KB of which 7 distinct (a.pdf is in both).
TEST_F(JsonReportTest, EachCaptureWithAStoreOfItsOwn) {
  WriteFile(Path("hub1.csv"),
            "HEADR*/d*0*0*0\nDBASE*/d/a.qdx*9000*1\nATTMT*1*a.pdf*5*10*2048*0\n"
            "ATTMT*1*a.pdf*5*10*2048*0\nATTMT*2*b.pdf*5*10*4096*0\nFOOTR*0\n");
  WriteFile(Path("hub2.csv"),
            "HEADR*/d*0*0*0\nDBASE*/d/x.qdx*9000*1\nATTMT*1*a.pdf*5*10*2048*0\n"
            "ATTMT*3*c.pdf*5*10*1024*0\nATTMT*3*c.pdf*5*10*1024*0\n"
            "ATTMT*3*c.pdf*5*10*1024*0\nFOOTR*0\n");
  const ProcessResult result =
      Run({"-a", "hub1.csv", "hub2.csv", "-Z", "-j", "run.json", "--html", "run.html"});
  EXPECT_NE(result.out.find(
                "\nSavings of each capture with a store of its own:\n"
                "     hub1.csv                                         2.0 KB                   \n"
                "     hub2.csv                                         2.0 KB                   \n"
                "     Only from repeats across captures:               2.0 KB                   \n"),
            std::string::npos)
      << result.out;
  const Json record = Record("run.json");
  EXPECT_EQ(record["summary"]["savings_kb"], 6);
  const Json& captures = record["captures"];
  ASSERT_EQ(captures["each"].size(), 2u);
  EXPECT_EQ(captures["each"][0]["name"], "hub1.csv");
  EXPECT_EQ(captures["each"][0]["stored_kb"], 8);
  EXPECT_EQ(captures["each"][0]["store_objects"], 2);
  EXPECT_EQ(captures["each"][0]["savings_kb"], 2);
  EXPECT_EQ(captures["each"][1]["stored_kb"], 5);
  EXPECT_EQ(captures["each"][1]["savings_kb"], 2);
  EXPECT_EQ(captures["savings_across_kb"], 2);
  EXPECT_NE(ReadFile(Path("run.html")).find("<tr><th>Only from repeats across captures</th>"
                                            "<td>2.0 KB</td></tr>"),
            std::string::npos);
  // One capture alone has no such lines.
  Run({"-a", "hub1.csv", "-Z", "-j", "one.json"});
  EXPECT_TRUE(Record("one.json")["captures"].is_null());
}

TEST_F(JsonReportTest, RecordFileFollowsTheReportFileRules) {
  Run({"-c", "-Z"});
  std::vector<std::string> captures = FilesStartingWith("XAROEST_");
  ASSERT_EQ(captures.size(), 1u);
  const std::string capture = ReadFile(Path(captures[0]));
  ProcessResult overInput = Run({"-a", captures[0], "-j", captures[0], "-Z"});
  EXPECT_EQ(overInput.exitCode, 1);
  EXPECT_NE(overInput.out.find("Unable to open file " + captures[0]), std::string::npos);
  EXPECT_EQ(ReadFile(Path(captures[0])), capture);

  ProcessResult full = Run({"-Z", "-j", "/dev/full"});
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_NE(full.out.find("Error writing file /dev/full"), std::string::npos) << full.out;

  ProcessResult missing = Run({"-Z", "-j"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out.rfind("Missing file name after -j\n", 0), 0u);
}

// -j -: the record alone on standard output, the console's lines on
// standard error; without a report file the two would mix, so it is refused.
TEST_F(JsonReportTest, RecordOnStandardOutputBesideAReportFile) {
  const ProcessResult piped = Run({"-Z", "-o", "report.txt", "-j", "-"});
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  const Json record = Json::parse(piped.out);
  EXPECT_EQ(record["schema"], 2);
  EXPECT_NE(piped.err.find(record["answer"]["text"].get<std::string>()), std::string::npos)
      << piped.err;
  EXPECT_NE(ReadFile(Path("report.txt")).find("\nSummary:\n"), std::string::npos);

  const ProcessResult refused = Run({"-Z", "-j", "-"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out,
            "xaroest: -j - writes the run record to standard output, where the report goes: "
            "give the report a file with -o FILE\n");
}

}  // namespace
}  // namespace xaroest_test
