// Summary data: the text items a search places directly after a match.
//
// Layout (little-endian): u16 total length (including these 4 bytes), u16
// item count, then per item u16 name length, u16 data type, u16 value
// length, the name and the value, with no terminators and no padding.
#ifndef PLATFORM_DB_SUMMARY_DATA_H_
#define PLATFORM_DB_SUMMARY_DATA_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace kavel {

inline constexpr uint32_t kSummaryHeaderSize = 4;
inline constexpr uint32_t kSummaryItemHeaderSize = 6;

// Starts `buffer` with `prefix` zero bytes (room for the match record), then
// an empty summary.
void BeginSummary(std::vector<uint8_t>* buffer, size_t prefix);
// Adds a text item; a value that would not fit the summary's 16-bit length
// is cut.
void AddSummaryText(std::vector<uint8_t>* buffer, size_t prefix,
                    std::string_view name, std::string_view value);

}  // namespace kavel

#endif  // PLATFORM_DB_SUMMARY_DATA_H_
