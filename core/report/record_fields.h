// Reading the run record's value for the HTML page. The page renders
// whatever record it is given, so a field that is null or missing (a run
// that ended before its summary, a capturing run) reads as absent, never
// as an exception.
#ifndef XAROEST_CORE_REPORT_RECORD_FIELDS_H_
#define XAROEST_CORE_REPORT_RECORD_FIELDS_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

using RecordValue = nlohmann::ordered_json;

// The member `key` of `object`; null when there is none.
inline const RecordValue& Field(const RecordValue& object, const char* key) {
  static const RecordValue kAbsent;
  if (!object.is_object()) return kAbsent;
  const auto found = object.find(key);
  return found == object.end() ? kAbsent : *found;
}

inline bool Known(const RecordValue& value) { return value.is_number(); }

// A count or kilobyte sum; 0 when absent.
inline uint64_t Whole(const RecordValue& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer()) {
    const int64_t signedValue = value.get<int64_t>();
    return signedValue > 0 ? static_cast<uint64_t>(signedValue) : 0;
  }
  return 0;
}

inline double Real(const RecordValue& value) {
  return value.is_number() ? value.get<double>() : 0.0;
}

inline bool Flag(const RecordValue& value) { return value.is_boolean() && value.get<bool>(); }

inline std::string Text(const RecordValue& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

#endif  // XAROEST_CORE_REPORT_RECORD_FIELDS_H_
