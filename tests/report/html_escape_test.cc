// Names and paths on the HTML page: special characters as references,
// bytes that are not UTF-8 replaced, control characters as '?'.
#include "core/report/html_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HtmlEscapedTest, EveryKindOfByte) {
  const struct {
    std::string bytes;
    std::string want;
  } kCases[] = {
      {"", ""},
      {"mail/alice.qdx", "mail/alice.qdx"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a&b \"c\" 'd'", "a&amp;b &quot;c&quot; &#39;d&#39;"},
      {"&amp;", "&amp;amp;"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x8E", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x8E"},
      // Control characters, as the console shows them.
      {"a\x01" "b\x1B[31m\x7F", "a?b?[31m?"},
      {"tab\there\nnew", "tab?here?new"},
      {"\xC2\x85", "?"},  // a C1 control, well-formed UTF-8
      {std::string("nul\0byte", 8), "nul?byte"},
      // Not UTF-8: each byte that starts no well-formed sequence is U+FFFD.
      {"\xFF", "\xEF\xBF\xBD"},
      {"caf\xE9.qdx", "caf\xEF\xBF\xBD.qdx"},
      {"\xC3", "\xEF\xBF\xBD"},                           // cut at the end
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // cut, then a lone continuation
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // an overlong '/'
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"\xE2<", "\xEF\xBF\xBD&lt;"},  // a markup character is never swallowed
  };
  for (const auto& c : kCases) EXPECT_EQ(HtmlEscaped(c.bytes), c.want) << c.bytes;
}

}  // namespace
