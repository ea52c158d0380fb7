#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "net/codec.hpp"

namespace vs3::net {

// Root keys, session keys and MACs are all 32 bytes.
using Key = std::array<uint8_t, 32>;

// Mixed into every MAC and into the session key derivation; both ends must agree.
inline constexpr std::string_view protocolTag = "VSKR";
// HKDF info for session keys: the tag, a space and a seven-letter word.
inline constexpr std::string_view sessionLabel = "VSKR channel";
// MAC labels: the server's proof in a Challenge, the client's proof in an Auth, and the seals
// of datagrams travelling client to server and server to client. None is a prefix of another.
inline constexpr std::string_view challengeLabel = "clearance";
inline constexpr std::string_view authLabel = "hail";
inline constexpr std::string_view clientLabel = "flight";
inline constexpr std::string_view serverLabel = "ground";

// Bytes a seal appends to a datagram.
inline constexpr size_t tagSize = 16;
inline constexpr size_t minSealed = headerSize + tagSize;
inline constexpr size_t maxSealed = maxDatagram + tagSize;

// 32 bytes from the cryptographic generator; throws "secure random unavailable".
Key randomKey();
// A random u64 that is never 0 (session ids, client nonces).
uint64_t randomToken();

// A join key is exactly 64 hex digits, either case, encoding 32 bytes high nibble first.
bool validKey(const std::string& joinKey);
// Decodes a join key; throws if validKey() would refuse it.
Key rootKey(const std::string& joinKey);

// HKDF-SHA-256 (extract and expand) of 32 output bytes.
Key hkdf(std::span<const uint8_t> material, std::span<const uint8_t> salt, std::string_view info);
// The per-connection key: hkdf(root, challenge bytes, sessionLabel). Throws "HKDF failure".
Key sessionKey(const Key& root, const bytes& salt);

// HMAC-SHA-256 over protocolTag, 0, label, 0, data. Throws "HMAC failure".
Key mac(const Key& key, std::string_view label, const bytes& data);
// The datagram followed by the first 16 bytes of its MAC.
bytes seal(const bytes& datagram, const Key& key, std::string_view label);
// Checks and strips the tag of a sealed datagram of 38 to 1038 bytes. On any mismatch the
// datagram stays as it was and the result is false. Never throws.
bool unseal(bytes& datagram, const Key& key, std::string_view label);

// Constant-time equality of two secrets or MACs; false when the lengths differ.
bool sameSecret(std::span<const uint8_t> a, std::span<const uint8_t> b);
// Overwrite secrets in a way the compiler cannot drop.
void wipe(std::span<uint8_t> secret);
void wipe(std::string& secret);
inline void wipe(Key& key) {
    wipe(std::span<uint8_t>(key));
}
inline void wipe(bytes& secret) {
    wipe(std::span<uint8_t>(secret));
}

}  // namespace vs3::net
