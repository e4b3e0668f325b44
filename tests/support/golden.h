// Whole-output comparison against files kept under tests/.
#ifndef XAROEST_TESTS_SUPPORT_GOLDEN_H_
#define XAROEST_TESTS_SUPPORT_GOLDEN_H_

#include <string>

namespace xaroest_test {

// Compares `actual` with the golden file at `relativePath` (relative to the
// source tree) byte for byte, reporting the first differing line. With the
// environment variable XAROEST_UPDATE_GOLDEN=1 the file is written instead,
// for a person to review before committing.
void ExpectMatchesGolden(const std::string& actual, const std::string& relativePath);

// The test's own work folder, shown as "<work>" in what is compared: the
// run names the absolute folder it scans, which differs from run to run.
void SetGoldenWorkFolder(const std::string& folder);

// The golden of an output that must stay empty.
inline constexpr const char* kEmpty = "empty";

// The path of golden `name` of a test area: "tests/<area>/golden/<name>.txt",
// or the shared one for kEmpty.
std::string GoldenFile(const std::string& area, const std::string& name);

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_SUPPORT_GOLDEN_H_
