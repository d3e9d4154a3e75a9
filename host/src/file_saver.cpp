/*
 * Saves the body of a POST as a new file in the folder dir() names, without replacing an existing
 * one. FileSaver checks the method, name, content type, declared length and first piece of the
 * body before uniquePath creates the file, so a request refused by those checks creates none. Once
 * the file exists, a failed read, write or close, or too many bytes, leads to its removal.
 * contentTypeFor depends on validSaveName having accepted the name first.
 */
#include "file_saver.hpp"

#include <boost/json.hpp>

#include <vector>

#include "percent_encoding.hpp"

namespace tabrix {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;

void answer(http::ResponseWriter& w, int status, json::object body) {
    w.headers().set("Content-Type", "application/json");
    w.writeHeader(status);
    w.write(json::serialize(body) + "\n");
}

void answerError(http::ResponseWriter& w, int status, std::string_view message) {
    json::object error;
    error["message"] = message;
    answer(w, status, json::object{{"error", std::move(error)}});
}

// The first value of a query parameter, decoded as a form value; empty when absent.
std::string queryValue(std::string_view query, std::string_view key) {
    // Pairs that cannot be decoded are passed over, even when the key matches: for
    // "name=%zz&name=a.pdf" the key "name" gives "a.pdf".
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        auto eq = pair.find('=');
        auto decode = [](std::string_view text) {
            std::string plus(text);
            for (char& c : plus)
                if (c == '+') c = ' ';
            return percentDecode(plus);
        };
        auto name = decode(pair.substr(0, eq));
        if (!name || *name != key) continue;
        auto value =
            decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (value) return *value;
    }
    return {};
}

std::string_view contentTypeFor(std::string_view name) {
    // Only reached with a name validSaveName accepted, which has an extension.
    auto ext = name.substr(name.rfind('.'));
    if (ext == ".pdf") return "application/pdf";
    if (ext == ".csv") return "text/csv";
    if (ext == ".json") return "application/json";
    // Stands for ".png", the one extension left. An extension added to validSaveName needs its own
    // line here, or it would be treated as a PNG.
    return "image/png";
}

std::string_view trimmed(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool validSaveName(std::string_view name) {
    // The limit counts bytes, and uniquePath may add up to six more, as in " (999)". Two dots in a
    // row are refused anywhere, so "a..b.pdf" fails.
    if (name.size() > 125 || name.find("..") != std::string_view::npos) return false;
    auto dot = name.rfind('.');
    // Refusing a dot at position 0 also guarantees a nonempty stem, which stem.front() below
    // needs.
    if (dot == std::string_view::npos || dot == 0) return false;
    auto ext = name.substr(dot);
    // The comparison is exact, so "A.PDF" is refused.
    if (ext != ".pdf" && ext != ".csv" && ext != ".png" && ext != ".json") return false;
    auto stem = name.substr(0, dot);
    if (!isAlnum(stem.front())) return false;
    // Slashes, backslashes and colons are not in this set, so an accepted name cannot point
    // outside the folder. "report.v2 (1).pdf" passes.
    for (char c : stem.substr(1))
        if (!isAlnum(c) && c != ' ' && c != '.' && c != '_' && c != '(' && c != ')' && c != '-')
            return false;
    return true;
}

bool saveContentTypeMatches(std::string_view name, std::string_view contentType) {
    // Parameters are cut off first, so "text/csv; charset=utf-8" matches a .csv name. Letter case
    // must match.
    return trimmed(contentType.substr(0, contentType.find(';'))) == contentTypeFor(name);
}

Result<UniqueFile> uniquePath(const fs::path& folder, std::string_view name) {
    auto dot = name.rfind('.');
    auto slash = name.find_last_of("/\\");
    // A dot before the last separator belongs to a folder name, so the file has no extension.
    if (dot != std::string_view::npos && slash != std::string_view::npos && dot < slash)
        dot = std::string_view::npos;
    std::string_view stem = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);

    // If "a.csv" is taken, the second attempt tries "a (2).csv".
    for (int attempt = 1; attempt <= 999; ++attempt) {
        std::string candidate = attempt == 1 ? std::string(name)
                                             : std::string(stem) + " (" + std::to_string(attempt) +
                                                   ")" + std::string(ext);
        fs::path path = folder / candidate;
        // Creating the file is itself the test for a free name, which leaves no gap between
        // looking and taking it.
        auto file = NewFile::create(path);
        if (file) return UniqueFile{std::move(path), std::move(*file)};
        // Only a taken name is worth another number; other failures end the search at once.
        if (file.error() != NewFile::Failure::exists)
            return fail("could not create " + path.string());
    }
    return fail("too many files with this name");
}

void FileSaver::operator()(http::ResponseWriter& w, http::Request& request) const {
    w.headers().set("Cache-Control", "no-store");
    if (request.method != "POST") {
        w.headers().set("Allow", "POST");
        return answerError(w, 405, "Use POST");
    }
    std::string name = queryValue(request.rawQuery, "name");
    if (!validSaveName(name))
        return answerError(w, 400, "File name must be a simple .pdf, .csv, .png or .json name");

    if (!saveContentTypeMatches(name, request.headers.get("Content-Type")))
        return answerError(w, 415, "Content type does not match the file name");

    // Streamed to the file, so parallel saves cost no more memory than one
    // buffer each. The first piece is read before a name is taken, so an
    // empty body takes none; a body found too long or broken on the way
    // takes its file away again.
    const std::string sizeError = "File is empty or larger than 20 MB";
    // A declared length allows refusal before reading. Without one, the running total below
    // enforces the limit.
    if (!request.body || (request.contentLength && *request.contentLength > kMaxSavedFileBytes))
        return answerError(w, 413, sizeError);
    std::vector<char> buffer(64 * 1024);
    auto piece = request.body->read(buffer);
    if (!piece || *piece == 0) return answerError(w, 413, sizeError);

    auto folder = dir();
    if (!folder) return answerError(w, 500, folder.error().message);
    auto target = uniquePath(*folder, name);
    if (!target) return answerError(w, 500, "Could not create the file in Downloads");

    // The piece read above is written first. The total is checked before each write, so exactly
    // 20971520 bytes pass and the file never grows beyond that.
    std::size_t total = 0;
    bool written = true;
    while (piece && *piece > 0 && written) {
        total += *piece;
        if (total > kMaxSavedFileBytes) break;
        written = target->file.write(std::string_view(buffer.data(), *piece));
        // No read follows a failed write, so `written` alone records the cause.
        if (written) piece = request.body->read(buffer);
    }
    // Closed before a possible removal, and a failed close counts as a failed write.
    bool closed = target->file.close();
    if (!piece || total > kMaxSavedFileBytes || !written || !closed) {
        // A file that could not be completely written is removed, never left half.
        std::error_code ignored;
        fs::remove(target->path, ignored);
        // Disk trouble is the server's error, 500; the cases left are a broken or oversized body.
        if (!written || !closed) return answerError(w, 500, "Could not write the file");
        return answerError(w, 413, sizeError);
    }

    // The result is ignored: the file is already saved, whether or not it can be shown.
    if (reveal) reveal(target->path);
    answer(
        w, 200,
        json::object{{"name", target->path.filename().string()}, {"path", target->path.string()}});
}

}  // namespace tabrix
