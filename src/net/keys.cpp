/*
 * Supplies the key material and authentication for the protocol through OpenSSL. It decodes hex
 * join keys, draws random keys and tokens, derives session keys with HKDF, and computes
 * HMAC-SHA-256 with domain separation. seal and unseal both run computeMac over the same
 * tag-and-label prefix with the datagram after it: seal appends the first tagSize bytes of the
 * MAC, and unseal compares them in constant time and strips them only on a match. Whenever OpenSSL
 * reports a failure, any partial key or MAC output is cleansed before the failure is returned or
 * thrown.
 */
#include "net/keys.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vs3::net {

namespace {

// -1 marks a non-hex character; validKey relies on it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Largest prefix-plus-datagram a MAC hashes without a heap buffer.
constexpr size_t stackInput = 1280;

// HMAC-SHA-256 of protocolTag, 0, label, 0, data; false if OpenSSL fails.
bool computeMac(const Key& key, std::string_view label, const uint8_t* data, size_t size,
                Key& out) {
    // With the 4-byte tag and the label "ground", the prefix is 4 + 1 + 6 + 1 = 12 bytes. A
    // 1022-byte datagram body then totals 1034 bytes and stays on the stack.
    size_t prefix = protocolTag.size() + 1 + label.size() + 1;
    size_t total = prefix + size;
    std::array<uint8_t, stackInput> small;
    std::vector<uint8_t> large;
    uint8_t* input = small.data();
    // Only inputs longer than the stack buffer pay for a heap allocation.
    if (total > small.size()) {
        large.resize(total);
        input = large.data();
    }
    uint8_t* p = std::copy(protocolTag.begin(), protocolTag.end(), input);
    *p++ = 0;
    p = std::copy(label.begin(), label.end(), p);
    *p++ = 0;
    // The guard keeps a possibly null `data` out of std::copy when there is nothing to copy.
    if (size > 0) std::copy(data, data + size, p);

    unsigned length = 0;
    bool done = HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), input, total,
                     out.data(), &length) != nullptr;
    // A failed or short HMAC leaves no partial MAC behind in `out`.
    if (!done || length != out.size()) {
        OPENSSL_cleanse(out.data(), out.size());
        return false;
    }
    return true;
}

struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

}  // namespace

Key randomKey() {
    Key key;
    // RAND_bytes returns 1 only on success; any other result wipes the buffer and throws.
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        OPENSSL_cleanse(key.data(), key.size());
        throw std::runtime_error("secure random unavailable");
    }
    return key;
}

// Takes the first eight random bytes, high byte first. A zero result is mapped to 1, so the result
// is never 0.
uint64_t randomToken() {
    Key key = randomKey();
    uint64_t token = 0;
    for (size_t i = 0; i < 8; ++i)
        token = token << 8 | key[i];
    OPENSSL_cleanse(key.data(), key.size());
    return token != 0 ? token : 1;
}

bool validKey(const std::string& joinKey) {
    // 2 × 32 = 64 characters, each one a hex digit.
    if (joinKey.size() != 2 * Key{}.size()) return false;
    for (char c : joinKey)
        if (hexValue(c) < 0) return false;
    return true;
}

Key rootKey(const std::string& joinKey) {
    if (!validKey(joinKey))
        throw std::runtime_error(
            "join key must be 64 hex characters generated from 32 random bytes");
    Key key;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(hexValue(joinKey[2 * i]) << 4 | hexValue(joinKey[2 * i + 1]));
    return key;
}

Key hkdf(std::span<const uint8_t> material, std::span<const uint8_t> salt, std::string_view info) {
    // An empty span may have a null data pointer, so a static byte is passed in its place, still
    // with length 0.
    static const uint8_t none = 0;
    auto pointer = [](std::span<const uint8_t> s) { return s.empty() ? &none : s.data(); };
    Key out;
    size_t length = out.size();
    std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    // Sizes are checked before the casts to int that OpenSSL requires.
    bool fits = material.size() <= INT_MAX && salt.size() <= INT_MAX && info.size() <= INT_MAX;
    // The chain stops at the first failed step; the final length check confirms the derivation
    // filled all 32 bytes.
    bool done =
        fits && context && EVP_PKEY_derive_init(context.get()) > 0 &&
        EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) > 0 &&
        EVP_PKEY_CTX_set1_hkdf_salt(context.get(), pointer(salt), static_cast<int>(salt.size())) >
            0 &&
        EVP_PKEY_CTX_set1_hkdf_key(context.get(), pointer(material),
                                   static_cast<int>(material.size())) > 0 &&
        EVP_PKEY_CTX_add1_hkdf_info(context.get(), reinterpret_cast<const uint8_t*>(info.data()),
                                    static_cast<int>(info.size())) > 0 &&
        EVP_PKEY_derive(context.get(), out.data(), &length) > 0 && length == out.size();
    if (!done) {
        OPENSSL_cleanse(out.data(), out.size());
        throw std::runtime_error("HKDF failure");
    }
    return out;
}

Key sessionKey(const Key& root, const bytes& salt) {
    return hkdf(root, salt, sessionLabel);
}

Key mac(const Key& key, std::string_view label, const bytes& data) {
    Key out;
    if (!computeMac(key, label, data.data(), data.size(), out))
        throw std::runtime_error("HMAC failure");
    return out;
}

// The full 32-byte MAC is cut to 16 bytes and appended after a copy of the datagram.
bytes seal(const bytes& datagram, const Key& key, std::string_view label) {
    Key full = mac(key, label, datagram);
    bytes out;
    out.reserve(datagram.size() + tagSize);
    out.assign(datagram.begin(), datagram.end());
    out.insert(out.end(), full.begin(), full.begin() + tagSize);
    return out;
}

bool unseal(bytes& datagram, const Key& key, std::string_view label) {
    // Sizes outside 38 to 1038 bytes are refused before any MAC work is done.
    if (datagram.size() < minSealed || datagram.size() > maxSealed) return false;
    size_t body = datagram.size() - tagSize;
    Key expected;
    if (!computeMac(key, label, datagram.data(), body, expected)) return false;
    // CRYPTO_memcmp takes the same time wherever the bytes differ. Resizing only on a match leaves
    // a rejected datagram untouched.
    bool match = CRYPTO_memcmp(expected.data(), datagram.data() + body, tagSize) == 0;
    if (match) datagram.resize(body);
    return match;
}

bool sameSecret(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() != b.size()) return false;
    // Two empty spans are equal without passing possibly null pointers to CRYPTO_memcmp.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void wipe(std::span<uint8_t> secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
}

void wipe(std::string& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
}

}  // namespace vs3::net
