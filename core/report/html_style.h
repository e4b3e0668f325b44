// The HTML page's style sheet, inline in the page: local fonts only, no
// reference to anything outside the file.
#ifndef XAROEST_CORE_REPORT_HTML_STYLE_H_
#define XAROEST_CORE_REPORT_HTML_STYLE_H_

#include <string>

const std::string& PageStyle();

#endif  // XAROEST_CORE_REPORT_HTML_STYLE_H_
