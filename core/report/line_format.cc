#include "core/report/line_format.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/output/shown_text.h"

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

// A cut through UTF-8 text leaves out the character it would split; the
// field keeps its width with blanks. Other text is cut by bytes.
FieldPlacement KeepWholeCharacters(const char* text, size_t textLength,
                                   FieldPlacement place) {
  if (place.count == textLength || !IsUtf8(text, textLength)) return place;
  if (place.first > 0) {
    while (place.count > 0 && IsUtf8Continuation(text[place.first])) {
      ++place.first;
      --place.count;
    }
  } else {
    while (place.count > 0 && IsUtf8Continuation(text[place.count])) {
      --place.count;
    }
  }
  return place;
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

  const size_t textLength = std::strlen(text);
  const FieldPlacement place = KeepWholeCharacters(
      text, textLength,
      PlaceInField(textLength, static_cast<size_t>(width), alignment));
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

int FormatDWORDToString(uint64_t value, char* out, uint16_t unit) {
  const UnitScale scale = ScaleOf(unit);
  const uint64_t gb = 1073741824u / scale.bytesPerUnit;
  const uint64_t mb = 1048576u / scale.bytesPerUnit;
  const uint64_t kb = 1024u / scale.bytesPerUnit;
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

// Written for every row of a -v table: to_chars, not a format string.
void FormatCount(uint64_t count, char* out) {
  *std::to_chars(out, out + 20, count).ptr = '\0';
}

namespace {

constexpr size_t kFittedText = 24;

bool Fits(const char* text, int width) {
  return width >= 0 && std::strlen(text) <= static_cast<size_t>(width);
}

}  // namespace

void FormatSizeForField(uint64_t value, uint16_t unit, int width, char* out) {
  FormatDWORDToString(value, out, unit);
  if (Fits(out, width)) return;
  // The smallest binary unit whose text fits, one decimal as ever; in a
  // field narrower still, whole units.
  constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  const double bytes = static_cast<double>(value) * ScaleOf(unit).bytesPerUnit;
  for (const char* format : {"%3.1f %s", "%.0f %s"}) {
    double perUnit = 1024;
    for (const char* suffix : kUnits) {
      std::snprintf(out, kFittedText, format, bytes / perUnit, suffix);
      if (Fits(out, width) && bytes / perUnit >= 0.95) return;
      perUnit *= 1024;
    }
  }
  std::snprintf(out, kFittedText, "%.0f EB", bytes / 1152921504606846976.0);
}

void FormatCountForField(uint64_t count, int width, char* out) {
  FormatCount(count, out);
  if (Fits(out, width)) return;
  constexpr const char* kSuffixes[] = {"k", "M", "G", "T", "P", "E"};
  double divisor = 1000;
  for (size_t i = 0; i < std::size(kSuffixes); ++i, divisor *= 1000) {
    const double shown = static_cast<double>(count) / divisor;
    std::snprintf(out, kFittedText, "%.0f%s", shown, kSuffixes[i]);
    if (Fits(out, width)) return;
    if (i + 1 < std::size(kSuffixes)) {
      std::snprintf(out, kFittedText, "%.1f%s", shown / 1000, kSuffixes[i + 1]);
      if (Fits(out, width)) return;
    }
  }
}
