#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tabrix::testing {

// PEM files of a certificate and its unencrypted private key.
struct TestCertificate {
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
};

struct CertificateOptions {
    bool expired = false;  // valid until yesterday
};

// A certificate authority made at test time with the OpenSSL API (P-256 keys,
// SHA-256 signatures). Its files live in a temporary folder that is removed
// with it. Only the authority returned by trustedTestCa() is trusted; any
// other instance stands for an unknown authority.
class TestCa {
public:
    TestCa();
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    // The authority's own certificate, usable as a trust bundle.
    const std::filesystem::path& caFile() const { return caFile_; }

    // A server certificate signed by this authority for the given DNS names
    // and IP addresses ("localhost", "127.0.0.1", "::1"); the first is also
    // the subject's common name.
    TestCertificate issue(const std::vector<std::string>& names,
                          CertificateOptions options = {}) const;

    // A server certificate for the names that signs itself.
    TestCertificate selfSigned(const std::vector<std::string>& names) const;

private:
    struct Keys;
    std::filesystem::path folder_;
    std::filesystem::path caFile_;
    std::unique_ptr<Keys> keys_;
    mutable int issued_ = 0;
};

// The process-wide trusted test authority. Its first use points SSL_CERT_FILE
// at its certificate (and SSL_CERT_DIR away from the system's), so every TLS
// client context made afterwards in this process, and in child processes
// started afterwards, trusts it. Call it before making any client under test.
TestCa& trustedTestCa();

// "SSL_CERT_FILE=<trusted bundle>", for the environment of a child process.
std::string trustedCaEnvironment();

}  // namespace tabrix::testing
