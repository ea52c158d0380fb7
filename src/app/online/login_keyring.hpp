#pragma once

#include <functional>
#include <future>
#include <string>

#include "accounts/flow.hpp"

namespace vs3 {

// The desktop keyring call; tests replace it.
using KeyringCall = std::function<accounts::RememberedLogin(
    const std::string& action, const std::string& endpoint, const std::string& pin,
    const std::string& user, const std::string& secret)>;

// The account form's keyring: one operation at a time on a background thread, what it was
// started for, and the login a sign-in holds until the server accepts it and it may be saved.
// Main thread only; the owner applies each result.
class LoginKeyring {
  public:
    explicit LoginKeyring(KeyringCall call) : call_(std::move(call)) {}
    // Waits for a running operation; the held secret is wiped.
    ~LoginKeyring();
    LoginKeyring(const LoginKeyring&) = delete;
    LoginKeyring& operator=(const LoginKeyring&) = delete;

    // "load", "save" or "forget" for the address field's server and its pin; editCount is the
    // form's at the start. False while another operation runs.
    bool start(const std::string& action, const std::string& endpoint, const std::string& pin,
               int editCount, const std::string& user, const std::string& secret);
    bool running() const { return task_.valid(); }
    // Blocks until a running operation ends (its result is still to be taken).
    void wait() const;
    // The finished operation's login, a failed one read as "not found"; false while none has
    // finished. The caller wipes the secret.
    bool take(accounts::RememberedLogin& login);
    // What the last operation was started for.
    const std::string& action() const { return action_; }
    const std::string& endpoint() const { return endpoint_; }
    int editCount() const { return editCount_; }

    // The login to save once the server accepts it; dropHeld wipes its secret.
    void hold(const std::string& user, const std::string& secret);
    void dropHeld();
    bool holdsLogin() const { return !heldSecret_.empty(); }
    const std::string& heldUser() const { return heldUser_; }
    const std::string& heldSecret() const { return heldSecret_; }

  private:
    KeyringCall call_;
    mutable std::future<accounts::RememberedLogin> task_;
    std::string action_;
    std::string endpoint_;
    int editCount_ = 0;
    std::string heldUser_;
    std::string heldSecret_;
};

}  // namespace vs3
