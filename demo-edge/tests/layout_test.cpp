// The source folders as layers: core, http and storage know no domain, and
// no two domains lean on each other, however indirectly. Read from the tree
// itself, so a new include that breaks this fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::set<std::string> kLayers = {"core", "http", "storage"};

// folder -> folder it includes -> one "file -> header" line as evidence.
using Graph = std::map<std::string, std::map<std::string, std::string>>;

std::string folderOf(const fs::path& relative) {
    auto first = relative.begin();
    return std::next(first) == relative.end() ? std::string() : first->string();
}

Graph includeGraph(const fs::path& src) {
    Graph graph;
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        fs::path rel = fs::relative(entry.path(), src);
        std::string from = folderOf(rel);
        if (from.empty()) continue;  // the wiring at the top may include anything
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, m, include)) continue;
            std::string to = folderOf(fs::path(m[1].str()));
            if (to.empty() || to == from) continue;
            graph[from].try_emplace(to, rel.string() + " -> " + m[1].str());
        }
    }
    return graph;
}

// The folders `from` reaches through its includes, with the path taken.
bool reaches(const Graph& graph, const std::string& from, const std::string& target,
             std::set<std::string>& seen, std::vector<std::string>& path) {
    auto it = graph.find(from);
    if (it == graph.end()) return false;
    for (const auto& [to, evidence] : it->second) {
        if (kLayers.contains(to) || !seen.insert(to).second) continue;
        path.push_back(evidence);
        if (to == target || reaches(graph, to, target, seen, path)) return true;
        path.pop_back();
    }
    return false;
}

TEST(SourceLayout, LayersIncludeNoDomain) {
    Graph graph = includeGraph(EDGE_SOURCE_DIR);
    ASSERT_TRUE(graph.contains("core")) << "no sources found under " << EDGE_SOURCE_DIR;
    for (const auto& layer : kLayers) {
        for (const auto& [to, evidence] : graph[layer])
            EXPECT_TRUE(kLayers.contains(to)) << layer << "/ includes a domain: " << evidence;
    }
}

TEST(SourceLayout, DomainsIncludeEachOtherInNoCircle) {
    Graph graph = includeGraph(EDGE_SOURCE_DIR);
    for (const auto& [domain, edges] : graph) {
        if (kLayers.contains(domain)) continue;
        std::set<std::string> seen;
        std::vector<std::string> path;
        if (!reaches(graph, domain, domain, seen, path)) continue;
        std::string chain;
        for (const auto& step : path) chain += "\n  " + step;
        ADD_FAILURE() << domain << "/ includes itself through other domains:" << chain;
    }
}

}  // namespace
