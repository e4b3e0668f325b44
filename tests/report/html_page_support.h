// Reading the HTML page back in tests: the page as written, or its DOM as
// a browser serialises it. Both keep the attributes as the page writes
// them, so plain text search is enough.
#ifndef XAROEST_TESTS_REPORT_HTML_PAGE_SUPPORT_H_
#define XAROEST_TESTS_REPORT_HTML_PAGE_SUPPORT_H_

#include <cstddef>
#include <string>

namespace xaroest_test {

// The <svg id="ID"> element of `html`, up to its end; "" when absent.
std::string ChartById(const std::string& html, const std::string& id);

// Elements of `markup` whose class list holds every one of `classes`
// (blank-separated).
size_t CountWithClasses(const std::string& markup, const std::string& classes);

// The text inside the first element that `openTag` opens (e.g.
// `<h1 id="answer">`), with character references resolved.
std::string ElementText(const std::string& html, const std::string& openTag);

// Character references of the page resolved: &amp; &lt; &gt; &quot; &#39;.
std::string Unescaped(const std::string& text);

// The page without its text content: tags with their attributes, and the
// style sheet. What a browser could fetch from is only ever there.
std::string MarkupOnly(const std::string& html);

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_REPORT_HTML_PAGE_SUPPORT_H_
