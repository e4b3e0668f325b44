// Text placed in the HTML page: names and paths are bytes from databases
// and captures, so anything may be in them.
#ifndef XAROEST_CORE_REPORT_HTML_ESCAPE_H_
#define XAROEST_CORE_REPORT_HTML_ESCAPE_H_

#include <string>
#include <string_view>

// `bytes` as HTML text, safe in element content and in quoted attribute
// values alike: & < > " ' as character references, each byte that is not
// part of well-formed UTF-8 as U+FFFD, and control characters (C0, DEL and
// C1) as '?', as the console shows them.
std::string HtmlEscaped(std::string_view bytes);

#endif  // XAROEST_CORE_REPORT_HTML_ESCAPE_H_
