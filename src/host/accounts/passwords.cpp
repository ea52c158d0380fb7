/*
 * Hashes and checks passwords with Argon2id through the argon2 library, taking salt bytes from
 * OpenSSL's RAND_bytes. hashPassword produces a self-describing encoded string. verifyPassword
 * re-derives the hash using the parameters stored in that string. burnPasswordCheck runs a hash of
 * the same cost and throws the result away.
 */
#include "host/accounts/passwords.hpp"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace vs3::host {

namespace {

constexpr size_t saltBytes = 16;
constexpr size_t hashBytes = 32;

}  // namespace

std::string hashPassword(const std::string& password, const HashCost& cost) {
    std::array<uint8_t, saltBytes> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("password hashing failed");
    // argon2_encodedlen sizes the buffer for exactly these parameters, so the library can write
    // the whole string and its terminator.
    size_t length =
        argon2_encodedlen(cost.passes, cost.memoryKib, cost.lanes, saltBytes, hashBytes, Argon2_id);
    std::vector<char> encoded(length);
    int status = argon2id_hash_encoded(cost.passes, cost.memoryKib, cost.lanes, password.data(),
                                       password.size(), salt.data(), salt.size(), hashBytes,
                                       encoded.data(), encoded.size());
    // The salt is wiped before the status is checked, so it is cleared on the failure path too.
    OPENSSL_cleanse(salt.data(), salt.size());
    if (status != ARGON2_OK) throw std::runtime_error("password hashing failed");
    return std::string(encoded.data());
}

bool verifyPassword(const std::string& encoded, const std::string& password) {
    // Only strings starting with $argon2id$ reach the library; any other stored form counts as a
    // mismatch.
    if (encoded.rfind("$argon2id$", 0) != 0) return false;
    return argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
}

void burnPasswordCheck(const std::string& password, const HashCost& cost) {
    std::array<uint8_t, saltBytes> salt{};
    std::array<uint8_t, hashBytes> hash{};
    // Both the status and the hash are ignored here; only the time spent matters.
    argon2id_hash_raw(cost.passes, cost.memoryKib, cost.lanes, password.data(), password.size(),
                      salt.data(), salt.size(), hash.data(), hash.size());
    OPENSSL_cleanse(hash.data(), hash.size());
}

}  // namespace vs3::host
