/*
 * Drives the file-saving handler with requests built in memory and checks the answers, the files
 * left on disk and the calls made to reveal a file. The route tests share a fixture whose folder
 * callback points into a fresh temporary folder, so a case can compare the whole folder with what
 * it expects. Other tests call the helpers for free names, the Downloads folder and file URIs
 * directly. Refusals are checked twice over: by status or message, and by the absence of a file.
 * The last test runs one saver from many threads at once.
 */
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <boost/json.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file_saver.hpp"
#include "http/recorder.hpp"
#include "platform/downloads.hpp"
#include "platform/reveal.hpp"

namespace tabrix {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Owns one folder for the length of a test. The process id keeps parallel test processes apart,
// and the counter keeps folders within one process apart.
class TempDir {
public:
    TempDir() {
        path_ = fs::temp_directory_path() /
                ("tabrix-save-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        // Process ids are reused, so a folder of the same name may remain from a run that ended
        // early. Clearing it first matters because several tests expect an empty folder.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The overloads taking an error code do not throw, which matters in a destructor: an
        // exception leaving it would end the whole test run. Owner rights come back first, since a
        // folder without write permission could not be emptied.
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so compare the result with nonempty content if the file has to exist.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Both callbacks of the saver capture the fixture, so they see its current state at each call. A
// test may replace saver.dir to simulate a folder that fails.
class SaveRoute : public ::testing::Test {
protected:
    // Declared before the saver, so it is destroyed after it and the folder outlasts the object
    // that writes into it.
    TempDir downloads;
    std::vector<fs::path> revealed;
    FileSaver saver{[this]() -> Result<fs::path> { return downloads.path(); },
                    [this](const fs::path& p) -> Result<void> {
                        revealed.push_back(p);
                        // Revealing reports failure every time, while the tests still expect
                        // status 200: a file that was stored counts as saved even if it could not
                        // be shown.
                        return fail("ignored");
                    }};

    // Sends one request through the saver and returns what was recorded. An empty type sends no
    // Content-Type header at all. The no-store check sits here so that successes and refusals sent
    // this way are both covered.
    http::RecordingWriter save(std::string_view target, std::string_view type, std::string bytes,
                               std::string method = "POST") {
        auto request = http::parseTarget(target);
        EXPECT_TRUE(request);
        http::StringBody body(std::move(bytes));
        request->method = std::move(method);
        // The request holds only a pointer to the body, so the body must stay alive until the
        // saver has returned.
        request->body = &body;
        if (!type.empty()) request->headers.add("Content-Type", std::string(type));
        http::RecordingWriter w;
        saver(w, *request);
        EXPECT_EQ(w.sentHeaders.get("Cache-Control"), "no-store");
        return w;
    }

    // Takes the message out of an error answer shaped as {"error":{"message":"..."}} and checks on
    // the way that it is JSON and ends with a newline.
    static std::string errorOf(const http::RecordingWriter& w) {
        EXPECT_EQ(w.sentHeaders.get("Content-Type"), "application/json");
        EXPECT_TRUE(w.body.ends_with("\n"));
        return std::string(json::parse(w.body).at("error").at("message").as_string());
    }
};

TEST_F(SaveRoute, SameNameTakesTheNextFreeNameAndOverwritesNothing) {
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        auto w =
            save("/__tabrix_save?name=report.pdf", "application/pdf", "%PDF-" + std::to_string(i));
        // Stops the test here, because the lines below read fields that only a successful answer
        // carries.
        ASSERT_EQ(w.status(), 200) << w.body;
        auto answer = json::parse(w.body).as_object();
        names.emplace_back(answer.at("name").as_string());
        EXPECT_EQ(fs::path(std::string(answer.at("path").as_string())),
                  downloads.path() / names.back());
    }
    // Numbering starts at 2, since the plain name counts as the first: saves 0, 1 and 2 give
    // report.pdf, report (2).pdf and report (3).pdf.
    EXPECT_EQ(names, (std::vector<std::string>{"report.pdf", "report (2).pdf", "report (3).pdf"}));
    // The first file still holds the bytes of save 0, so the later saves did not write over it.
    EXPECT_EQ(readFile(downloads.path() / "report.pdf"), "%PDF-0");
    EXPECT_EQ(readFile(downloads.path() / "report (3).pdf"), "%PDF-2");
    // One reveal for each of the three saves, although each reveal reported failure.
    EXPECT_EQ(revealed.size(), 3u);
}

// Each case gives the first rule expected to refuse it. With menu.js the answer is 400 and not
// 415, so the name is judged before the content type.
TEST_F(SaveRoute, RefusesBadRequestsInOrder) {
    struct Case {
        std::string target;
        std::string type;
        std::string body;
        std::string method;
        int status;
        std::string message;
    };
    const std::string nameError = "File name must be a simple .pdf, .csv, .png or .json name";
    const std::string typeError = "Content type does not match the file name";
    const std::string sizeError = "File is empty or larger than 20 MB";
    // The length limit covers the whole name with its extension: 122 + 4 for .pdf and 121 + 5 for
    // .json both make 126 characters, one too many. Extensions must be lower case, %2F is refused
    // as the slash it decodes to, and when name appears twice a bad first value is not rescued by
    // a good second one. An empty body shares status 413 and its message with one that is too
    // large.
    const std::vector<Case> cases = {
        {"/__tabrix_save?name=a.pdf", "application/pdf", "x", "GET", 405, "Use POST"},
        {"/__tabrix_save", "application/pdf", "x", "POST", 400, nameError},
        {"/__tabrix_save?name=Report.PDF", "application/pdf", "x", "POST", 400, nameError},
        {"/__tabrix_save?name=.hidden.pdf", "application/pdf", "x", "POST", 400, nameError},
        {"/__tabrix_save?name=a..pdf", "application/pdf", "x", "POST", 400, nameError},
        {"/__tabrix_save?name=a%2Fb.pdf", "application/pdf", "x", "POST", 400, nameError},
        {"/__tabrix_save?name=" + std::string(122, 'a') + ".pdf", "application/pdf", "x", "POST",
         400, nameError},
        {"/__tabrix_save?name=a..pdf&name=good.pdf", "application/pdf", "x", "POST", 400,
         nameError},
        {"/__tabrix_save?name=menu.JSON", "application/json", "{}", "POST", 400, nameError},
        {"/__tabrix_save?name=menu.js", "text/javascript", "x", "POST", 400, nameError},
        {"/__tabrix_save?name=menu.json.exe", "application/json", "{}", "POST", 400, nameError},
        {"/__tabrix_save?name=.json", "application/json", "{}", "POST", 400, nameError},
        {"/__tabrix_save?name=" + std::string(121, 'a') + ".json", "application/json", "{}", "POST",
         400, nameError},
        {"/__tabrix_save?name=list.csv", "text/plain", "a,b", "POST", 415, typeError},
        {"/__tabrix_save?name=menu.json", "text/plain", "{}", "POST", 415, typeError},
        {"/__tabrix_save?name=qr.png", "application/octet-stream", "png", "POST", 415, typeError},
        {"/__tabrix_save?name=qr.png", "", "png", "POST", 415, typeError},
        {"/__tabrix_save?name=wrong.pdf", "application/pdf", "", "POST", 413, sizeError},
    };
    for (const auto& c : cases) {
        auto w = save(c.target, c.type, c.body, c.method);
        EXPECT_EQ(w.status(), c.status) << c.target;
        EXPECT_EQ(errorOf(w), c.message) << c.target;
        // A 405 answer must tell the client which methods are allowed, as HTTP requires.
        if (c.status == 405) {
            EXPECT_EQ(w.sentHeaders.get("Allow"), "POST");
        }
    }
    // Checked once after the loop: a file left by a single refused case would be enough to fail
    // it.
    EXPECT_TRUE(fs::is_empty(downloads.path()));
}

TEST_F(SaveRoute, AcceptsNamesAndTypesAtTheirLimits) {
    // 121 + 4 makes 125 characters, the longest name accepted. The .json name below reaches the
    // same total with 120 + 5.
    const std::string longest = std::string(121, 'a') + ".pdf";
    EXPECT_EQ(save("/__tabrix_save?name=" + longest, "application/pdf", "x").status(), 200);
    EXPECT_EQ(
        save("/__tabrix_save?name=Menu%20export%20(1)_v-2.csv", "text/csv;charset=utf-8", "a,b")
            .status(),
        200);
    // The name on disk is the decoded one, with %20 turned into spaces.
    EXPECT_TRUE(fs::exists(downloads.path() / "Menu export (1)_v-2.csv"));
    // Only the media type itself is compared: spaces around it and parameters after the semicolon
    // do not matter.
    EXPECT_EQ(save("/__tabrix_save?name=qr.png", " image/png ; x=y", "png").status(), 200);
    const std::string longestJson = std::string(120, 'm') + ".json";
    EXPECT_EQ(save("/__tabrix_save?name=" + longestJson, "application/json", "{}").status(), 200);
    EXPECT_EQ(
        save("/__tabrix_save?name=demo-swiggy-menu.json", "application/json", "{\"a\":1}").status(),
        200);
    EXPECT_TRUE(fs::exists(downloads.path() / "demo-swiggy-menu.json"));
    EXPECT_EQ(save("/__tabrix_save?name=demo-swiggy-menu.json", "application/json", "{}").status(),
              200);
    // The number goes before the extension, so the second file keeps its .json ending.
    EXPECT_TRUE(fs::exists(downloads.path() / "demo-swiggy-menu (2).json"));
}

TEST_F(SaveRoute, SizeLimitIsTwentyMebibytes) {
    // A body of exactly the limit is accepted, and one byte more is refused.
    auto exact = save("/__tabrix_save?name=big.pdf", "application/pdf",
                      std::string(kMaxSavedFileBytes, 'x'));
    EXPECT_EQ(exact.status(), 200);
    EXPECT_EQ(fs::file_size(downloads.path() / "big.pdf"), kMaxSavedFileBytes);
    auto over = save("/__tabrix_save?name=big.pdf", "application/pdf",
                     std::string(kMaxSavedFileBytes + 1, 'x'));
    EXPECT_EQ(over.status(), 413);
    // big.pdf is already taken by the first save, so this is the name an oversized second save
    // would have used.
    EXPECT_FALSE(fs::exists(downloads.path() / "big (2).pdf"));
}

// The body is written as it arrives; one that breaks or grows past the
// limit on the way leaves no file behind, and a declared length over the
// limit is refused before any byte is read.
TEST_F(SaveRoute, ABodyThatBreaksOrOverrunsOnTheWayLeavesNoFile) {
    // Hands out the given number of bytes and then fails. It never reports a normal end, so a
    // reader can stop only on this error or by its own decision.
    struct BreakingBody final : http::Body {
        std::size_t left;
        explicit BreakingBody(std::size_t bytes) : left(bytes) {}
        std::expected<std::size_t, std::string> read(std::span<char> out) override {
            if (left == 0) return std::unexpected(std::string("connection reset"));
            // A read may return less than was asked for: the span limits each piece, and the bytes
            // left limit the last one.
            std::size_t n = std::min(left, out.size());
            std::fill_n(out.data(), n, 'x');
            left -= n;
            return n;
        }
    };
    struct Case {
        const char* name;
        std::size_t bytesBeforeBreak;
        std::optional<std::uint64_t> contentLength;
    };
    // The three ways to fail: 3 << 20 bytes (3145728) and then an error, a stream that runs
    // 1048576 bytes past the limit with no declared length, and a declared length one byte over
    // the limit.
    const Case cases[] = {
        {"breaks after 3 MB", 3 << 20, std::nullopt},
        {"overruns without a length", kMaxSavedFileBytes + (1 << 20), std::nullopt},
        {"declares too much", 0, kMaxSavedFileBytes + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = http::parseTarget("/__tabrix_save?name=long.pdf");
        BreakingBody body(c.bytesBeforeBreak);
        request->method = "POST";
        request->body = &body;
        request->contentLength = c.contentLength;
        request->headers.add("Content-Type", "application/pdf");
        http::RecordingWriter w;
        saver(w, *request);
        // All three answer 413, the broken connection included.
        EXPECT_EQ(w.status(), 413);
        EXPECT_TRUE(fs::is_empty(downloads.path()));
    }
    EXPECT_TRUE(revealed.empty());
}

TEST_F(SaveRoute, FolderAndCreationErrors) {
    // The error of the folder callback reaches the client word for word.
    saver.dir = []() -> Result<fs::path> { return fail("Downloads folder is unavailable"); };
    auto missing = save("/__tabrix_save?name=a.pdf", "application/pdf", "x");
    EXPECT_EQ(missing.status(), 500);
    EXPECT_EQ(errorOf(missing), "Downloads folder is unavailable");

    // A file where the folder should be fails creation even for root.
    const fs::path notFolder = downloads.path() / "not-a-folder";
    std::ofstream(notFolder) << "x";
    saver.dir = [notFolder]() -> Result<fs::path> { return notFolder; };
    auto readOnly = save("/__tabrix_save?name=a.pdf", "application/pdf", "x");
    EXPECT_EQ(readOnly.status(), 500);
    // Here the client gets a fixed sentence instead of the cause reported by the system.
    EXPECT_EQ(errorOf(readOnly), "Could not create the file in Downloads");
    EXPECT_TRUE(revealed.empty());
}

// uniquePath creates the file as well as choosing its name, so calling it repeatedly without
// writing anything uses the names up. Call 1 takes x.csv, call 2 takes x (2).csv, call 999 takes x
// (999).csv, and the next call is refused.
TEST(UniquePath, GivesUpAfter999) {
    TempDir dir;
    for (int i = 1; i <= 999; ++i) {
        auto made = uniquePath(dir.path(), "x.csv");
        ASSERT_TRUE(made) << i;
    }
    EXPECT_TRUE(fs::exists(dir.path() / "x (999).csv"));
    auto refused = uniquePath(dir.path(), "x.csv");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "too many files with this name");
}

// A first run on a fresh account has no Downloads folder: it is made, and
// a folder that cannot be made is named in the error.
TEST(DownloadsDir, PrefersTheXdgFolderAndMakesItWhenMissing) {
    TempDir home;
    const fs::path config = home.path() / ".config";
    fs::create_directories(config);
    // Without a user-dirs.dirs file the answer falls back to Downloads under the home folder.
    EXPECT_EQ(*downloadsDirIn(home.path(), config), home.path() / "Downloads");
    EXPECT_TRUE(fs::is_directory(home.path() / "Downloads"));

    fs::create_directories(home.path() / "Téléchargements");
    // The comment and the desktop entry come first to show that the lookup passes over other
    // lines. $HOME stands for the home folder given as argument, not for that of the user running
    // the test.
    std::ofstream(config / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n";
    EXPECT_EQ(*downloadsDirIn(home.path(), config), home.path() / "Téléchargements");

    // An absolute path is used as written. Neither of its last two levels exists yet, so both have
    // to be made.
    const fs::path elsewhere = home.path() / "elsewhere" / "Downloads";
    std::ofstream(config / "user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << elsewhere.string() << "\"\n";
    EXPECT_EQ(*downloadsDirIn(home.path(), config), elsewhere);
    EXPECT_TRUE(fs::is_directory(elsewhere));

    const fs::path file = home.path() / "a-file";
    std::ofstream(file) << "x";
    std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << file.string() << "\"\n";
    EXPECT_EQ(downloadsDirIn(home.path(), config).error().message,
              "Downloads folder is unavailable: " + file.string() + " is not a folder");

    // The parent is a regular file, so the folder cannot be created. Only the start of the message
    // is compared, because what follows the bracket is not fixed here.
    std::ofstream(config / "user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << (file / "Downloads").string() << "\"\n";
    EXPECT_THAT(downloadsDirIn(home.path(), config).error().message,
                ::testing::StartsWith("Downloads folder is unavailable: " +
                                      (file / "Downloads").string() + " could not be created ("));
}

// Slashes, letters and dots stay as they are. Spaces, brackets and both kinds of quote become
// percent codes, for example "(2)" turns into %282%29.
TEST(FileUri, EncodesEverythingButPlainPathCharacters) {
    EXPECT_EQ(fileUri("/home/a b/Downloads/report (2).pdf"),
              "file:///home/a%20b/Downloads/report%20%282%29.pdf");
    EXPECT_EQ(fileUri("/x/it's\"q'.csv"), "file:///x/it%27s%22q%27.csv");
}

}  // namespace
}  // namespace tabrix

namespace tabrix {
namespace {

// Saves of one name racing each other each take a name of their own.
TEST_F(SaveRoute, ConcurrentSavesOfOneNameAllKeepTheirFiles) {
    constexpr int kSaves = 50;
    // Has the same folder but no reveal callback: the fixture's callback appends to a plain
    // vector, which the threads would then change at the same time. A null callback is accepted
    // and the save still succeeds.
    FileSaver quiet{saver.dir, nullptr};
    // Sized before the threads start, so each thread writes only its own element and the vector
    // never moves its storage.
    std::vector<std::string> names(kSaves);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSaves; ++i)
        threads.emplace_back([&, i] {
            auto request = http::parseTarget("/__tabrix_save?name=till.csv");
            http::StringBody body("count," + std::to_string(i) + "\n");
            request->method = "POST";
            request->body = &body;
            request->headers.add("Content-Type", "text/csv");
            http::RecordingWriter w;
            quiet(w, *request);
            // A failed save leaves its name empty, which the main thread reports after the join.
            if (w.status() == 200) names[i] = json::parse(w.body).at("name").as_string().c_str();
        });
    // The names may be read only once every thread has finished writing them.
    for (auto& t : threads) t.join();

    std::set<std::string> distinct;
    for (int i = 0; i < kSaves; ++i) {
        ASSERT_FALSE(names[i].empty()) << "save " << i << " failed";
        distinct.insert(names[i]);
        EXPECT_EQ(readFile(downloads.path() / names[i]), "count," + std::to_string(i) + "\n")
            << names[i];
    }
    EXPECT_EQ(distinct.size(), std::size_t(kSaves));
    // Counts all entries in the folder, so a leftover temporary file would fail the test as surely
    // as a lost save.
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads.path()), fs::directory_iterator()),
              kSaves);
}

}  // namespace
}  // namespace tabrix
