// field.html opened by a real browser: headless Chromium with every network address refused
// loads the example's page, builds the map with its layer control, layers and boxes, logs no
// console message (a script error or a fetched resource would be one), shows an event's name and
// warnings as text and not as markup, and converts a point to UTM as the search's grid does.
// Skipped where Chromium is not installed (scripts/install-deps.sh installs it).

#include "field/formats/fieldPage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "field/engine/fieldSearch.h"
#include "fieldFixtures.h"
#include "fieldMapChecks.h"
#include "support/testSupport.h"

namespace kestro::test {
namespace {

std::string chromiumPath() {
    std::FILE* pipe = popen("command -v chromium 2>/dev/null", "r");
    if (pipe == nullptr) return "";
    std::string path = streamText(pipe);
    pclose(pipe);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    return path;
}

struct OpenedPage {
    int status = -1;
    std::string dom;      // the document after its scripts ran
    std::string console;  // the lines of Chromium's log that carry console messages
};

// The page as headless Chromium builds it, with proxies and names that lead nowhere: anything
// the page tried to fetch would fail and be logged to its console.
OpenedPage openPage(const std::string& chromium, const std::string& page) {
    const ProgramResult result =
        runExecutable(chromium, "/",
                      {"--headless", "--no-sandbox", "--disable-gpu", "--proxy-server=127.0.0.1:9",
                       "--host-resolver-rules=MAP * ~NOTFOUND", "--enable-logging=stderr", "--v=0",
                       "--virtual-time-budget=3000", "--dump-dom", "file://" + page});
    OpenedPage opened{result.status, result.output, ""};
    std::size_t start = 0;
    while (start < result.errorOutput.size()) {
        std::size_t end = result.errorOutput.find('\n', start);
        if (end == std::string::npos) end = result.errorOutput.size();
        const std::string line = result.errorOutput.substr(start, end - start);
        if (line.find("CONSOLE") != std::string::npos || line.find("Uncaught") != std::string::npos)
            opened.console += line + "\n";
        start = end + 1;
    }
    return opened;
}

class FieldPage : public ::testing::Test {
  protected:
    void SetUp() override {
        chromium = chromiumPath();
        if (chromium.empty())
            GTEST_SKIP() << "chromium missing: scripts/install-deps.sh installs it";
    }
    std::string chromium;
    TempDir dir;
};

// The page's text with a script of the test's run after the page's own, before </body>.
std::string withProbe(std::string text, const std::string& script) {
    const std::size_t body = text.rfind("</body>");
    if (body != std::string::npos)
        text.replace(body, 7, "<script>" + script + "</script>\n</body>");
    return text;
}

int occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size()))
        ++count;
    return count;
}

TEST_F(FieldPage, ExamplePageOpensOfflineWithItsLayers) {
    const std::string out = dir.file("out");
    const ProgramResult run = runExecutable(fieldExecutable(), projectSourceDir() + "/examples",
                                            {"strewn-field.txt", "-o", out, "-q"});
    ASSERT_EQ(run.status, 0) << run.errorOutput;
    // A probe: how many of the permanent labels (finds, the fall line's masses) are shown, and
    // how many pairs of them overlap, where the ten classes' nominal landings lie within 1 km.
    writeFile(out + "/probed.html",
              withProbe(readFile(out + "/field.html"),
                        "var r=[].slice.call(document.querySelectorAll('.leaflet-tooltip.kestro-"
                        "label')).filter(function(e){return e.style.visibility!=='hidden';})"
                        ".map(function(e){return e.getBoundingClientRect();}),o=0;"
                        "for(var i=0;i<r.length;++i)for(var j=0;j<i;++j)if(r[i].left<r[j].right&&"
                        "r[j].left<r[i].right&&r[i].top<r[j].bottom&&r[j].top<r[i].bottom)++o;"
                        "document.body.setAttribute('data-labels',r.length+' '+o);"));
    const OpenedPage page = openPage(chromium, out + "/probed.html");
    ASSERT_EQ(page.status, 0);
    EXPECT_EQ(page.console, "") << "the page logged to its console";
    const std::string& dom = page.dom;
    const std::size_t labels = dom.find("data-labels=\"");
    ASSERT_NE(labels, std::string::npos);
    int shownLabels = 0, overlaps = -1;
    ASSERT_EQ(std::sscanf(dom.c_str() + labels + 13, "%d %d", &shownLabels, &overlaps), 2);
    EXPECT_GE(shownLabels, 3) << "the find and the fall line's two ends are labelled";
    EXPECT_EQ(overlaps, 0) << "labels drawn over each other";
    EXPECT_NE(dom.find("id=\"map\""), std::string::npos);
    EXPECT_NE(dom.find("leaflet-container"), std::string::npos);
    EXPECT_NE(dom.find("leaflet-control-layers"), std::string::npos);
    for (const char* layer :
         {"Search regions 50/90/99 %", "Search tiles by rank (99 %)",
          "Fall line (nominal landings by mass)", "Ellipses 1σ/2σ",
          "Samples (1000 of 1000 landed draws)", "Finds", "Start", "Ground track (nominal fall)"}) {
        EXPECT_NE(dom.find("<span> " + std::string(layer) + "</span>"), std::string::npos) << layer;
    }
    // No base map unless asked for.
    EXPECT_EQ(dom.find("leaflet-control-layers-base\"><label"), std::string::npos);
    // The vector layers drawn as SVG paths in the overlay pane (regions, tiles, fall line, 20
    // ellipses, start, ground track ...), the samples on a canvas; the legend and the scale.
    const std::size_t overlay = dom.find("leaflet-overlay-pane");
    ASSERT_NE(overlay, std::string::npos);
    EXPECT_GT(occurrences(dom.substr(overlay), "<path"), 30);
    EXPECT_NE(dom.find("<canvas"), std::string::npos);
    EXPECT_NE(dom.find("kestro-legend"), std::string::npos);
    EXPECT_NE(dom.find("leaflet-control-scale-line"), std::string::npos);
    EXPECT_NE(dom.find("example find"), std::string::npos);
}

