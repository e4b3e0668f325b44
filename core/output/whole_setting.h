// The estimator's own settings, read whole. The library hands a setting
// over in a buffer of the caller's size and cuts what does not fit; a cut
// address or number would mean something else, so a value longer than the
// estimator can hold is refused instead, and the run does not start.
#ifndef XAROEST_CORE_OUTPUT_WHOLE_SETTING_H_
#define XAROEST_CORE_OUTPUT_WHOLE_SETTING_H_

#include <cstddef>
#include <string>

// The longest value a setting may have.
constexpr size_t kSettingValueMax = 65534;

// The value of `name`, whole; empty when the setting is absent or when its
// value is longer than kSettingValueMax (SettingThatDoesNotFit tells).
std::string WholeSetting(const char* name);

// Whether `name`'s value is longer than kSettingValueMax.
bool SettingTooLong(const char* name);

// Whether `name`'s value is longer than `length` bytes.
bool SettingLongerThan(const char* name, size_t length);

// The first of the estimator's settings (those whose values it reads
// whole) whose value is too long, or nullptr.
const char* SettingThatDoesNotFit();

// The settings read whole, ending with nullptr.
extern const char* const kWholeSettings[];

#endif  // XAROEST_CORE_OUTPUT_WHOLE_SETTING_H_
