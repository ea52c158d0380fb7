/*
 * Keeps the host's key.pem, certificate.pem and accounts.pin together. createIdentity makes a
 * fresh P-256 key and a self-signed certificate for it. copyIdentity writes the files anew from
 * another folder once checkIdentity accepts them. renewCertificate signs a new certificate for the
 * key already stored. All three write through writeIdentity or writeCertificate, which use
 * writeFile's temporary file and rename. pinOf (SHA-256 of the DER public key, in hex) serves both
 * writing the pin and checking it.
 */
#include "host/ops/tls_identity.hpp"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

#include "host/hex.hpp"

namespace vs3::host {

namespace {

namespace fs = std::filesystem;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// i2d_PUBKEY allocates the DER buffer, freed after hashing; any failure gives an empty string.
std::string pinOf(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    int length = i2d_PUBKEY(key, &der);
    if (length <= 0) return {};
    unsigned char sum[32];
    unsigned int sumLength = 0;
    bool ok = EVP_Digest(der, static_cast<size_t>(length), sum, &sumLength, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    if (!ok) return {};
    return lowerHex(sum, sizeof sum);
}

Certificate makeCertificate(EVP_PKEY* key, const std::string& address) {
    Certificate cert(X509_new(), X509_free);
    if (!cert) throw std::runtime_error("certificate creation failed");
    // Version value 2 marks an X.509 v3 certificate.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) throw std::runtime_error("random failure");
    // Clearing the top bit keeps the 16-byte serial a positive integer.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Validity starts 300 s before now and lasts 365 days.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -300);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    std::string common = address.empty() ? "vs3-server" : address;
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common.c_str()), -1, -1, 0);
    // Issuer and subject are the same name, and the key signs its own certificate.
    X509_set_issuer_name(cert.get(), name);
    if (!address.empty()) {
        std::string san = "IP:" + address;
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.c_str());
        // If the address cannot form an "IP:" subject alternative name, the extension is null and
        // the certificate goes out without it.
        if (ext) {
            X509_add_ext(cert.get(), ext, -1);
            X509_EXTENSION_free(ext);
        }
    }
    if (X509_sign(cert.get(), key, EVP_sha256()) == 0)
        throw std::runtime_error("certificate signing failed");
    return cert;
}

// Writes through a temporary file and a rename, so a crash never leaves half a file.
void writeFile(const fs::path& path, const std::function<bool(std::FILE*)>& write, bool secret) {
    fs::path temporary = path;
    temporary += ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + temporary.string());
    // Permissions are narrowed before any key bytes are written into the temporary file.
    if (secret) fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write);
    bool ok = write(file);
    // A failed close counts as a failed write, and the temporary file is removed.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        fs::remove(temporary);
        throw std::runtime_error("cannot write " + path.string());
    }
    fs::rename(temporary, path);
}

void writeCertificate(const fs::path& dir, X509* cert) {
    writeFile(
        dir / "certificate.pem", [cert](std::FILE* f) { return PEM_write_X509(f, cert) == 1; },
        false);
}

// readKey throws while readCertificate returns null; checkIdentity turns the throw into its reason
// text.
Key readKey(const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot read " + path.string());
    Key key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr), EVP_PKEY_free);
    std::fclose(file);
    if (!key) throw std::runtime_error(path.string() + " holds no private key");
    return key;
}

Certificate readCertificate(const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return Certificate(nullptr, X509_free);
    Certificate cert(PEM_read_X509(file, nullptr, nullptr, nullptr), X509_free);
    std::fclose(file);
    return cert;
}

// Only the first line is read, without its line feed, so it compares with pinOf directly; a
// missing file gives "".
std::string readPinFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

namespace {

// Key, certificate, then pin: each file is replaced whole, but the three are written one after
// another.
void writeIdentity(const fs::path& folder, EVP_PKEY* key, X509* cert) {
    writeFile(
        folder / "key.pem",
        [key](std::FILE* f) {
            return PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        },
        true);
    writeCertificate(folder, cert);
    std::string pin = pinOf(key) + "\n";
    writeFile(
        folder / "accounts.pin",
        [&pin](std::FILE* f) { return std::fwrite(pin.data(), 1, pin.size(), f) == pin.size(); },
        false);
}

}  // namespace

void createIdentity(const std::string& dir, const std::string& address) {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    if (!key) throw std::runtime_error("key generation failed");
    Certificate cert = makeCertificate(key.get(), address);
    writeIdentity(dir, key.get(), cert.get());
}

void copyIdentity(const std::string& from, const std::string& dir) {
    // Checking first means an identity that is broken, mismatched or expired is never copied.
    const std::string problem = checkIdentity(from);
    if (!problem.empty()) throw std::runtime_error(from + ": " + problem);
    Key key = readKey(fs::path(from) / "key.pem");
    Certificate cert = readCertificate(fs::path(from) / "certificate.pem");
    writeIdentity(dir, key.get(), cert.get());
}

void renewCertificate(const std::string& dir) {
    fs::path folder(dir);
    Key key = readKey(folder / "key.pem");
    std::string pin = readPinFile(folder / "accounts.pin");
    // A key that no longer matches the pin is refused rather than given a new certificate.
    if (pin != pinOf(key.get()))
        throw std::runtime_error("accounts.pin does not match key.pem in " + dir);
    std::string address;
    // A common name other than "vs3-server" was an address, so it is reused and its subject
    // alternative name made again. Names longer than the 64-byte buffer come back cut short.
    if (Certificate old = readCertificate(folder / "certificate.pem")) {
        char common[64] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(old.get()), NID_commonName, common,
                                  sizeof common);
        if (std::string(common) != "vs3-server") address = common;
    }
    Certificate cert = makeCertificate(key.get(), address);
    writeCertificate(folder, cert.get());
}

// Checks run in order: key readable, certificate readable, certificate fits key, pin fits key,
// then the validity window; the first failure is the answer.
std::string checkIdentity(const std::string& dir) {
    fs::path folder(dir);
    Key key(nullptr, EVP_PKEY_free);
    try {
        key = readKey(folder / "key.pem");
    } catch (const std::exception& e) {
        return e.what();
    }
    Certificate cert = readCertificate(folder / "certificate.pem");
    if (!cert) return "cannot read a certificate from " + (folder / "certificate.pem").string();
    if (X509_check_private_key(cert.get(), key.get()) != 1)
        return "certificate.pem does not match key.pem";
    if (readPinFile(folder / "accounts.pin") != pinOf(key.get()))
        return "accounts.pin does not match key.pem";
    if (X509_cmp_current_time(X509_get0_notBefore(cert.get())) >= 0)
        return "certificate.pem is not valid yet";
    if (X509_cmp_current_time(X509_get0_notAfter(cert.get())) <= 0)
        return "certificate.pem has expired: run vs3-server renew " + dir;
    return {};
}

long certificateDaysLeft(const std::string& dir) {
    Certificate cert = readCertificate(fs::path(dir) / "certificate.pem");
    // 1L << 30 (about a billion days) stands for "no answer" when the certificate is missing or
    // its date unreadable.
    if (!cert) return 1L << 30;
    int days = 0, seconds = 0;
    if (ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(cert.get())) != 1)
        return 1L << 30;
    return days;
}

std::string certificatePin(const std::string& certificatePath) {
    Certificate cert = readCertificate(certificatePath);
    if (!cert) return {};
    // The get0 call lends the certificate's key, so it is not freed here.
    EVP_PKEY* key = X509_get0_pubkey(cert.get());
    return key ? pinOf(key) : std::string();
}

}  // namespace vs3::host
