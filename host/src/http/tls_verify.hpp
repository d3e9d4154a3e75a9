#pragma once

#include <optional>
#include <string>

#include <openssl/ssl.h>

namespace tabrix::http {

// Why a failed handshake's peer certificate was not accepted, such as
// "certificate not trusted (self-signed certificate)"; none when the
// certificate was not the cause.
std::optional<std::string> certificateProblem(const SSL* ssl);

}  // namespace tabrix::http
