/*
 * Splits a manifest line into tokens and converts field values to and from text. TokenizeLine
 * produces bare words, key=value tokens and quoted words, with ReadQuoted decoding escapes.
 * ParseNumber and ParseHex turn field text into numbers and bytes. QuoteValue and ToHex are their
 * inverses for the writer, so that a written value tokenizes back to the same bytes.
 */
#include "tools/qdxtool/manifest_tokens.h"

namespace qdxtool {
namespace {

// '\r' counts as blank, so CRLF line ends leave no stray byte.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted value starting at the opening quote; `pos` ends after the
// closing quote.
bool ReadQuoted(std::string_view line, size_t* pos, std::string* out,
                std::string* error) {
  // The loop stops at the first unescaped quote. A backslash as the last character breaks out and
  // is reported as an unterminated quote. \x takes exactly two hex digits, so \x0a gives byte 10.
  size_t i = *pos + 1;
  while (i < line.size() && line[i] != '"') {
    char c = line[i++];
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (i >= line.size()) break;
    char e = line[i++];
    switch (e) {
      case 'n': out->push_back('\n'); break;
      case 't': out->push_back('\t'); break;
      case 'r': out->push_back('\r'); break;
      case '\\': out->push_back('\\'); break;
      case '"': out->push_back('"'); break;
      case 'x': {
        int hi = i < line.size() ? HexDigit(line[i]) : -1;
        int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
        if (hi < 0 || lo < 0) {
          *error = "bad \\x escape";
          return false;
        }
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + e;
        return false;
    }
  }
  if (i >= line.size()) {
    *error = "unterminated quote";
    return false;
  }
  *pos = i + 1;
  return true;
}

// An unquoted value runs to the next blank and may itself contain '=', '"' or '#'. For example,
// a=b=c gives key a with value "b=c".
bool ReadValue(std::string_view line, size_t* pos, std::string* out,
               std::string* error) {
  if (*pos < line.size() && line[*pos] == '"') {
    return ReadQuoted(line, pos, out, error);
  }
  size_t start = *pos;
  while (*pos < line.size() && !IsBlank(line[*pos])) ++*pos;
  out->assign(line.substr(start, *pos - start));
  return true;
}

// Printable ASCII other than the characters the tokenizer treats specially; space and bytes from
// 0x80 up are not plain.
bool IsPlainWordChar(unsigned char c) {
  return c > ' ' && c < 0x7f && c != '"' && c != '#' && c != '=' &&
         c != '\\';
}

}  // namespace

// '#' starts a comment only where a token would begin; inside a bare word or value it is kept. A
// quoted token must be followed by a blank, so "k"=v is an error.
bool TokenizeLine(std::string_view line, std::vector<Token>* tokens,
                  std::string* error) {
  tokens->clear();
  size_t pos = 0;
  while (true) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] == '#') return true;
    Token token;
    if (line[pos] != '"') {
      size_t start = pos;
      while (pos < line.size() && !IsBlank(line[pos]) && line[pos] != '=') {
        ++pos;
      }
      std::string word(line.substr(start, pos - start));
      if (pos < line.size() && line[pos] == '=') {
        token.key = std::move(word);
        ++pos;
        if (!ReadValue(line, &pos, &token.value, error)) return false;
      } else {
        token.value = std::move(word);
      }
    } else if (!ReadQuoted(line, &pos, &token.value, error)) {
      return false;
    }
    if (pos < line.size() && !IsBlank(line[pos])) {
      *error = "missing blank after a value";
      return false;
    }
    tokens->push_back(std::move(token));
  }
}

// "0x" alone stays base 10 and fails at 'x'. The check v > (max-d)/base keeps v*base+d within max
// without overflow. For example, with max 65535, "65536" fails at its last digit, since 6553 >
// (65535-6)/10 = 6552. The d > max test keeps max-d from wrapping when max is below 15.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t* value) {
  uint64_t base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    int d = HexDigit(c);
    if (d < 0 || static_cast<uint64_t>(d) >= base) return false;
    if (static_cast<uint64_t>(d) > max) return false;
    if (v > (max - static_cast<uint64_t>(d)) / base) return false;
    v = v * base + static_cast<uint64_t>(d);
  }
  *value = v;
  return true;
}

// Output is cleared first and may be left partly filled on failure. Odd-length text fails, and
// empty text gives no bytes.
bool ParseHex(std::string_view text, std::string* bytes) {
  bytes->clear();
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexDigit(text[i]);
    int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

// An empty value is always quoted, as "", so that it still forms a token. Control bytes and 0x7f
// become \xHH, even newline, and ReadQuoted decodes them back. For example, `a b` is written as "a
// b" with quotes.
std::string QuoteValue(std::string_view value) {
  bool plain = !value.empty();
  for (char c : value) {
    if (!IsPlainWordChar(static_cast<unsigned char>(c))) plain = false;
  }
  if (plain) return std::string(value);
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : value) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < ' ' || u == 0x7f) {
      out += "\\x";
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    } else {
      out.push_back(c);  // UTF-8 bytes stay as they are
    }
  }
  out.push_back('"');
  return out;
}

// Lowercase, two digits per byte; ParseHex reads it back.
std::string ToHex(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    out.push_back(kHex[u >> 4]);
    out.push_back(kHex[u & 15]);
  }
  return out;
}

}  // namespace qdxtool
