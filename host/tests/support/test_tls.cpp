/*
 * Creates a certificate authority for tests and issues server certificates from it, as PEM files
 * in a temporary folder. makeCertificate builds both kinds, and an absent issuer makes the result
 * self-signed. OpenSSL objects are held by unique_ptr, so a failed check can throw without leaking
 * them. trustedTestCa keeps one authority for the whole process and points OpenSSL's default trust
 * settings at it.
 */
#include "support/test_tls.hpp"

#include <cstdlib>
#include <stdexcept>

#include <boost/asio/ip/address.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tabrix::testing {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CertFree {
    void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test TLS: ") + what);
}

Key newKey() {
    // An elliptic curve key is much quicker to generate than an RSA key.
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    // The context gives OpenSSL the subject and issuer certificates, from which values such as
    // "hash" and "keyid:always" are worked out.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    // X509_add_ext stores a copy, so the extension is still freed here; -1 appends it at the end.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

std::string subjectAltNames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        boost::system::error_code ec;
        boost::asio::ip::make_address(name, ec);
        if (!out.empty()) out += ",";
        out += (ec ? "DNS:" : "IP:") + name;
    }
    return out;
}

// A certificate for `key` named `commonName`, signed by `issuerKey` as `issuer`
// (itself when null).
Cert makeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer,
                     EVP_PKEY* issuerKey, bool ca, const std::vector<std::string>& names,
                     bool expired) {
    Cert cert(X509_new());
    check(cert != nullptr, "certificate");
    // The stored value counts from zero, so 2 means version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the number below 2^127, so it is encoded as a positive value in
    // at most 16 bytes.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    const long day = 24 * 60 * 60;
    // A normal certificate runs from one day ago to 30 days ahead, which tolerates a clock that is
    // slightly off. An expired one ran from 30 days ago to one day ago.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), expired ? -30 * day : -day);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), expired ? -day : 30 * day);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Tabrix tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // A self-signed certificate copies its own subject as issuer, so the subject entries must
    // already be in place.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // Set before the extensions, because the subject key identifier is a hash of this key.
    X509_set_pubkey(cert.get(), key);
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (ca) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // TLS clients match the host against these names, so the whole list goes in here and not
        // just the common name.
        addExtension(cert.get(), signer, NID_subject_alt_name, subjectAltNames(names));
    }
    // Signing comes last, since the signature covers everything set above.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

void writeCertificate(const std::filesystem::path& path, X509* cert) {
    Bio file(BIO_new_file(path.c_str(), "w"));
    check(file && PEM_write_bio_X509(file.get(), cert), "writing a certificate");
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
    Bio file(BIO_new_file(path.c_str(), "w"));
    // Without a cipher the key is written unencrypted, so a server can load it without a
    // passphrase.
    check(file && PEM_write_bio_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
          "writing a key");
}

}  // namespace

struct TestCa::Keys {
    Key key;
    Cert cert;
};

TestCa::TestCa() : keys_(std::make_unique<Keys>()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tabrix-tls-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    check(mkdtemp(pattern.data()) != nullptr, "temporary folder");
    folder_ = pattern;
    keys_->key = newKey();
    keys_->cert =
        makeCertificate(keys_->key.get(), "Tabrix Test CA", nullptr, nullptr, true, {}, false);
    caFile_ = folder_ / "ca.pem";
    // Only the certificate is written; the authority's key stays in memory for issue.
    writeCertificate(caFile_, keys_->cert.get());
}

TestCa::~TestCa() {
    std::error_code ignored;
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

TestCertificate TestCa::issue(const std::vector<std::string>& names,
                              CertificateOptions options) const {
    Key key = newKey();
    // The first name becomes the common name; at(0) throws when the list is empty.
    Cert cert = makeCertificate(key.get(), names.at(0), keys_->cert.get(), keys_->key.get(), false,
                                names, options.expired);
    // The counter is shared with selfSigned and grows with each certificate, so files are not
    // overwritten: leaf-1.pem with leaf-1-key.pem, then for example self-2.pem.
    std::string stem = "leaf-" + std::to_string(++issued_);
    TestCertificate out{folder_ / (stem + ".pem"), folder_ / (stem + "-key.pem")};
    writeCertificate(out.certFile, cert.get());
    writeKey(out.keyFile, key.get());
    return out;
}

TestCertificate TestCa::selfSigned(const std::vector<std::string>& names) const {
    Key key = newKey();
    // Without an issuer it is signed with its own key, so a client that trusts only the test
    // authority rejects it.
    Cert cert = makeCertificate(key.get(), names.at(0), nullptr, nullptr, false, names, false);
    std::string stem = "self-" + std::to_string(++issued_);
    TestCertificate out{folder_ / (stem + ".pem"), folder_ / (stem + "-key.pem")};
    writeCertificate(out.certFile, cert.get());
    writeKey(out.keyFile, key.get());
    return out;
}

// The first call creates the authority and changes the environment of the whole process; later
// calls return the same object. Call it before OpenSSL loads its default trust paths, as that is
// when the variables are read.
TestCa& trustedTestCa() {
    static TestCa ca;
    static const bool trusted = [] {
        setenv("SSL_CERT_FILE", ca.caFile().c_str(), 1);
        // Set as well, so that the system's default certificate directory is not searched.
        setenv("SSL_CERT_DIR", ca.caFile().parent_path().c_str(), 1);
        return true;
    }();
    (void)trusted;
    return ca;
}

// Gives the setting as NAME=value text and, through trustedTestCa, also applies it to this
// process.
std::string trustedCaEnvironment() { return "SSL_CERT_FILE=" + trustedTestCa().caFile().string(); }

}  // namespace tabrix::testing
