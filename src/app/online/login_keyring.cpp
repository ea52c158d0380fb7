/*
 * Runs one keyring call at a time on an async thread and keeps the login a sign-in holds. start
 * launches the call and take collects its result without blocking. The future stays valid until
 * take reads it, so start refuses a second operation until then.
 */
#include "app/online/login_keyring.hpp"

#include <chrono>
#include <memory>

#include "accounts/transport.hpp"

namespace vs3 {

LoginKeyring::~LoginKeyring() {
    // Waiting first lets a running call finish before the held secret is wiped.
    wait();
    accounts::wipe(heldSecret_);
}

bool LoginKeyring::start(const std::string& action, const std::string& endpoint,
                         const std::string& pin, int editCount, const std::string& user,
                         const std::string& secret) {
    if (task_.valid()) return false;
    action_ = action;
    endpoint_ = endpoint;
    editCount_ = editCount;
    // One copy of the secret, shared with the thread and wiped when both are done with it.
    std::shared_ptr<std::string> kept(new std::string(secret), [](std::string* text) {
        accounts::wipe(*text);
        delete text;
    });
    task_ = std::async(std::launch::async, [call = call_, action, endpoint, pin, user, kept] {
        return call(action, endpoint, pin, user, *kept);
    });
    return true;
}

void LoginKeyring::wait() const {
    if (task_.valid()) task_.wait();
}

bool LoginKeyring::take(accounts::RememberedLogin& login) {
    // wait_for with zero seconds only polls, so take never blocks the frame.
    if (!task_.valid() || task_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    try {
        // get() leaves the future invalid, which frees start for the next operation.
        login = task_.get();
    } catch (...) {
        login = {};  // a failed operation reads as "not found"
    }
    return true;
}

void LoginKeyring::hold(const std::string& user, const std::string& secret) {
    heldSecret_ = secret;
    heldUser_ = user;
}

void LoginKeyring::dropHeld() {
    accounts::wipe(heldSecret_);
}

}  // namespace vs3
