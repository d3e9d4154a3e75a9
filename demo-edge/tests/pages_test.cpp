/*
 * Starts the edge on a small client folder built for the test and checks which paths give out a
 * file and which do not. The folder holds a few pages and scripts plus entries that must stay
 * inside: a hidden file, a link pointing out of the folder and a directory named like a script.
 * Each file has its own short text, so the body alone shows which one was served.
 */
#include "support/fixture.hpp"

#include <fstream>

namespace edge::test {
namespace {

void write(const std::filesystem::path& path, const std::string& text) {
    // An ofstream does not create missing directories. The temporary one below closes at the end
    // of its statement, so the file is complete before the edge starts.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A small client folder beside a secret the edge must never hand out.
std::filesystem::path clientFolder(const std::filesystem::path& base) {
    auto root = base / "client";
    // The base folder is shared by the tests, and create_symlink fails if the link already exists,
    // so each test starts from an empty folder.
    std::filesystem::remove_all(root);
    write(root / "index.html", "staff page");
    write(root / "kiosk.html", "kiosk page");
    write(root / "board.html", "board page");
    // Must never be seen by a browser: the edge answers this path with its own text, which names
    // the public origin.
    write(root / "runtime-config.js", "export const API_BASE = 'stale';");
    write(root / "app" / "guest.js", "export {};");
    write(root / "styles.css", "body{}");
    write(root / ".hidden.js", "hidden");
    write(base / "secret.txt", "secret");
    std::filesystem::create_symlink(base / "secret.txt", root / "leak.txt");
    std::filesystem::create_directories(root / "empty.js");
    return root;
}

}  // namespace

class Pages : public EdgeTest {
protected:
    Pages()
        : EdgeTest({"--public-origin", "https://outlet.example", "--assets",
                    clientFolder(base_.path()).string()}) {}
    // Static because the constructor passes its path to the base class, before any ordinary member
    // of this class exists.
    static inline TempDir base_;
    Reply get(const std::string& path, const std::string& method = "GET") {
        return edge_.send({method, path});
    }
};

TEST_F(Pages, DevicePathsGetTheirPagesAndTheClientsFiles) {
    struct Case {
        const char* path;
        const char* body;
        const char* type;
    };
    const Case cases[] = {
        {"/order/abc", "staff page", "text/html; charset=utf-8"},
        {"/track/abc", "staff page", "text/html; charset=utf-8"},
        {"/kiosk/abc", "kiosk page", "text/html; charset=utf-8"},
        {"/scan/abc", "kiosk page", "text/html; charset=utf-8"},
        {"/board/abc", "board page", "text/html; charset=utf-8"},
        {"/app/guest.js", "export {};", "text/javascript; charset=utf-8"},
        {"/styles.css", "body{}", "text/css; charset=utf-8"},
        {"/kiosk.html", "kiosk page", "text/html; charset=utf-8"},
    };
    // Links carrying a token get the page for their kind whatever the token is; the page itself
    // has to find out whether it is valid.
    for (const auto& c : cases) {
        Reply r = get(c.path);
        EXPECT_EQ(r.status, 200u) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_EQ(r.headers["content-type"], c.type) << c.path;
        EXPECT_EQ(r.headers["cache-control"], "no-store") << c.path;
        EXPECT_EQ(r.headers["x-content-type-options"], "nosniff") << c.path;
    }
    Reply config = get("/runtime-config.js");
    EXPECT_EQ(config.headers["content-type"], "text/javascript; charset=utf-8");
    EXPECT_NE(config.body.find("export const API_BASE = 'https://outlet.example';"),
              std::string::npos)
        << config.body;
    EXPECT_NE(config.body.find("export const HA_CONFIG = null;"), std::string::npos);
}

TEST_F(Pages, NothingElseLeavesTheFolder) {
    const char* refused[] = {
        "/",
        "/app",
        "/app/",
        "/empty.js",
        "/.hidden.js",
        "/leak.txt",
        "/../secret.txt",
        "/app/../../secret.txt",
        "/%2e%2e/secret.txt",
        "/order/",
        "/order/a/b",
        "/board",
        "/kiosk/a/../../secret.txt",
        "/edge.sqlite",
        "/missing.js",
    };
    for (const char* path : refused) {
        Reply r = get(path);
        // Either refusal will do, as a malformed path may be turned down before any file is looked
        // for. The body checks catch content sent along with an error status.
        EXPECT_TRUE(r.status == 404u || r.status == 400u) << path << " → " << r.status;
        EXPECT_EQ(r.body.find("secret"), std::string::npos) << path;
        EXPECT_EQ(r.body.find("staff page"), std::string::npos) << path;
    }
    EXPECT_EQ(get("/kiosk/abc", "POST").status, 405u);
    // The API is untouched by the pages.
    EXPECT_EQ(get("/api/v1/public/boards/abc").status, 404u);
    EXPECT_EQ(get("/healthz").status, 200u);
}

}  // namespace edge::test
