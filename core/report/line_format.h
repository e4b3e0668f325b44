// Fixed-column line building and short size texts for the reports.
#ifndef XAROEST_CORE_REPORT_LINE_FORMAT_H_
#define XAROEST_CORE_REPORT_LINE_FORMAT_H_

#include <cstdint>

inline constexpr uint16_t LFMT_LEFT = 0;
inline constexpr uint16_t LFMT_RIGHT = 1;
inline constexpr uint16_t LFMT_CENTER = 2;
inline constexpr uint16_t LFMT_TAIL = 4;

inline constexpr uint16_t SIZE_BYTES = 0;
inline constexpr uint16_t SIZE_KB = 1;
inline constexpr uint16_t SIZE_MB = 2;
inline constexpr uint16_t SIZE_BYTES_WHOLE = 3;

// Blanks in 0..length-2 and the terminator at length-1.
// REQUIRES: length >= 1.
void lfmtClearBufferlocal(char* buffer, int length);

// Places `text` in the field [position, position+width) of the line. A field
// that does not fit the line changes nothing. With `terminate` the line ends
// right after the copied text.
void lfmtWriteAtPoslocal(char* buffer, int length, const char* text,
                         int position, int width, int terminate,
                         uint16_t alignment);

// REQUIRES: `out` has room for at least 16 characters.
// Returns the number of characters written. Gigabytes are the largest unit:
// 5 TiB in kilobytes is "5120.0 GB".
int FormatDWORDToString(uint64_t value, char* out, uint16_t unit);

// A count as an unsigned decimal, in full. REQUIRES: `out` has room for 21
// characters.
void FormatCount(uint64_t count, char* out);

// The same texts for a field `width` cells wide: as above when they fit;
// else a size goes on to the next binary unit (TB, PB, EB) and a count to a
// decimal k, M, G... (1405k, 1.4M), so that a figure is never cut to its
// first digits. REQUIRES: `out` has room for 24 characters.
void FormatSizeForField(uint64_t value, uint16_t unit, int width, char* out);
void FormatCountForField(uint64_t count, int width, char* out);

#endif  // XAROEST_CORE_REPORT_LINE_FORMAT_H_
