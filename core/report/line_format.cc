#include "core/report/line_format.h"

#include <cstdio>
#include <cstring>

namespace {

// Which characters of a text go into a field, and where inside it.
struct FieldPlacement {
  size_t first;   // index of the first copied character of the text
  size_t count;   // characters copied
  size_t offset;  // cells between the field's start and the copied text
};

FieldPlacement PlaceInField(size_t textLength, size_t width,
                            uint16_t alignment) {
  const bool fits = textLength < width;
  switch (alignment) {
    case LFMT_RIGHT:
      if (fits) return {0, textLength, width - textLength};
      break;
    case LFMT_CENTER:
      if (fits) return {0, textLength, (width - textLength) / 2};
      break;
    case LFMT_TAIL:
      if (textLength > width) return {textLength - width, width, 0};
      break;
    default:
      break;
  }
  return {0, textLength < width ? textLength : width, 0};
}

struct UnitScale {
  uint32_t bytesPerUnit;
  bool wholeNumbers;
};

UnitScale ScaleOf(uint16_t unit) {
  switch (unit) {
    case SIZE_KB:
      return {1024u, false};
    case SIZE_MB:
      return {1048576u, false};
    case SIZE_BYTES_WHOLE:
      return {1u, true};
    default:  // SIZE_BYTES and unknown codes
      return {1u, false};
  }
}

}  // namespace

void lfmtClearBufferlocal(char* buffer, int length) {
  std::memset(buffer, ' ', static_cast<size_t>(length - 1));
  buffer[length - 1] = '\0';
}

void lfmtWriteAtPoslocal(char* buffer, int length, const char* text,
                         int position, int width, int terminate,
                         uint16_t alignment) {
  // A field that does not lie wholly inside the line is dropped, so no
  // caller can write past its buffer.
  if (position < 0 || width < 0 || position + width > length) return;

  const FieldPlacement place =
      PlaceInField(std::strlen(text), static_cast<size_t>(width), alignment);
  size_t end = static_cast<size_t>(position);
  if (place.count > 0) {
    end += place.offset;
    std::memcpy(buffer + end, text + place.first, place.count);
    end += place.count;
  }
  // A field may reach the line's last cell only when it is not a report
  // line; the terminator must then not go past the buffer.
  if (terminate != 0 && end < static_cast<size_t>(length)) buffer[end] = '\0';
}

int FormatDWORDToString(uint32_t value, char* out, uint16_t unit) {
  const UnitScale scale = ScaleOf(unit);
  const uint32_t gb = 1073741824u / scale.bytesPerUnit;
  const uint32_t mb = 1048576u / scale.bytesPerUnit;
  const uint32_t kb = 1024u / scale.bytesPerUnit;
  const float amount = static_cast<float>(value);

  // The unit is picked on the exact value, before any rounding, so a value
  // just below a threshold may print as 1024.0 of the smaller unit.
  float shown;
  const char* suffix;
  if (value >= gb) {
    shown = amount / static_cast<float>(gb);
    suffix = "GB";
  } else if (value >= mb) {
    shown = amount / static_cast<float>(mb);
    suffix = "MB";
  } else if (kb != 0 && value >= kb) {
    shown = amount / static_cast<float>(kb);
    suffix = "KB";
  } else {
    // Below one kilobyte: shown as a fraction of a kilobyte (0 gives 0).
    shown = amount * static_cast<float>(scale.bytesPerUnit) / 1024.0f;
    suffix = "KB";
  }

  const char* format = scale.wholeNumbers ? "%2.0f %s" : "%3.1f %s";
  int written =
      std::snprintf(out, 16, format, static_cast<double>(shown), suffix);
  return written < 16 ? written : 15;
}
