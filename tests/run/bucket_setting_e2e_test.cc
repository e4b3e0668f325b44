// The XAROEST_BUCKETS setting replaces the histogram bounds only when it
// holds ten strictly increasing values.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/estimator_fixture.h"
#include "tests/support/golden.h"

namespace xaroest_test {
namespace {

// One attachment on each side of several bounds of both tables.
const char* kCapture =
    "HEADR*/data*0*0*0\n"
    "DBASE*mail/a.qdx*40960*1\n"
    "ATTMT*1034*a.txt*10*1024*1024*0\n"
    "ATTMT*2058*b.txt*10*2048*2048*1\n"
    "ATTMT*4106*c.txt*10*4096*4096*2\n"
    "ATTMT*10250*d.txt*10*10240*10240*3\n"
    "ATTMT*65546*e.bin*10*65536*65536*0\n"
    "ATTMT*1572874*f.bin*10*1572864*1572864*1\n"
    "ATTMT*1073741834*g.iso*10*1073741824*1073741824*0\n"
    "FOOTR*0\n";

class BucketSettingTest : public EstimatorTest {
 protected:
  std::string Analyse() {
    WriteFile(Path("run.csv"), kCapture);
    ProcessResult result = Run({"-a", "run.csv"});
    EXPECT_EQ(result.exitCode, 0);
    return result.out;
  }
};

TEST_F(BucketSettingTest, InvalidSettingsKeepTheInitialBounds) {
  const char* kInvalid[] = {
      "",
      "1,2,3,4,5,6,7,8,9",            // nine values
      "1,2,3,4,5,5,7,8,9,10",         // equal neighbours
      "10,9,8,7,6,5,4,3,2,1",         // decreasing
      "a,b,c,d,e,f,g,h,i,j",          // no digits: all 0
  };
  for (const char* setting : kInvalid) {
    options_.env["XAROEST_BUCKETS"] = setting;
    ExpectMatchesGolden(Analyse(), "tests/run/golden/buckets_initial.txt");
  }
}

TEST_F(BucketSettingTest, SettingEquivalentToInitialBoundsChangesNothing) {
  options_.env["XAROEST_BUCKETS"] = "4,8,16,32,64,1024,5120,20480,102400,1048576";
  ExpectMatchesGolden(Analyse(), "tests/run/golden/buckets_initial.txt");
  // An empty field is skipped, not read as 0.
  options_.env["XAROEST_BUCKETS"] = "4,,8,16,32,64,1024,5120,20480,102400,1048576";
  ExpectMatchesGolden(Analyse(), "tests/run/golden/buckets_initial.txt");
}

TEST_F(BucketSettingTest, TenIncreasingValuesReplaceTheBounds) {
  options_.env["XAROEST_BUCKETS"] = "1,2,3,4,5,6,7,8,9,10";
  ExpectMatchesGolden(Analyse(), "tests/run/golden/buckets_1_to_10.txt");
  // Values beyond the tenth are ignored.
  options_.env["XAROEST_BUCKETS"] = "1,2,3,4,5,6,7,8,9,10,11,12";
  ExpectMatchesGolden(Analyse(), "tests/run/golden/buckets_1_to_10.txt");
}

TEST_F(BucketSettingTest, FirstValueZeroAndFractionalMegabyteBounds) {
  options_.env["XAROEST_BUCKETS"] = "0,4,8,16,32,64,1536,5120,20480,102400";
  ExpectMatchesGolden(Analyse(), "tests/run/golden/buckets_zero_first.txt");
}

TEST_F(BucketSettingTest, SettingFileIsUsedWhenTheEnvironmentHasNone) {
  WriteFile(Path("kavel.ini"), "XAROEST_BUCKETS=1,2,3,4,5,6,7,8,9,10\n");
  options_.env["KAVEL_INI"] = Path("kavel.ini");
  ExpectMatchesGolden(Analyse(), "tests/run/golden/buckets_1_to_10.txt");
}

}  // namespace
}  // namespace xaroest_test