// An updated field's page: the updated search, the fall line, the finds and the landings of the
// worlds in play, offline.
TEST_F(FieldPage, AnUpdatedFieldsPageOpensOfflineWithItsLayers) {
    const std::string out = dir.file("out");
    ASSERT_EQ(runExecutable(fieldExecutable(), projectSourceDir() + "/examples",
                            {"strewn-field.txt", "-o", out, "-q"})
                  .status,
              0);
    const ProgramResult updated = runExecutable(
        fieldExecutable(), dir.path(),
        {"update", out, "-o", "updated", "-q", "--find", "-29.25684 137.54108 0.021 A",
         "--searched", projectSourceDir() + "/examples/searched-day1.gpx", "--sweep", "25",
         "--detection", "0.5"});
    ASSERT_EQ(updated.status, 0) << updated.errorOutput;
    const OpenedPage page = openPage(chromium, dir.file("updated/field.html"));
    ASSERT_EQ(page.status, 0);
    EXPECT_EQ(page.console, "") << "the page logged to its console";
    for (const char* layer :
         {"Search regions 50/90/99 %", "Search tiles by rank (99 %)",
          "Fall line (nominal landings by mass)", "Searched ground", "Finds", "Start"})
        EXPECT_NE(page.dom.find("<span> " + std::string(layer) + "</span>"), std::string::npos)
            << layer;
    EXPECT_NE(page.dom.find("(updated)"), std::string::npos);
    EXPECT_NE(page.dom.find("<canvas"), std::string::npos);  // the worlds' landings
}

// An event's name and warnings that look like markup, a tile address given: the name and the
// warnings are shown as text in their boxes, the online layer is offered but not fetched, and the
// page's UTM of a search tile's south-west corner is the tile's grid position.
TEST_F(FieldPage, TextStaysTextAndUtmMatchesTheGrid) {
    FieldReport report = withSearch(smallFieldReport());
    ASSERT_GT(report.search.mappedTiles, 0);
    report.eventName = "Fall </script><b id=\"injected\">x</b> & co";
    report.warnings = {Fault{"event.txt", 7, "<i id=\"injected2\">wind</i> above the top"},
                       Fault{"", 0, "a second warning"}};
    MapOptions options;
    options.tileUrl = "https://tiles.invalid/{z}/{x}/{y}.png";
    const SearchTile& tile = report.search.tiles.tiles.front();
    // A probe after the page's own script: the UTM of the tile's south-west corner.
    char probe[256];
    std::snprintf(probe, sizeof probe,
                  "var u=kestroUtm(%.9f,%.9f);document.body.setAttribute('data-utm',"
                  "u.east.toFixed(4)+' '+u.north.toFixed(4));",
                  tile.corners[0].latitude, tile.corners[0].longitude);
    writeFile(dir.file("field.html"), withProbe(fieldPageText(report, options), probe));

    const OpenedPage page = openPage(chromium, dir.file("field.html"));
    ASSERT_EQ(page.status, 0);
    EXPECT_EQ(page.console, "") << "the page logged to its console";
    const std::string& dom = page.dom;
    EXPECT_EQ(dom.find("<b id=\"injected\""), std::string::npos) << "the name's markup was run";
    EXPECT_EQ(dom.find("<i id=\"injected2\""), std::string::npos) << "a warning's markup was run";
    EXPECT_NE(dom.find("Fall &lt;/script&gt;&lt;b id=\"injected\"&gt;x&lt;/b&gt; &amp; co"),
              std::string::npos);
    EXPECT_NE(dom.find("kestro-warnings"), std::string::npos);
    EXPECT_NE(dom.find("event.txt:7: &lt;i id=\"injected2\"&gt;wind&lt;/i&gt; above the top"),
              std::string::npos);
    EXPECT_NE(dom.find("a second warning"), std::string::npos);
    EXPECT_NE(dom.find("<span> Online tiles</span>"), std::string::npos);
    EXPECT_EQ(dom.find("<img"), std::string::npos) << "a tile was fetched";

    const std::size_t at = dom.find("data-utm=\"");
    ASSERT_NE(at, std::string::npos);
    double east = 0.0, north = 0.0;
    ASSERT_EQ(std::sscanf(dom.c_str() + at + 10, "%lf %lf", &east, &north), 2);
    // The corner's degrees went through 9 decimals (0.1 mm); the series is good to nanometres.
    EXPECT_NEAR(east, tile.west, 1e-3);
    EXPECT_NEAR(north, tile.south, 1e-3);
}

}  // namespace
}  // namespace kestro::test
