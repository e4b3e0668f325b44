// Names and paths come from databases, lists and captures: anything can be
// in them. What the console and the report show of them never carries a
// control character, and a cut never splits a UTF-8 character.
#ifndef XAROEST_CORE_OUTPUT_SHOWN_TEXT_H_
#define XAROEST_CORE_OUTPUT_SHOWN_TEXT_H_

#include <cstddef>
#include <string>

// Bytes 0x01-0x1F and 0x7F as '?'.
void ReplaceControlBytes(char* text);
std::string ShownText(const char* text);

// True when the bytes [text, text + length) are UTF-8, allowing an
// incomplete character at the very end (text cut earlier by bytes).
bool IsUtf8(const char* text, size_t length);

// True for the second to fourth byte of a UTF-8 character.
inline bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Copies at most `capacity` - 1 bytes of `source` and terminates, like
// CopyBounded, but a cut through UTF-8 text leaves out the incomplete
// character. REQUIRES: capacity >= 1.
void CopyBoundedText(char* dest, const char* source, size_t capacity);

#endif  // XAROEST_CORE_OUTPUT_SHOWN_TEXT_H_
