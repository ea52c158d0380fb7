/*
 * Makes and reads the mail codes: twelve random characters from a 32-character alphabet, the first
 * four being the selector and the last eight hashed together with the selector into a SHA-256 hex
 * digest. makeMailCode returns the display text and that digest. readMailCode rebuilds the same
 * selector and digest from what a player types, so the two match only when the same twelve
 * characters come back. Every buffer that held the plain code is wiped before returning.
 */
#include "host/accounts/email_codes.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "host/hex.hpp"

namespace vs3::host {

namespace {

constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr size_t groupSize = 4;
constexpr size_t codeSize = 12;

// Hashes "selector:secret", so a secret only matches under its own selector; returns an empty
// string when the digest call fails, which readMailCode treats as an unreadable code.
std::string digestOf(const std::string& selector, const std::string& secret) {
    std::string input = selector + ":" + secret;
    std::array<unsigned char, 32> sum{};
    unsigned int length = 0;
    bool ok = EVP_Digest(input.data(), input.size(), sum.data(), &length, EVP_sha256(), nullptr);
    OPENSSL_cleanse(input.data(), input.size());
    if (!ok) return {};
    return lowerHex(sum.data(), sum.size());
}

}  // namespace

MailCode makeMailCode() {
    std::array<uint8_t, codeSize> random{};
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
        throw std::runtime_error("code random failure");
    std::string plain;
    // The alphabet has exactly 32 characters, so the low five bits of each random byte pick one of
    // them evenly.
    for (uint8_t r : random)
        plain += alphabet[r & 31];
    OPENSSL_cleanse(random.data(), random.size());
    MailCode code;
    code.selector = plain.substr(0, groupSize);
    std::string secret = plain.substr(groupSize);
    code.digest = digestOf(code.selector, secret);
    code.text = plain.substr(0, 4) + "-" + plain.substr(4, 4) + "-" + plain.substr(8, 4);
    OPENSSL_cleanse(plain.data(), plain.size());
    OPENSSL_cleanse(secret.data(), secret.size());
    return code;
}

bool readMailCode(const std::string& typed, std::string& selector, std::string& digest) {
    if (typed.size() > 64) return false;
    std::string plain;
    for (char c : typed) {
        if (c == '-' || c == ' ' || c == '\t') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // The c == 0 test is needed because strchr finds the terminator for a zero byte; a
        // thirteenth code character also fails. For example, "abcd efgh-jkmn" becomes
        // "ABCDEFGHJKMN", selector "ABCD".
        if (std::strchr(alphabet, c) == nullptr || c == 0 || plain.size() == codeSize) {
            OPENSSL_cleanse(plain.data(), plain.size());
            return false;
        }
        plain += c;
    }
    bool ok = plain.size() == codeSize;
    if (ok) {
        std::string secret = plain.substr(groupSize);
        std::string sum = digestOf(plain.substr(0, groupSize), secret);
        OPENSSL_cleanse(secret.data(), secret.size());
        ok = !sum.empty();
        if (ok) {
            selector = plain.substr(0, groupSize);
            digest = sum;
        }
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    return ok;
}

}  // namespace vs3::host
