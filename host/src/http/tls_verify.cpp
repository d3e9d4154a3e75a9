/*
 * Reads the verification result that OpenSSL keeps on the connection and words any failure as a
 * short reason.
 */
#include "http/tls_verify.hpp"

#include <openssl/x509.h>

namespace tabrix::http {

std::optional<std::string> certificateProblem(const SSL* ssl) {
    long result = SSL_get_verify_result(ssl);
    if (result == X509_V_OK) return std::nullopt;
    return "certificate not trusted (" + std::string(X509_verify_cert_error_string(result)) + ")";
}

}  // namespace tabrix::http
