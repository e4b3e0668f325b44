// Splitting a manifest line into words and key=value fields.
#ifndef TOOLS_QDXTOOL_MANIFEST_TOKENS_H_
#define TOOLS_QDXTOOL_MANIFEST_TOKENS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qdxtool {

struct Token {
  std::string key;  // empty for a plain word
  std::string value;
};

// Words and fields are separated by blanks; a value may be quoted with
// double quotes, inside which \\ \" \n \t \r and \xHH are escapes. A '#'
// outside quotes starts a comment. False with a reason on a malformed line.
bool TokenizeLine(std::string_view line, std::vector<Token>* tokens,
                  std::string* error);

// A decimal or 0x-prefixed hexadecimal number no larger than `max`.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t* value);

// Bytes from pairs of hexadecimal digits.
bool ParseHex(std::string_view text, std::string* bytes);

// The value as the manifest writes it: bare when it is a plain word, else
// quoted with escapes, so that TokenizeLine gives back the same bytes.
std::string QuoteValue(std::string_view value);

std::string ToHex(std::string_view bytes);

}  // namespace qdxtool

#endif  // TOOLS_QDXTOOL_MANIFEST_TOKENS_H_
