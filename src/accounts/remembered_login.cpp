/*
 * Keeps a saved login, a user name and a secret, in the platform keyring under a target built from
 * the server address and a 64-character pin. accountKeyring checks the address and pin length,
 * builds the target and hands off to load, save or forget. The keyring blob holds the user name, a
 * line feed, then the secret. RememberedLogin's copy and move members and destructor wipe a secret
 * before it is overwritten or released, and load and save wipe their temporary blob.
 */
#include <openssl/crypto.h>

#include <chrono>

#include "accounts/flow.hpp"
#include "accounts/transport.hpp"
#include "platform/keyring.hpp"

namespace vs3::accounts {

namespace {

// Under the form's promise that the keyring answers within 5 s.
constexpr std::chrono::milliseconds keyringTimeout{4000};
// 24 bytes of user name, 1 line feed and 256 of secret.
constexpr size_t longestBlob = 281;
constexpr size_t longestUser = 24;
constexpr size_t longestSecret = 256;
constexpr size_t longestAddress = 253;

// Copies the secret out of `from`, then wipes what is left behind there.
void takeSecret(std::string& to, std::string& from) {
    // Wipes the destination's old secret before it is overwritten, then the source copy once it
    // has been taken.
    wipe(to);
    to = from;
    wipe(from);
}

RememberedLogin load(const std::string& target) {
    RememberedLogin login;
    std::string blob;
    if (platform::keyringLoad(target, blob, keyringTimeout) == platform::KeyringStatus::found) {
        size_t split = blob.find('\n');
        // The user name is 1 to 24 bytes before the first line feed, and everything after it is
        // the secret. A blob without a line feed or with an empty name leaves ok false.
        if (!blob.empty() && blob.size() <= longestBlob && split != std::string::npos &&
            split >= 1 && split <= longestUser && blob.size() - split - 1 <= longestSecret) {
            login.ok = true;
            login.userName = blob.substr(0, split);
            // With 256 bytes reserved, appending at most 256 cannot reallocate, so no unwiped copy
            // of the secret is left behind in a freed buffer.
            login.secret.reserve(longestSecret);
            login.secret.append(blob, split + 1);
        }
    }
    wipe(blob);
    return login;
}

bool save(const std::string& target, const std::string& address, const std::string& userName,
          const std::string& secret) {
    // The user name may not hold a line feed because load splits at the first one; the secret may,
    // since load takes everything after it.
    if (userName.empty() || userName.size() > longestUser ||
        userName.find('\n') != std::string::npos || secret.size() > longestSecret)
        return false;
    std::string blob;
    blob.reserve(longestBlob);
    blob.append(userName).append(1, '\n').append(secret);
    bool saved =
        platform::keyringSave(target, "Vamor Skarvens login for " + address, blob, keyringTimeout);
    wipe(blob);
    return saved;
}

}  // namespace

// The secret goes through takeSecret, so the moved-from object's copy is wiped.
RememberedLogin::RememberedLogin(RememberedLogin&& other) noexcept
    : ok(other.ok), userName(std::move(other.userName)) {
    takeSecret(secret, other.secret);
}

// The old secret is wiped before the copy replaces it; other keeps its own.
RememberedLogin& RememberedLogin::operator=(const RememberedLogin& other) {
    if (this != &other) {
        ok = other.ok;
        userName = other.userName;
        wipe(secret);
        secret = other.secret;
    }
    return *this;
}

RememberedLogin& RememberedLogin::operator=(RememberedLogin&& other) noexcept {
    if (this != &other) {
        ok = other.ok;
        userName = std::move(other.userName);
        takeSecret(secret, other.secret);
    }
    return *this;
}

RememberedLogin::~RememberedLogin() {
    wipe(secret);
}

RememberedLogin accountKeyring(const std::string& action, const std::string& address,
                               const std::string& pin, const std::string& userName,
                               const std::string& secret) {
    RememberedLogin result;
    // Only the pin's length is checked here. A bad address or pin, or an action other than the
    // three below, returns ok false.
    if (address.empty() || address.size() > longestAddress || pin.size() != 64) return result;
    std::string target = "VamorSkarvens:" + address + ":" + pin;
    if (action == "load") return load(target);
    if (action == "save") {
        result.ok = save(target, address, userName, secret);
    } else if (action == "forget") {
        // Any keyring status other than failed counts as forgotten.
        result.ok =
            platform::keyringForget(target, keyringTimeout) != platform::KeyringStatus::failed;
    }
    return result;
}

}  // namespace vs3::accounts
