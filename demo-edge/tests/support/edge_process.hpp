#pragma once
// Starts tabrix-demo-edge as a child process on a free loopback port with a
// temporary data folder, and speaks HTTP to it.
#include <boost/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace edge::test {

namespace json = boost::json;

inline constexpr const char* kPassword = "correct horse battery staple";

struct Reply {
    unsigned status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    json::value json() const;
    bool dropped = false;  // the connection closed without an answer
};

struct Call {
    Call(std::string m, std::string p, std::string b = {}, std::string t = {}, std::string o = {},
         std::string k = {})
        : method(std::move(m)),
          path(std::move(p)),
          body(std::move(b)),
          token(std::move(t)),
          outlet(std::move(o)),
          key(std::move(k)) {}
    std::string method;
    std::string path;
    std::string body;  // sent as JSON when not empty
    std::string token;
    std::string outlet;
    std::string key;
};

// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class EdgeProcess {
public:
    // `data` is the data folder; `extra` further options. The demo accounts
    // get kPassword unless `demoPassword` is false (then they are generated).
    // `launcher` is a command line that runs the edge (such as prlimit).
    EdgeProcess(const std::filesystem::path& data, std::vector<std::string> extra = {},
                bool demoPassword = true, std::vector<std::string> launcher = {});
    ~EdgeProcess();
    EdgeProcess(const EdgeProcess&) = delete;
    EdgeProcess& operator=(const EdgeProcess&) = delete;

    unsigned short port() const { return port_; }
    const std::vector<std::string>& startupLines() const { return lines_; }
    Reply send(const Call& call) const;
    // Over TLS, trusting only the certificates in `caFile`.
    Reply sendTls(const Call& call, const std::string& caFile) const;
    // Sends raw bytes and reads one answer (for malformed requests).
    Reply sendRaw(const std::string& bytes) const;
    void kill(int signal);  // and wait
    bool alive();           // not exited (nor crashed)

    // Helpers over the demo data.
    std::string login(const std::string& email, const std::string& password = kPassword) const;

private:
    int pid_ = -1;
    unsigned short port_ = 0;
    std::vector<std::string> lines_;
};

inline constexpr const char* kOutlet1 = "out_indiranagar";
inline constexpr const char* kOutlet2 = "out_koramangala";

}  // namespace edge::test
