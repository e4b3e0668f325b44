// A generated server data directory is scanned and the run-wide figures are
// compared with what its ground-truth manifest says, computed here
// independently of the estimator's accounting.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "core/report/line_format.h"
#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

// Reads a manifest value: plain, or double-quoted with \\ \" \n \t \r \xHH.
std::string DecodeValue(const std::string& text, size_t* at) {
  // *at must point at the value's first character; on return it is past the value, after the
  // closing quote for a quoted one, so that `"a\tb"` gives a, tab, b.
  std::string value;
  if (text[*at] != '"') {
    while (*at < text.size() && text[*at] != ' ') value += text[(*at)++];
    return value;
  }
  ++*at;
  while (*at < text.size() && text[*at] != '"') {
    char c = text[(*at)++];
    if (c != '\\') {
      value += c;
      continue;
    }
    char e = text[(*at)++];
    if (e == 'n') value += '\n';
    else if (e == 't') value += '\t';
    else if (e == 'r') value += '\r';
    else if (e == 'x') {
      value += static_cast<char>(std::stoi(text.substr(*at, 2), nullptr, 16));
      *at += 2;
    } else {
      value += e;
    }
  }
  ++*at;
  return value;
}

std::map<std::string, std::string> Fields(const std::string& line) {
  std::map<std::string, std::string> fields;
  // Starting at the first space skips the line's leading word, such as "file"; a key given twice
  // keeps its last value.
  size_t at = line.find(' ');
  while (at != std::string::npos && at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    size_t equals = line.find('=', at);
    // A word with no '=' after it ends the parse, and whatever follows it is dropped.
    if (equals == std::string::npos) break;
    std::string key = line.substr(at, equals - at);
    at = equals + 1;
    fields[key] = DecodeValue(line, &at);
  }
  return fields;
}

// The totals the scan must report. KB figures add each file's stored size shifted down by 10, so a
// 1500-byte file adds 1 KB, and uniqueKB adds only the first file of each distinct key.
struct Expected {
  uint32_t files = 0;
  uint32_t perCompression[4] = {};
  uint32_t storedKB = 0;
  uint32_t uniqueKB = 0;
  std::set<std::tuple<std::string, uint32_t, uint32_t, uint32_t>> distinct;
};

// Attachments of data documents (class 1) are what a scan selects.
Expected FromManifest(const std::string& path) {
  Expected expected;
  std::ifstream in(path);
  std::string line;
  bool dataNote = false;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    std::string body = line.substr(start);
    if (body.rfind("note", 0) == 0) {
      auto fields = Fields(body);
      // A note with no class, or with class 1 read in base 0 so that "0x1" also counts, opens data
      // attachments; a database line closes them until the next such note.
      dataNote = !fields.count("class") || std::stoul(fields["class"], nullptr, 0) == 1;
    } else if (body.rfind("database ", 0) == 0) {
      dataNote = false;
    } else if (body.rfind("file ", 0) == 0 && dataNote) {
      auto fields = Fields(body);
      std::string name = fields["name"];
      uint32_t size = static_cast<uint32_t>(std::stoul(fields["size"], nullptr, 0));
      uint32_t stored = fields.count("stored")
                            ? static_cast<uint32_t>(std::stoul(fields["stored"], nullptr, 0))
                            : size;
      uint32_t compression = fields.count("compression")
                                 ? static_cast<uint32_t>(std::stoul(fields["compression"], nullptr, 0))
                                 : 0;
      uint32_t nameLength = static_cast<uint32_t>(name.size());
      expected.files += 1;
      // A compression type outside 0-3 still counts as a file but in no per-type row.
      if (compression < 4) expected.perCompression[compression] += 1;
      expected.storedKB += stored >> 10;
      // Going through c_str cuts the name at its first NUL as well as at 258 characters; the full
      // length stays in the key, so names that differ only past the cut but share length, size and
      // stored size count as one.
      std::string kept = name.substr(0, 258).c_str();
      if (expected.distinct.emplace(kept, nameLength, size, stored).second) {
        expected.uniqueKB += stored >> 10;
      }
    }
  }
  return expected;
}

std::string SummaryValue(const std::string& report, const std::string& label) {
  size_t at = report.find("     " + label);
  // A missing label gives text that no figure can equal, and the failure names the label.
  if (at == std::string::npos) return "<missing " + label + ">";
  size_t end = report.find('\n', at);
  // The value is taken after the label, as up to two whitespace-separated words, so a figure keeps
  // a unit printed after it.
  std::istringstream line(report.substr(at + 5 + label.size(), end - at - 5 - label.size()));
  std::string first, second;
  line >> first >> second;
  return second.empty() ? first : first + " " + second;
}

std::string KB(uint32_t value) {
  char text[32];
  FormatDWORDToString(value, text, SIZE_KB);
  return text;
}

using GroundTruthTest = EstimatorTest;

TEST_F(GroundTruthTest, DirectoryScanAgreesWithTheGeneratedManifest) {
  RunQdxtool({"generate", "--out", DataDir() + "/server", "--seed", "11", "--databases",
              "25", "--attachments", "3000", "--dup-share", "0.3", "--manifest",
              Path("truth.manifest")});
  Expected expected = FromManifest(Path("truth.manifest"));
  // Over 1000 files, and fewer distinct keys than files, make sure the comparison covers
  // duplicates.
  ASSERT_GT(expected.files, 1000u);
  uint32_t distinct = static_cast<uint32_t>(expected.distinct.size());
  ASSERT_LT(distinct, expected.files);

  ProcessResult result = Run({"server", "-Z"});
  ASSERT_EQ(result.exitCode, 0) << result.out;
  const std::string& report = result.out;
  EXPECT_EQ(SummaryValue(report, "Total Attachments found:"), std::to_string(expected.files));
  EXPECT_EQ(SummaryValue(report, "Total Duplicate Attachments found:"),
            std::to_string(expected.files - distinct));
  EXPECT_EQ(SummaryValue(report, "Total Disk Savings:"),
            KB(expected.storedKB - expected.uniqueKB));
  EXPECT_EQ(SummaryValue(report, "Estimate Size of XARO dir:"),
            KB(expected.uniqueKB + distinct * 40 / 1024));
  EXPECT_EQ(SummaryValue(report, "Total DB's skipped due to errors:"), "0");
  const char* kNames[] = {"None:", "Huffman:", "LZ1:", "Huffman on LZ1 servers:"};
  for (int type = 0; type < 4; ++type) {
    // Compression labels are searched with two more spaces of indent than the other labels.
    EXPECT_EQ(SummaryValue(report, std::string("  ") + kNames[type]),
              std::to_string(expected.perCompression[type]))
        << kNames[type];
  }
}

}  // namespace
}  // namespace xaroest_test
