// The proxy of a running `tabrix --listen` under many keep-alive clients while
// the edge resets connections, stalls answers past the time-out and answers
// with redirects. TABRIX_LOAD_SECONDS sets the length of the loaded phase
// (default 4; 30 for the full run), TABRIX_LOAD_CLIENTS the clients (200).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "edge_proxy.hpp"
#include "support/tabrix_binary.hpp"
#include "support/temp_folder.hpp"
#include "support/test_edge.hpp"

using namespace tabrix;
using namespace tabrix::testing;
using namespace std::chrono_literals;

namespace {

// GCC names AddressSanitizer with a macro, clang only through __has_feature.
#if defined(__has_feature)
#define TABRIX_HAS_FEATURE(x) __has_feature(x)
#else
#define TABRIX_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || TABRIX_HAS_FEATURE(address_sanitizer)
constexpr bool sanitizedBuild = true;
#else
constexpr bool sanitizedBuild = false;
#endif

int envNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// The process's open descriptors: in all, and how many are TCP connections to `remotePort`.
struct Descriptors {
    long all = 0;
    long toPort = 0;
};

Descriptors openDescriptors(int pid, std::uint16_t remotePort) {
    std::set<std::string> inodes;  // sockets whose peer is the port, from the kernel's TCP table
    std::ifstream table("/proc/" + std::to_string(pid) + "/net/tcp");
    std::string line;
    std::getline(table, line);  // column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        auto colon = remote.find(':');
        if (colon != std::string::npos &&
            std::stoul(remote.substr(colon + 1), nullptr, 16) == remotePort)
            inodes.insert(inode);
    }
    Descriptors result;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        ++result.all;
        std::error_code ec;
        auto target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (target.starts_with("socket:[") && inodes.contains(target.substr(8, target.size() - 9)))
            ++result.toPort;
    }
    return result;
}

long residentKiB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

// Waits until `settled` holds, polling; false after the time-out.
template <class F>
bool eventually(F settled, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!settled()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A blocking keep-alive HTTP/1.1 client with a receive time-out, so a request
// that hangs shows as a failure instead of hanging the test.
class KeepAliveClient {
public:
    KeepAliveClient(std::uint16_t port, std::chrono::seconds timeout)
        : port_(port), timeout_(timeout) {}
    ~KeepAliveClient() { disconnect(); }

    struct Answer {
        int status = 0;
        std::string body;
        bool closes = false;
    };

    // nullopt when the connection failed or timed out.
    std::optional<Answer> get(const std::string& request) {
        if (fd_ < 0 && !connectNow()) return std::nullopt;
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return fail();
        auto head = readUntil("\r\n\r\n");
        if (!head) return fail();
        Answer answer;
        if (head->size() < 12) return fail();
        answer.status = std::atoi(head->c_str() + 9);
        std::string lower = *head;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        answer.closes = lower.find("\r\nconnection: close") != std::string::npos;
        if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
            auto body = readExactly(std::stoul(lower.substr(at + 17)));
            if (!body) return fail();
            answer.body = std::move(*body);
        } else if (lower.find("\r\ntransfer-encoding: chunked") != std::string::npos) {
            for (;;) {
                auto size = readUntil("\r\n");
                if (!size) return fail();
                auto n = std::stoul(*size, nullptr, 16);
                auto piece = readExactly(n + 2);
                if (!piece) return fail();
                if (n == 0) break;
                answer.body += piece->substr(0, n);
            }
        }
        if (answer.closes) disconnect();
        return answer;
    }

    void disconnect() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        buffer_.clear();
    }

private:
    bool connectNow() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{static_cast<time_t>(timeout_.count()), 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            disconnect();
            return false;
        }
        return true;
    }
    std::nullopt_t fail() {
        disconnect();
        return std::nullopt;
    }
    bool fill() {
        char chunk[16384];
        auto n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, std::size_t(n));
        return true;
    }
    std::optional<std::string> readUntil(std::string_view end) {
        std::size_t at;
        while ((at = buffer_.find(end)) == std::string::npos)
            if (!fill()) return std::nullopt;
        std::string out = buffer_.substr(0, at);
        buffer_.erase(0, at + end.size());
        return out;
    }
    std::optional<std::string> readExactly(std::size_t n) {
        while (buffer_.size() < n)
            if (!fill()) return std::nullopt;
        std::string out = buffer_.substr(0, n);
        buffer_.erase(0, n);
        return out;
    }

    std::uint16_t port_;
    std::chrono::seconds timeout_;
    int fd_ = -1;
    std::string buffer_;
};

enum class Fault { none, reset, stall, redirect };

// Runs `clients` keep-alive clients for `duration`, each request picking its
// fault at random; the edge answers each as its query asks. Returns the
// failures seen (empty when every answer was the edge's or the exact 502).
struct LoadResult {
    std::atomic<long> answered{0}, unreachable{0}, reconnects{0};
    std::mutex mu;
    std::vector<std::string> failures;
};

