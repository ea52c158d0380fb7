#pragma once

#include <cstdint>
#include <string>

namespace vs3::host {

// Argon2id cost. The defaults are the OWASP minimum: 19 MiB, 2 passes, 1 lane.
struct HashCost {
    uint32_t memoryKib = 19 * 1024;
    uint32_t passes = 2;
    uint32_t lanes = 1;
};

// The encoded Argon2id string (parameters, random 16-byte salt and hash) for storage.
// Throws std::runtime_error "password hashing failed" when hashing or the salt fails.
std::string hashPassword(const std::string& password, const HashCost& cost);
// True when password matches the encoded string; false for a malformed string.
bool verifyPassword(const std::string& encoded, const std::string& password);
// Spends the same time as a real check, for unknown accounts, so timing tells nothing.
void burnPasswordCheck(const std::string& password, const HashCost& cost);

}  // namespace vs3::host
