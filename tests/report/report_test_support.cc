/*
 * Captures what a print callback writes, either into an in-memory report stream or from standard
 * output, and builds expected lines by placing texts at columns of a blank line.
 */
#include "tests/report/report_test_support.h"

#include <cstdio>
#include <cstdlib>

#include "core/output/run_globals.h"
#include "core/run/run_reset.h"
#include "core/stats/stats.h"

namespace xaroest_test {

void ReportTest::SetUp() {
  ResetRun();
}

void ReportTest::TearDown() {
  ResetRun();
}

std::string ReportTest::ToReportFile(const std::function<void()>& print) {
  char* buffer = nullptr;
  size_t size = 0;
  // open_memstream grows the buffer as the report writes; buffer and size only hold the final text
  // after fclose.
  RedirectFD = open_memstream(&buffer, &size);
  print();
  std::fclose(RedirectFD);
  // Cleared so later prints no longer go to the closed stream.
  RedirectFD = nullptr;
  std::string written(buffer, size);
  std::free(buffer);
  return written;
}

std::string ReportTest::ToConsole(const std::function<void()>& print) {
  testing::internal::CaptureStdout();
  print();
  // Flushed so text still buffered in stdout reaches the capture.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

std::string Columns(int length,
                    std::initializer_list<std::pair<int, std::string>> fields) {
  std::string line(static_cast<size_t>(length), ' ');
  for (const auto& [column, text] : fields) {
    // Replace writes over text.size() cells from the column; text running past `length` lengthens
    // the line, and the resize cuts it back.
    line.replace(static_cast<size_t>(column), text.size(), text);
  }
  line.resize(static_cast<size_t>(length));
  return line;
}

}  // namespace xaroest_test