void runClients(std::uint16_t port, const std::string& cookie, int clients,
                std::chrono::milliseconds duration, LoadResult& result) {
    const auto until = std::chrono::steady_clock::now() + duration;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            std::mt19937 random(unsigned(c) * 7919u + 1u);
            KeepAliveClient client(port, 10s);
            for (long n = 0; std::chrono::steady_clock::now() < until; ++n) {
                int roll = int(random() % 100);
                const char* fault = roll < 76   ? "none"
                                    : roll < 84 ? "reset"
                                    : roll < 92 ? "redirect"
                                                : "stall";
                std::string id = std::to_string(c) + "-" + std::to_string(n);
                std::string target = "/api/v1/load?fault=" + std::string(fault) + "&id=" + id;
                auto answer = client.get(
                    "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nCookie: " + cookie + "\r\nAccept: application/json\r\n\r\n");
                auto failure = [&](std::string what) {
                    std::lock_guard lock(result.mu);
                    if (result.failures.size() < 20)
                        result.failures.push_back(target + ": " + what);
                };
                if (!answer) {
                    failure("no answer (hung or dropped)");
                    continue;
                }
                if (answer->closes) ++result.reconnects;
                if (answer->status == 200 && answer->body == R"({"id":")" + id + R"("})" &&
                    std::string_view(fault) == "none")
                    ++result.answered;
                else if (answer->status == 502 && answer->body == kEdgeUnreachableBody)
                    ++result.unreachable;
                else
                    failure("status " + std::to_string(answer->status) + " body " +
                            answer->body.substr(0, 200));
            }
        });
    for (auto& t : threads) t.join();
}

std::string queryValue(const std::string& target, const std::string& key) {
    auto at = target.find(key + "=");
    if (at == std::string::npos) return {};
    auto start = at + key.size() + 1;
    return target.substr(start, target.find('&', start) - start);
}

}  // namespace

TEST(ProxyUnderLoad, EveryClientGetsTheEdgeAnswerOrTheFixed502AndResourcesReturnToIdle) {
    const int clients = envNumber("TABRIX_LOAD_CLIENTS", 200);
    const auto duration = std::chrono::seconds(envNumber("TABRIX_LOAD_SECONDS", 4));
    // The shortened wait for an edge's answer head must still be far above
    // what a healthy exchange takes on a busy machine under the sanitizers,
    // or it turns plain slowness into 502s; a stalled answer is held past
    // the end of the run, so it is past the time-out however slow the run.
    constexpr auto headerTimeout = 2s;
    constexpr auto stall = 60s;

    TestEdge edge([&](const EdgeRequest& request) {
        std::string fault = queryValue(request.target, "fault");
        if (fault == "reset") {
            EdgeAnswer answer;
            answer.reset = true;
            return answer;
        }
        if (fault == "redirect") return EdgeAnswer::redirect(302, "https://elsewhere.example/");
        EdgeAnswer answer =
            EdgeAnswer::json(200, R"({"id":")" + queryValue(request.target, "id") + R"("})");
        if (fault == "stall") answer.delay = stall;
        return answer;
    });
    TempFolder home;
    auto env = isolatedEnvironment(home.path());
    env["TABRIX_TEST_EDGE_HEADERS_MS"] =
        std::to_string(std::chrono::milliseconds(headerTimeout).count());
    auto host = startListener({"--dev-loopback", "--edge", edge.origin()}, env);
    const int pid = host.process->pid();

    // The idle level is taken after a first short round, so the pool of edge
    // connections and the allocator's arenas have reached their working size.
    LoadResult warm;
    runClients(host.port, host.cookie(), clients, 1s, warm);
    ASSERT_TRUE(warm.failures.empty()) << warm.failures.front();
    // Pooled edge connections come and go with the run (up to the pool's
    // bound); everything else the host holds must be back at its idle count.
    // Edge connections are told apart by their peer's port.
    auto pooled = [&] { return openDescriptors(pid, edge.port()).toPort; };
    auto ownDescriptors = [&] {
        auto d = openDescriptors(pid, edge.port());
        return d.all - d.toPort;
    };
    ASSERT_TRUE(eventually([&] { return ownDescriptors() < 40 && pooled() <= 32; }, 15s))
        << ownDescriptors() << " descriptors besides " << pooled() << " edge connections";
    const long idleFds = ownDescriptors();
    const long idleRss = residentKiB(pid);

    LoadResult load;
    runClients(host.port, host.cookie(), clients, duration, load);
    for (const auto& f : load.failures) ADD_FAILURE() << f;
    EXPECT_GT(load.answered, 0);
    EXPECT_GT(load.unreachable, 0);
    std::printf(
        "load: %d clients for %llds: %ld edge answers, %ld fixed 502s, %ld reconnects; "
        "the edge accepted %zu connections and received %zu requests in all\n",
        clients, static_cast<long long>(duration.count()), load.answered.load(),
        load.unreachable.load(), load.reconnects.load(), edge.connectionsAccepted(),
        edge.requests().size());

    // Client connections close at once; stalled edge connections are dropped
    // by the proxy; idle pooled ones stay within the pool's bound.
    EXPECT_TRUE(eventually([&] { return ownDescriptors() <= idleFds + 2 && pooled() <= 32; }, 15s))
        << "descriptors besides pooled edge connections: idle " << idleFds << ", now "
        << ownDescriptors() << "; pooled " << pooled();
    // Memory may not shrink back, but it must not grow with the length of the run.
    // AddressSanitizer keeps freed memory in quarantine, so a sanitized host's
    // RSS grows with the work done and says nothing about leaks.
    if (!sanitizedBuild) {
        const long toleranceKiB = std::max(8192L, idleRss / 4);
        EXPECT_TRUE(eventually([&] { return residentKiB(pid) <= idleRss + toleranceKiB; }, 5s))
            << "VmRSS idle " << idleRss << " KiB, now " << residentKiB(pid) << " KiB";
    }
    std::printf(
        "load: descriptors besides pooled edge connections idle %ld, after %ld (pooled %ld); "
        "VmRSS idle %ld KiB, after %ld KiB\n",
        idleFds, ownDescriptors(), pooled(), idleRss, residentKiB(pid));
}
