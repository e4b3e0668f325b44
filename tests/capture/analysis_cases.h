// The capture files and command lines of the capture-analysis end-to-end
// cases, shared by the tests that hold them against reviewed reports and
// those that run them against a second accounting.
#ifndef XAROEST_TESTS_CAPTURE_ANALYSIS_CASES_H_
#define XAROEST_TESTS_CAPTURE_ANALYSIS_CASES_H_

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace xaroest_test {

// One capture of one run: two databases that share attachments.
extern const char* const kTwoDatabases;

struct AnalysisCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> args;
  std::string golden;  // tests/capture/golden/<golden>.txt
};

inline std::ostream& operator<<(std::ostream& out, const AnalysisCase& c) {
  return out << c.name;
}

std::vector<AnalysisCase> CaptureAnalysisCases();

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_CAPTURE_ANALYSIS_CASES_H_
