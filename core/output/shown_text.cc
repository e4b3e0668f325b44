#include "core/output/shown_text.h"

#include <cstring>

namespace {

bool IsControl(unsigned char c) { return (c >= 0x01 && c <= 0x1F) || c == 0x7F; }

// Bytes a character that starts with `lead` takes; 0 for a byte that cannot
// start one.
size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Overlong forms, surrogates and code points past U+10FFFF have a second
// byte outside the usual continuation range.
bool SecondByteFits(unsigned char lead, unsigned char second) {
  if (lead == 0xE0) return second >= 0xA0;
  if (lead == 0xED) return second <= 0x9F;
  if (lead == 0xF0) return second >= 0x90;
  if (lead == 0xF4) return second <= 0x8F;
  return true;
}

}  // namespace

void ReplaceControlBytes(char* text) {
  for (char* c = text; *c != '\0'; ++c) {
    if (IsControl(static_cast<unsigned char>(*c))) *c = '?';
  }
}

std::string ShownText(const char* text) {
  std::string shown(text);
  ReplaceControlBytes(shown.data());
  return shown;
}

bool IsUtf8(const char* text, size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    const size_t need = Utf8Length(bytes[i]);
    if (need == 0) return false;
    for (size_t k = 1; k < need; ++k) {
      if (i + k == length) return true;  // cut at the very end
      if (!IsUtf8Continuation(static_cast<char>(bytes[i + k]))) return false;
      if (k == 1 && !SecondByteFits(bytes[i], bytes[i + 1])) return false;
    }
    i += need;
  }
  return true;
}

void CopyBoundedText(char* dest, const char* source, size_t capacity) {
  const size_t length = strnlen(source, capacity);
  size_t n = length < capacity ? length : capacity - 1;
  if (n < length && IsUtf8(source, length)) {
    while (n > 0 && IsUtf8Continuation(source[n])) --n;
  }
  std::memcpy(dest, source, n);
  dest[n] = '\0';
}
