#pragma once
// The transport-free shape of one edge exchange, and the failure every
// handler returns: a status with the {"error":{"code","message"}} envelope.
#include <boost/json.hpp>

#include <expected>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace edge {

namespace json = boost::json;

struct ApiRequest {
    std::string method;
    std::string path;                            // decoded path, no query
    std::string query;                           // raw query, without "?"
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    bool fromLoopback = false;
    std::string remoteAddress;  // the client's address, for per-client limits

    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct ApiResponse {
    unsigned status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct ApiError {
    unsigned status;
    std::string code;
    std::string message;
    std::string field = {};     // the request field at fault, when one is
    int retryAfterSeconds = 0;  // a limit's wait, sent as Retry-After when set
};

template <typename T>
using ApiResult = std::expected<T, ApiError>;

inline std::unexpected<ApiError> refuse(unsigned status, std::string code, std::string message) {
    return std::unexpected(ApiError{status, std::move(code), std::move(message)});
}

// A 400 that names the request field at fault.
inline std::unexpected<ApiError> fieldError(std::string field, std::string message) {
    return std::unexpected(ApiError{400, "invalid_request", std::move(message), std::move(field)});
}

inline ApiResponse jsonResponse(unsigned status, const json::value& body) {
    return ApiResponse{status, json::serialize(body), {}};
}

inline ApiResponse errorResponse(const ApiError& e) {
    json::object error{{"code", e.code}, {"message", e.message}};
    if (!e.field.empty()) error["field"] = e.field;
    if (e.retryAfterSeconds > 0) error["retry_after_seconds"] = e.retryAfterSeconds;
    ApiResponse response = jsonResponse(e.status, json::object{{"error", std::move(error)}});
    if (e.retryAfterSeconds > 0)
        response.headers.emplace_back("Retry-After", std::to_string(e.retryAfterSeconds));
    return response;
}

}  // namespace edge
