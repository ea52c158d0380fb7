#pragma once

#include <chrono>
#include <string>

// The desktop credential store: one secret per target name in the Secret Service (the login
// keyring), reached through libsecret. Every call gives up after `timeout`, so a missing,
// stalled or prompting service cannot hang the caller.
namespace vs3::platform {

enum class KeyringStatus { found, missing, failed };

// Reads the secret stored for target into secret (only when found). The caller wipes it.
KeyringStatus keyringLoad(const std::string& target, std::string& secret,
                          std::chrono::milliseconds timeout);
// Stores (or replaces) the secret for target under a readable label. A secret with a zero byte
// cannot be stored and fails.
bool keyringSave(const std::string& target, const std::string& label, const std::string& secret,
                 std::chrono::milliseconds timeout);
// Removes the secret for target; found when one was removed, missing when there was none.
KeyringStatus keyringForget(const std::string& target, std::chrono::milliseconds timeout);

}  // namespace vs3::platform
