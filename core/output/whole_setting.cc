#include "core/output/whole_setting.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kavel_os.h"

const char* const kWholeSettings[] = {
    "XAROEST_PROGRESS",
    "XAROEST_SAMPLE_SEED",
    "XAROEST_CLICKHOUSE",
    "XAROEST_CLICKHOUSE_KEEP",
    "XAROEST_CLICKHOUSE_RUN",
    "XAROEST_CLICKHOUSE_CLUSTER",
    "XAROEST_CLICKHOUSE_SHARDS",
    "XAROEST_CLICKHOUSE_CONNECT_SECONDS",
    "XAROEST_CLICKHOUSE_SILENT_SECONDS",
    "XAROEST_CLICKHOUSE_TEST_CLASH_BITS",
    "XAROEST_CLICKHOUSE_TEST_ROWS_PER_PASS",
    "XAROEST_CLICKHOUSE_STREAM",
    "XAROEST_SERVER_NAME",
    nullptr,
};

namespace {

// Read with room for one byte more than a value may have: a value that
// fills that room did not fit.
constexpr uint16_t kReadMax = kSettingValueMax + 1;

static_assert(kSettingValueMax < UINT16_MAX, "the library's length is 16 bits");

// The value as the library hands it over, at most kReadMax bytes.
std::string ReadSetting(const char* name) {
  std::vector<char> value(size_t{kReadMax} + 1, '\0');
  OSGetEnvironmentString(name, value.data(), kReadMax);
  return std::string(value.data(), strnlen(value.data(), kReadMax));
}

}  // namespace

std::string WholeSetting(const char* name) {
  std::string value = ReadSetting(name);
  return value.size() > kSettingValueMax ? std::string() : value;
}

bool SettingTooLong(const char* name) { return SettingLongerThan(name, kSettingValueMax); }

bool SettingLongerThan(const char* name, size_t length) {
  return ReadSetting(name).size() > length;
}

const char* SettingThatDoesNotFit() {
  for (const char* const* name = kWholeSettings; *name != nullptr; ++name) {
    if (SettingTooLong(*name)) return *name;
  }
  return nullptr;
}
