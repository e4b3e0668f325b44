// Capturing what the reports print, and building expected lines by column.
#ifndef XAROEST_TESTS_REPORT_REPORT_TEST_SUPPORT_H_
#define XAROEST_TESTS_REPORT_REPORT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace xaroest_test {

// Every test starts and ends with the run's records and streams as at
// program start.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What `print` wrote with a report file open (RedirectFD set).
  static std::string ToReportFile(const std::function<void()>& print);
  // What `print` wrote with the report on standard output.
  static std::string ToConsole(const std::function<void()>& print);
};

// A line of `length` blanks with each text written from its column on.
std::string Columns(int length,
                    std::initializer_list<std::pair<int, std::string>> fields);

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_REPORT_REPORT_TEST_SUPPORT_H_
