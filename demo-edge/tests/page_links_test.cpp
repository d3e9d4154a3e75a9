// Every link on the pages the edge serves leads to a page it serves.
#include "support/fixture.hpp"

#include <fstream>
#include <regex>
#include <set>

namespace edge::test {
namespace {

namespace fs = std::filesystem;

// The site-relative links written in the client's pages and scripts, and in
// the edge's own plain pages once fetched.
std::set<std::string> linksIn(const std::string& text) {
    static const std::regex href(R"re(href(?:=|:\s*)["'`](/[^"'`#?]*))re");
    std::set<std::string> links;
    for (std::sregex_iterator it(text.begin(), text.end(), href), end; it != end; ++it)
        links.insert((*it)[1]);
    return links;
}

}  // namespace

using PageLinks = EdgeTest;

TEST_F(PageLinks, EveryLinkOnTheEdgesPagesAnswers200) {
    std::set<std::string> links;
    // The client's files as the build copies them beside the edge binary.
    fs::path assets = fs::path(EDGE_BINARY).parent_path() / "edge-assets";
    for (const auto& e : fs::recursive_directory_iterator(assets)) {
        auto ext = e.path().extension();
        if (ext != ".html" && ext != ".js") continue;
        std::ifstream in(e.path());
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        links.merge(linksIn(text));
    }
    for (const char* expected : {"/terms/", "/privacy/", "/pos"})
        EXPECT_TRUE(links.contains(expected)) << expected << " is no longer linked";

    std::set<std::string> checked;
    while (!links.empty()) {
        std::string link = *links.begin();
        links.erase(links.begin());
        if (!checked.insert(link).second) continue;
        SCOPED_TRACE(link);
        Reply r = edge_.send({"GET", link});
        EXPECT_EQ(r.status, 200u);
        if (r.headers["content-type"].starts_with("text/html"))
            for (const auto& next : linksIn(r.body))
                if (!checked.contains(next)) links.insert(next);
    }
}

}  // namespace edge::test
