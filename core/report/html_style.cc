/*
 * Supplies the page's whole style sheet as one function-local static string, built on the first
 * call and shared by reference with each page that inlines it. The selectors name classes and ids
 * that the page and chart code emit, such as banner, figures, before, after, store, kept and
 * objects, so renaming one on either side silently loses its styling. The colour pairs follow the
 * comment above.
 */
#include "core/report/html_style.h"

// Colours: before/extrapolated in grey-blue, after and kept in green,
// store objects in orange; printable and legible for the common colour
// blindness (the paired series also differ in shape or place).
const std::string& PageStyle() {
  // #interrupted overrides the background of .banner because an id selector is more specific. The
  // last rule matters: .kept comes after .line, has equal specificity, and would fill a kept
  // line's area green; two classes outrank it and restore fill:none.
  static const std::string kStyle =
      "body{margin:0;background:#f4f6f8;color:#1d2530;"
      "font:15px/1.45 system-ui,'Segoe UI',Roboto,Helvetica,Arial,sans-serif}\n"
      "main{max-width:1080px;margin:0 auto;padding:28px 20px 40px}\n"
      "h1{font-size:25px;line-height:1.3;margin:0 0 4px;font-weight:650}\n"
      "h2{font-size:18px;margin:0 0 4px}\n"
      "h3{font-size:14px;margin:14px 0 2px;color:#3a4654}\n"
      ".byline{margin:0 0 16px;color:#5a6676;font-size:13px}\n"
      "section{background:#fff;border:1px solid #dce1e7;border-radius:6px;"
      "padding:16px 20px;margin:14px 0}\n"
      ".note{margin:0 0 10px;color:#4a5665;font-size:13px}\n"
      ".warning{color:#8a3b00;font-weight:600}\n"
      ".banner{border-radius:6px;padding:12px 16px;margin:12px 0;"
      "background:#fff4e0;border:1px solid #e8a33d}\n"
      "#interrupted{background:#fde8e6;border-color:#d9534f}\n"
      ".banner ul{margin:6px 0 0;padding-left:22px}\n"
      "code{font:13px ui-monospace,Menlo,Consolas,monospace;word-break:break-all}\n"
      "table{border-collapse:collapse}\n"
      "th,td{text-align:left;padding:3px 14px 3px 0;vertical-align:top}\n"
      "th{font-weight:500;color:#4a5665}\n"
      "table.figures td{text-align:right;font-variant-numeric:tabular-nums}\n"
      "svg.chart{display:block;max-width:100%;height:auto}\n"
      "svg text{font-size:12px;fill:#2c3542}\n"
      "svg .tick{font-size:11px;fill:#5a6676}\n"
      "svg .value{font-size:11px;fill:#2c3542;font-variant-numeric:tabular-nums}\n"
      "svg .axis-title{font-size:12px;font-weight:600;fill:#3a4654}\n"
      "svg .grid{stroke:#e7eaee;stroke-width:1}\n"
      "svg .axis{stroke:#8a94a0;stroke-width:1}\n"
      ".bar{fill:#4a78a8}\n"
      ".before,.swatch-before,.extrapolated{fill:#a9bccf}\n"
      ".after,.swatch-after{fill:#1f5f4c}\n"
      ".store,.swatch-store{fill:#43a886}\n"
      ".errorbar{fill:none;stroke:#1d2530;stroke-width:2}\n"
      ".line{fill:none;stroke-width:2}\n"
      ".line.kept{stroke:#2b8a6e}\n"
      ".line.objects{stroke:#c9692f;stroke-dasharray:6 4}\n"
      ".kept,.legend-kept{fill:#2b8a6e}\n"
      ".objects,.legend-objects{fill:#c9692f}\n"
      ".line.kept,.line.objects{fill:none}\n";
  // The reference stays valid for the program's lifetime.
  return kStyle;
}
