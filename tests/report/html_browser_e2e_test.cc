// The HTML page in a real browser: Debian's chromium, headless, renders
// the page the binary made of generated data to a PNG and to its DOM. The
// DOM's headline is the run record's answer, each chart has a bar per row
// of its data, and the page asks the network for nothing: every request
// goes to a proxy the test owns, which must see none (and does see those
// of a page that fetches, so that the trap is known to work).
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/report/answer_line.h"
#include "tests/report/headless_browser.h"
#include "tests/report/html_page_support.h"
#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

using Json = nlohmann::json;

class HtmlBrowserTest : public EstimatorTest {
 protected:
  void SetUp() override {
    chromium_ = FindChromium();
    if (chromium_.empty()) {
      GTEST_SKIP() << "no chromium binary on PATH (Debian package chromium): the page is not "
                      "rendered in a browser";
    }
    ASSERT_NE(trap_.port(), 0) << "the test's proxy could not listen on loopback";
  }

  // Renders `file` of the scratch directory; fails the test when chromium
  // does not finish.
  std::string Render(const std::string& file, const std::string& mode) {
    const ProcessResult result = RenderInChromium(chromium_, Path(file), mode, trap_, dir_.path());
    EXPECT_EQ(result.exitCode, 0) << mode << "\n" << result.err;
    EXPECT_FALSE(result.timedOut) << mode;
    return result.out;
  }

  std::string RequestsSeen() {
    std::string seen;
    for (const std::string& request : trap_.Requests()) seen += "\n  " + request;
    return seen;
  }

  std::string chromium_;
  ProxyTrap trap_;
};

// Width and height from a PNG's IHDR chunk.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  const auto big = [&](size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(png[at + 3]));
  };
  return {big(16), big(20)};
}

// What only a reference to another file looks like, in the markup.
void ExpectNoReferenceOut(const std::string& html, const std::string& what) {
  const std::string markup = MarkupOnly(html);
  for (const char* reference : {"http:", "https:", "//", "url(", "@import", "src=", "href="}) {
    EXPECT_EQ(markup.find(reference), std::string::npos) << what << ": " << reference;
  }
}

TEST_F(HtmlBrowserTest, PageRendersFromTheRecordWithoutTheNetwork) {
  std::filesystem::remove(DataDir());
  RunQdxtool({"generate", "--out", DataDir(), "--seed", "7", "--databases", "45",
              "--attachments", "3000", "--dup-share", "0.35"});
  const ProcessResult run = Run({"-q", "--html", "page.html", "-j", "run.json"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const Json record = Json::parse(ReadFile(Path("run.json")));
  const std::string page = ReadFile(Path("page.html"));

  Render("page.html", "--screenshot=" + Path("page.png"));
  const std::string dom = Render("page.html", "--dump-dom");
  EXPECT_TRUE(trap_.Requests().empty()) << "the page made requests:" << RequestsSeen();

  EXPECT_EQ(PngSize(ReadFile(Path("page.png"))), std::make_pair(1280u, 2000u));

  // The headline is the answer, figure for figure.
  const Json& answer = record["answer"];
  const std::string headline = ElementText(dom, "<h1 id=\"answer\">");
  EXPECT_EQ(headline, answer["text"].get<std::string>());
  for (const std::string& figure :
       {ShownSize(answer["savings_kb"].get<uint64_t>()), ShownSize(answer["of_kb"].get<uint64_t>()),
        GroupedCount(answer["store_objects"].get<uint64_t>()) + " store objects",
        GroupedCount(answer["databases"].get<uint64_t>()) + " databases"}) {
    EXPECT_NE(headline.find(figure), std::string::npos) << figure;
  }

  // A bar per row: the 30 largest databases and the others; the buckets;
  // a point per minimum size on each curve.
  size_t analysed = 0;
  for (const Json& db : record["databases"]) analysed += db["analyzed"].get<bool>();
  ASSERT_GT(analysed, 30u);
  const struct {
    const char* chart;
    const char* classes;
    size_t rows;
  } kCharts[] = {
      {"databases", "bar", 31},
      {"histogram-count", "bar", record["histogram"].size()},
      {"histogram-size", "bar", record["histogram"].size()},
      {"minimum-sizes", "point kept", record["minimum_sizes"].size()},
      {"minimum-sizes", "point objects", record["minimum_sizes"].size()},
  };
  for (const auto& c : kCharts) {
    EXPECT_EQ(CountWithClasses(ChartById(dom, c.chart), c.classes), c.rows) << c.chart;
  }
  EXPECT_EQ(record["histogram"].size(), 11u);
  EXPECT_NE(ChartById(dom, "databases")
                .find(">others (" + std::to_string(analysed - 30) + " databases)</text>"),
            std::string::npos);

  ExpectNoReferenceOut(page, "the page");
  ExpectNoReferenceOut(dom, "its DOM");
}

// The trap is known to work: a page that fetches is seen, each request.
TEST_F(HtmlBrowserTest, TrapSeesEveryRequestOfAPageThatFetches) {
  WriteFile(Path("fetches.html"),
            "<!DOCTYPE html><html><head><link rel=\"stylesheet\" "
            "href=\"https://fonts.googleapis.com/css?family=Roboto\"></head>"
            "<body style=\"background:url(http://192.0.2.8/b.png)\">"
            "<img src=\"http://192.0.2.7/x.png\"></body></html>");
  Render("fetches.html", "--dump-dom");
  const std::vector<std::string> requests = trap_.Requests();
  std::string seen;
  for (const std::string& request : requests) seen += request + "\n";
  for (const char* host : {"fonts.googleapis.com", "192.0.2.7", "192.0.2.8"}) {
    EXPECT_NE(seen.find(host), std::string::npos) << host << " not seen in:\n" << seen;
  }
  EXPECT_NE(MarkupOnly(ReadFile(Path("fetches.html"))).find("http:"), std::string::npos);
}

}  // namespace
}  // namespace xaroest_test
