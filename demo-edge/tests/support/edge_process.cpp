/*
 * Runs the edge binary as a child process and talks to it over loopback. The constructor starts it
 * on a port chosen by the system and reads its output until the line that names the port, which
 * the send methods then use. Each request opens its own connection and asks for it to be closed
 * afterwards. The destructor ends the child and waits for it, so no process outlives its object.
 */
#include "edge_process.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <stdexcept>

extern char** environ;

namespace edge::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A body that is not JSON gives a null value, on which a later at() throws.
json::value Reply::json() const {
    boost::system::error_code ec;
    auto v = json::parse(body, ec);
    return ec ? json::value() : v;
}

TempDir::TempDir() {
    std::random_device rd;
    // The process id and a random number keep test runs in parallel out of each other's
    // directories.
    path_ = std::filesystem::temp_directory_path() /
            ("edge-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal, as a destructor must
    // not.
    std::filesystem::remove_all(path_, ec);
}

EdgeProcess::EdgeProcess(const std::filesystem::path& data, std::vector<std::string> extra,
                         bool demoPassword, std::vector<std::string> launcher) {
    // The launcher's words come first, so when one is given it is the program started and the edge
    // is its argument.
    std::vector<std::string> args = launcher;
    args.insert(args.end(), {EDGE_BINARY, "--listen", "127.0.0.1:0", "--data", data.string(),
                             "--threads", "3"});
    if (demoPassword) args.insert(args.end(), {"--demo-password", kPassword});
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // These pointers refer to the strings in args, which must not change from here until the
    // spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    int rc = posix_spawnp(&pid_, args.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end, or the loop below would never see the end of
    // output if the child exits early.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start " EDGE_BINARY);
    }
    FILE* out = fdopen(fds[0], "r");
    char line[1024];
    while (fgets(line, sizeof line, out)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        lines_.push_back(text);
        for (std::string_view ready :
             {"Listening on http://127.0.0.1:", "Listening on https://127.0.0.1:"}) {
            if (text.starts_with(ready))
                port_ = static_cast<unsigned short>(std::stoi(text.substr(ready.size())));
        }
        if (port_) break;
    }
    fclose(out);
    if (port_ == 0) {
        // The destructor does not run when a constructor throws, so the child has to be ended
        // here.
        kill(SIGKILL);
        throw std::runtime_error("the edge did not start");
    }
}

EdgeProcess::~EdgeProcess() { kill(SIGTERM); }

void EdgeProcess::kill(int signal) {
    // Makes a second call harmless, such as the destructor's after a test has already killed the
    // edge.
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

bool EdgeProcess::alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    // With WNOHANG, 0 means still running. Any other result clears the pid, so a later kill cannot
    // reach a process that has since been given the same number.
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
}

namespace {

Reply exchange(unsigned short port, const std::function<void(tcp::socket&)>& write) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    write(socket);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    boost::system::error_code ec;
    // A failed read is reported as dropped and not thrown, so tests can expect a closed
    // connection.
    http::read(socket, buffer, res, ec);
    Reply reply;
    if (ec) {
        reply.dropped = true;
        return reply;
    }
    reply.status = res.result_int();
    for (const auto& f : res) {
        std::string name(f.name_string());
        // Header names are stored in lower case and must be looked up that way. The cast matters
        // because tolower is undefined for negative values.
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        reply.headers[name] = std::string(f.value());
    }
    reply.body = res.body();
    return reply;
}

}  // namespace

namespace {

http::request<http::string_body> buildRequest(const Call& call, unsigned short port) {
    http::request<http::string_body> req{http::string_to_verb(call.method), call.path, 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    req.set(http::field::accept, "application/json");
    if (!call.body.empty()) {
        req.set(http::field::content_type, "application/json");
        req.body() = call.body;
    }
    if (!call.token.empty()) req.set(http::field::authorization, "Bearer " + call.token);
    if (!call.outlet.empty()) req.set("X-Outlet-ID", call.outlet);
    if (!call.key.empty()) req.set("Idempotency-Key", call.key);
    req.keep_alive(false);
    // Sets Content-Length from the body, so it must come after the body is filled in.
    req.prepare_payload();
    return req;
}

}  // namespace

Reply EdgeProcess::send(const Call& call) const {
    return exchange(port_,
                    [&](tcp::socket& socket) { http::write(socket, buildRequest(call, port_)); });
}

// Differs from send in that read errors throw and the reply carries no headers.
Reply EdgeProcess::sendTls(const Call& call, const std::string& caFile) const {
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.load_verify_file(caFile);
    // The handshake fails unless the edge's certificate is vouched for by caFile.
    tls.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<tcp::socket> stream(io, tls);
    stream.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    stream.handshake(asio::ssl::stream_base::client);
    http::write(stream, buildRequest(call, port_));
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    Reply reply;
    reply.status = res.result_int();
    reply.body = res.body();
    return reply;
}

Reply EdgeProcess::sendRaw(const std::string& bytes) const {
    return exchange(port_, [&](tcp::socket& socket) { asio::write(socket, asio::buffer(bytes)); });
}

std::string EdgeProcess::login(const std::string& email, const std::string& password) const {
    json::object body{{"tenant_slug", "demo"}, {"email", email}, {"password", password}};
    Reply r = send({"POST", "/api/v1/auth/login", json::serialize(body)});
    // A refused login gives an empty token, and buildRequest then leaves out the Authorization
    // header.
    if (r.status != 200) return {};
    return std::string(r.json().at("token").as_string());
}

}  // namespace edge::test
