/*
 * Escapes arbitrary bytes into HTML text in one pass. Bytes below 0x80 go through AppendAscii,
 * which turns the five markup characters into references and C0 controls and DEL into '?'. Any
 * other byte must begin a sequence that SequenceLength accepts, meaning well-formed UTF-8 that is
 * not overlong, not a surrogate and not past U+10FFFF. A rejected byte costs exactly one input
 * byte and one U+FFFD, so the next byte is tried as a fresh start.
 */
#include "core/report/html_escape.h"

#include <cstdint>

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of `rest`, or
// 0 when its first byte starts none (overlong forms, surrogates and code
// points past U+10FFFF are not well-formed).
size_t SequenceLength(std::string_view rest, uint32_t* codePoint) {
  // The cast to unsigned makes comparisons against 0xC2 and similar values correct where char is
  // signed.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(rest[i]); };
  const uint8_t lead = byte(0);
  size_t length = 0;
  uint32_t value = 0;
  uint32_t lowest = 0;
  // 0xC0 and 0xC1 are left out because they can only lead values below 0x80, which are overlong
  // forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off at the end of the input is rejected here, before any byte past the view is
  // read.
  if (rest.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // E0 80 80 decodes to 0, below the lowest value of 0x800, so it is rejected as overlong; ED A0
  // 80 decodes to 0xD800, a surrogate.
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

void AppendAscii(char c, std::string* out) {
  switch (c) {
    case '&': *out += "&amp;"; return;
    case '<': *out += "&lt;"; return;
    case '>': *out += "&gt;"; return;
    case '"': *out += "&quot;"; return;
    case '\'': *out += "&#39;"; return;
    default: break;
  }
  const bool control = static_cast<uint8_t>(c) < 0x20 || c == 0x7F;
  *out += control ? '?' : c;
}

}  // namespace

std::string HtmlEscaped(std::string_view bytes) {
  std::string out;
  // The input size is only a lower bound: escapes and replacements make the output longer.
  out.reserve(bytes.size());
  size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<uint8_t>(bytes[at]) < 0x80) {
      AppendAscii(bytes[at++], &out);
      continue;
    }
    uint32_t codePoint = 0;
    const size_t length = SequenceLength(bytes.substr(at), &codePoint);
    // Each stray continuation byte that follows a bad lead also fails as a lead, so C3 28 gives
    // U+FFFD then '('.
    if (length == 0) {
      out += kReplacement;
      ++at;
    } else if (codePoint <= 0x9F) {
      out += '?';  // a C1 control
      at += length;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}
