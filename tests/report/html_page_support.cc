/*
 * Reads a rendered page back by plain text search and one regex, with no HTML parser: ChartById
 * cuts one svg chart out of the page, and CountWithClasses counts the tags in it whose class lists
 * hold given words. ElementText takes an element's text and resolves its references through
 * Unescaped, while MarkupOnly keeps only the tags and the style sheet.
 */
#include "tests/report/html_page_support.h"

#include <regex>
#include <set>
#include <sstream>

namespace xaroest_test {

std::string ChartById(const std::string& html, const std::string& id) {
  const size_t start = html.find("<svg id=\"" + id + "\"");
  if (start == std::string::npos) return "";
  const size_t end = html.find("</svg>", start);
  // The 6 is the length of "</svg>", so the closing tag is kept; with no closing tag the rest of
  // the page is returned.
  return html.substr(start, end == std::string::npos ? std::string::npos : end + 6 - start);
}

namespace {

std::set<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::set<std::string> words;
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

}  // namespace

size_t CountWithClasses(const std::string& markup, const std::string& classes) {
  const std::set<std::string> wanted = Words(classes);
  // Captures the class value of an opening tag whose class attribute follows whitespace; tags
  // without one never match.
  static const std::regex kClass("<[a-zA-Z]+[^>]*\\sclass=\"([^\"]*)\"");
  size_t count = 0;
  for (auto it = std::sregex_iterator(markup.begin(), markup.end(), kClass);
       it != std::sregex_iterator(); ++it) {
    const std::set<std::string> have = Words((*it)[1].str());
    bool all = true;
    // Every wanted word must be in the tag's list, in any order: "bar" counts class="bar before",
    // and "point kept" needs both words.
    for (const std::string& w : wanted) all = all && have.count(w) > 0;
    if (all) ++count;
  }
  return count;
}

std::string Unescaped(const std::string& text) {
  static const std::pair<const char*, const char*> kReferences[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"},
      {"&amp;", "&"}};
  std::string out;
  // One pass: resolved text is never read again, so "&amp;lt;" gives "&lt;", not "<".
  for (size_t at = 0; at < text.size();) {
    bool replaced = false;
    for (const auto& [reference, character] : kReferences) {
      const std::string r = reference;
      if (text.compare(at, r.size(), r) == 0) {
        out += character;
        at += r.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[at++];
  }
  return out;
}

std::string ElementText(const std::string& html, const std::string& openTag) {
  const size_t start = html.find(openTag);
  if (start == std::string::npos) return "<no " + openTag + ">";
  const size_t from = start + openTag.size();
  // The text ends at the first "</" after the tag, so a child element's closing tag ends it.
  const size_t end = html.find("</", from);
  return Unescaped(html.substr(from, end - from));
}

std::string MarkupOnly(const std::string& html) {
  std::string markup;
  bool inTag = false;
  bool inStyle = false;
  for (size_t at = 0; at < html.size(); ++at) {
    const char c = html[at];
    if (!inTag && c == '<') {
      inTag = true;
      if (inStyle && html.compare(at, 8, "</style>") == 0) inStyle = false;
    }
    if (inTag || inStyle) markup += c;
    if (inTag && c == '>') {
      inTag = false;
      // This is the start of the tag just closed; if it opens a style element, the text after it
      // is kept until "</style>".
      const size_t open = markup.rfind('<');
      if (markup.compare(open, 6, "<style") == 0) inStyle = true;
    }
  }
  return markup;
}

}  // namespace xaroest_test
