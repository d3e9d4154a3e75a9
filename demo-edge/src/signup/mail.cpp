/*
 * Turns a message into one block of bytes and either hands it to an SMTP server through libcurl or
 * stores it as a file. Control enters at deliverMail, which checks both addresses before
 * composeMail places them in headers, then picks sendSmtp or writeFile by whether a server URL is
 * set. Both routes report through the same result type: where the message went, or a reason with a
 * flag that separates a final refusal from a failure worth another try.
 */
#include "signup/mail.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>

namespace edge {
namespace {

namespace fs = std::filesystem;

// The tm is filled by gmtime_r, so the fixed +0000 offset is correct whatever the machine's time
// zone: time zero gives "Thu, 01 Jan 1970 00:00:00 +0000".
std::string rfc5322Date() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return buffer;
}

std::string domainOf(const std::string& address) {
    auto at = address.rfind('@');
    return at == std::string::npos ? "localhost" : address.substr(at + 1);
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Holds a view, not a copy, so the composed bytes must outlive the transfer.
struct Upload {
    std::string_view data;
    std::size_t offset = 0;
};

// libcurl calls this repeatedly until it returns 0, which marks the end of the message. With
// 20'000 bytes to send and room for 16'384, the calls return 16'384, 3'616 and then 0. The offset
// never passes the size, so the subtraction cannot wrap.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    std::size_t room = size * count;
    std::size_t n = std::min(room, upload->data.size() - upload->offset);
    std::memcpy(buffer, upload->data.data() + upload->offset, n);
    upload->offset += n;
    return n;
}

bool loopbackUrl(const std::string& url) {
    static const std::regex loopback(R"(^smtp://(127\.[0-9.]+|localhost|\[::1\])(:[0-9]+)?/?$)");
    return std::regex_match(url, loopback);
}

using Delivery = std::expected<MailResult, MailFailure>;

std::unexpected<MailFailure> failure(std::string reason, bool refused = false) {
    return std::unexpected(MailFailure{refused, std::move(reason)});
}

// The recipient list, the upload state and the bytes are only pointed to by the curl handle, so
// they must stay alive until curl_easy_perform returns.
Delivery sendSmtp(const std::string& url, const MailMessage& message, const std::string& bytes) {
    // A function-local static runs the global initialisation once, even with several threads
    // arriving together; if it fails, later calls fail too.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, CurlDeleter> curl(ready ? curl_easy_init() : nullptr);
    if (!curl) return failure("the mail library could not start");
    std::unique_ptr<curl_slist, ListDeleter> recipients(
        curl_slist_append(nullptr, ("<" + message.to + ">").c_str()));
    Upload upload{bytes};
    std::string from = "<" + message.from + ">";
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // Limits the handle to mail, so a URL with another scheme fails instead of starting a
    // different kind of transfer.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Beyond this machine the message travels encrypted or not at all.
    curl_easy_setopt(curl.get(), CURLOPT_USE_SSL,
                     loopbackUrl(url) ? CURLUSESSL_NONE : CURLUSESSL_ALL);
    // These two set the SMTP envelope, which decides the delivery; the From and To headers inside
    // the bytes are separate.
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl.get(), CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
    // Sent by a worker after the commit, so a slow server delays only the mail;
    // giving up early could send a message the server was still accepting twice.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    // Keeps libcurl from using signals for its timeouts, which matters because mail is sent from a
    // worker thread.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(curl.get());
    if (rc == CURLE_OK) return MailResult{url};
    // Stays 0 when the server never answered, for example on a failed connection. A reply of 550
    // gives refused = true, while 451 or 0 leaves it false.
    long reply = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply);
    std::string reason = url + ": " + curl_easy_strerror(rc);
    if (reply > 0) reason += " (server replied " + std::to_string(reply) + ")";
    return failure(std::move(reason), reply >= 500 && reply < 600);
}

Delivery writeFile(const std::string& dataDir, const std::string& bytes) {
    fs::path folder = fs::path(dataDir) / "mail";
    std::error_code ec;
    fs::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    // The time first, so a listing reads in the order the mail went out.
    std::string name = nowIso() + "-" + randomHex(6) + ".eml";
    for (auto& c : name)
        if (c == ':') c = '-';
    fs::path target = folder / name;
    // The leading dot and the .part ending keep an unfinished file out of plain listings and out
    // of a search for *.eml.
    fs::path partial = folder / ("." + name + ".part");
    // The message holds a sign-in secret: only the edge's own user may read it.
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return failure("cannot create " + partial.string() + ": " + std::strerror(errno));
    std::size_t written = 0;
    // write may accept fewer bytes than asked, so the loop continues from where it stopped; an
    // error or a zero leaves the count short and is caught below.
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // The data is flushed to disk before the rename, so the final name is not given to content
    // still waiting in memory.
    bool complete = written == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!complete) {
        fs::remove(partial, ec);
        return failure("cannot write " + partial.string());
    }
    // Whole or not at all: a reader never sees half a message.
    fs::rename(partial, target, ec);
    if (ec) return failure("cannot rename " + partial.string() + ": " + ec.message());
    return MailResult{"mail/" + name};
}

}  // namespace

bool plainMailAddress(std::string_view address) {
    static const std::regex pattern(
        R"re(^[^\s@<>()",;:\\\[\]]+@[^\s@<>()",;:\\\[\]]+\.[^\s@<>()",;:\\\[\]]+$)re");
    return address.size() <= 254 && std::regex_match(address.begin(), address.end(), pattern);
}

// The subject is copied as given, so callers must pass a single line.
std::string composeMail(const MailMessage& m) {
    std::string out;
    out += "Date: " + rfc5322Date() + "\r\n";
    out += "From: Tabrix <" + m.from + ">\r\n";
    out += "To: <" + m.to + ">\r\n";
    out += "Subject: " + m.subject + "\r\n";
    out += "Message-ID: <" + randomHex(16) + "@" + domainOf(m.from) + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=utf-8\r\n";
    out += "Content-Transfer-Encoding: 8bit\r\n";
    out += "Auto-Submitted: auto-generated\r\n";
    out += "\r\n";
    std::size_t start = 0;
    // The <= lets the last line through when no newline ends it: "a\nb" gives two lines, and an
    // empty text gives one empty line. A text ending in a newline gains an empty line at the end.
    while (start <= m.text.size()) {
        auto end = m.text.find('\n', start);
        if (end == std::string::npos) end = m.text.size();
        out += m.text.substr(start, end - start) + "\r\n";
        start = end + 1;
    }
    return out;
}

// Blocks until the message is sent, stored or failed. An unusable address is reported as refused,
// since repeating the same message could not succeed.
std::expected<MailResult, MailFailure> deliverMail(const std::string& smtpUrl,
                                                   const std::string& dataDir,
                                                   const MailMessage& message) {
    if (!plainMailAddress(message.from) || !plainMailAddress(message.to))
        return failure("the address cannot go into a mail header", true);
    std::string bytes = composeMail(message);
    if (!smtpUrl.empty()) return sendSmtp(smtpUrl, message, bytes);
    return writeFile(dataDir, bytes);
}

}  // namespace edge
