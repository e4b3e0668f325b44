#include "core/capture/capture_fields.h"

#include <cstdlib>
#include <cstring>

#include "core/stats/stats.h"

namespace {

constexpr int kNumericFieldMax = 255;
// Longer than any number a capture holds.
constexpr int kShortField = 12;
// Up to this many digits a long cannot overflow, so the quick path and
// strtol agree.
constexpr int kQuickDigitsMax = 18;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

long ConvertWithStrtol(const char* field) {
  char text[kNumericFieldMax + 1];
  CopyBounded(text, field, sizeof(text));
  return std::strtol(text, nullptr, 10);
}

}  // namespace

FieldSplitter::FieldSplitter(char* line) : next_(line) {}

char* FieldSplitter::Next() {
  // A local cursor: the stores into the line could alias `next_` and would
  // keep it in memory at every step.
  char* cursor = next_;
  while (*cursor == '*') ++cursor;
  if (*cursor == '\0') {
    next_ = cursor;
    return nullptr;
  }
  char* field = cursor;
  // Numbers are short and a plain scan finds their end soonest; names make
  // up most of a record, and strchrnul scans them many bytes at a time.
  char* end = cursor;
  for (char* shortEnd = cursor + kShortField;
       end < shortEnd && *end != '*' && *end != '\0';) {
    ++end;
  }
  if (*end != '*' && *end != '\0') end = strchrnul(end, '*');
  if (*end == '*') {
    *end = '\0';
    next_ = end + 1;
  } else {
    next_ = end;
  }
  return field;
}

// Records written by the estimator hold plain decimal numbers; those are
// converted here directly, anything else (white space, a plus sign, very
// long digit runs) by strtol itself.
long ConvertNumber(const char* field) {
  const char* digits = field[0] == '-' ? field + 1 : field;
  if (!IsDigit(digits[0])) return ConvertWithStrtol(field);
  long value = 0;
  int count = 0;
  for (; IsDigit(digits[count]); ++count) {
    if (count == kQuickDigitsMax) return ConvertWithStrtol(field);
    value = value * 10 + (digits[count] - '0');
  }
  return digits == field ? value : -value;
}
