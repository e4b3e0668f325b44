// The scales of the HTML page's charts: round ticks that hold the data,
// binary units as the text report prints them, short exact bounds.
#include "core/report/chart_axis.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case is the largest value, whether ticks must be whole, and the top and step expected for
// five ticks; a largest value of zero or below gets a top and step of 1, and 1001 goes past 1000
// to 1500 in steps of 500.
TEST(ChartAxisTest, NiceScaleHoldsTheLargestValue) {
  const struct {
    double largest;
    bool whole;
    double top, step;
  } kCases[] = {
      {0, false, 1, 1},        {-3, false, 1, 1},     {1, false, 1, 0.2},
      {10, false, 10, 2},      {371.3, false, 400, 100}, {998.8, false, 1000, 200},
      {1001, false, 1500, 500}, {0.3, false, 0.3, 0.1}, {3, true, 3, 1},
      {1328, true, 1500, 500}, {904, true, 1000, 200},  {4e12, true, 4e12, 1e12},
  };
  for (const auto& c : kCases) {
    const AxisScale s = NiceScale(c.largest, 5, c.whole);
    EXPECT_DOUBLE_EQ(s.top, c.top) << c.largest;
    EXPECT_DOUBLE_EQ(s.step, c.step) << c.largest;
    EXPECT_GE(s.top, c.largest) << c.largest;
  }
}

TEST(ChartAxisTest, SizeUnitsAreBinaryUpToGigabytes) {
  const struct {
    uint64_t kilobytes;
    std::string unit;
  } kCases[] = {{0, "KB"}, {1023, "KB"}, {1024, "MB"}, {1048575, "MB"}, {1048576, "GB"},
                {uint64_t{5} << 30, "GB"}};
  for (const auto& c : kCases) EXPECT_EQ(SizeUnitFor(c.kilobytes).name, c.unit) << c.kilobytes;
  // 1536 KB reaches 1024, so it is in megabytes, and 1536 / 1024 gives 1.5.
  EXPECT_DOUBLE_EQ(InUnit(1536, SizeUnitFor(1536)), 1.5);
}

TEST(ChartAxisTest, TickAndBoundTexts) {
  EXPECT_EQ(TickText(0, 100), "0");
  EXPECT_EQ(TickText(2500, 500), "2,500");
  EXPECT_EQ(TickText(0.5, 0.1), "0.5");
  EXPECT_EQ(TickText(0.15, 0.05), "0.15");
  EXPECT_EQ(CountTickText(9999), "9,999");
  EXPECT_EQ(CountTickText(10000), "10k");
  EXPECT_EQ(CountTickText(1500000), "1.5M");
  EXPECT_EQ(CountTickText(4e12), "4T");
  // A bound shows a decimal only when it is not whole in its unit; 1024000 stays in kilobytes
  // because it is below 1048576, and 4294966272, just short of 4 GB, reads 4.0 GB.
  const struct {
    uint64_t bytes;
    std::string text;
  } kBounds[] = {{100, "100 B"},          {4096, "4 KB"},      {1048576, "1 MB"},
                 {1572864, "1.5 MB"},     {5242880, "5 MB"},   {1073741824, "1 GB"},
                 {1024000, "1000 KB"},    {4294966272, "4.0 GB"}};
  for (const auto& c : kBounds) EXPECT_EQ(BoundText(c.bytes), c.text) << c.bytes;
}

}  // namespace
