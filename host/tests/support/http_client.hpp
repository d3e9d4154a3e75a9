#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "http/headers.hpp"

namespace tabrix::testing {

struct HttpAnswer {
    int status = 0;
    std::string reason;
    tabrix::http::Headers headers;
    std::string body;
};

struct HttpCall {
    std::string method = "GET";
    std::string target = "/";
    std::vector<std::pair<std::string, std::string>> headers;  // Host defaults to 127.0.0.1:PORT
    std::string body;
};

// One request on a fresh loopback connection; throws when the connection fails.
HttpAnswer httpCall(std::uint16_t port, const HttpCall& call);

}  // namespace tabrix::testing
