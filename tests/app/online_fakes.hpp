/*
 * Test doubles for the online session. FakeWorker forwards every RequestWorker call into a
 * FakeWorkerScript shared with the test, which sets busy or refuse, queues replies and reads back
 * the requests and the cancel count. FakeKeyring hands out a KeyringCall closure that logs each
 * call under its mutex and answers from its own fields.
 */
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/online/online_session.hpp"

namespace vs3 {

// An account worker that records what it was asked and answers with scripted replies.
struct FakeWorkerScript {
    // One entry per accepted start(); hosts, ports and pins grow in step with it, so index i of
    // each vector describes the same request.
    std::vector<std::vector<std::string>> requests;
    std::vector<std::string> hosts;
    std::vector<unsigned> ports;
    std::vector<std::string> pins;
    std::deque<accounts::ClientResult> replies;
    bool busy = false;
    bool refuse = false;
    int cancels = 0;

    // The reply the next take() hands over; the worker reads as busy until then.
    void reply(std::vector<std::string> fields, std::string address = "127.0.0.1") {
        replies.push_back({0, std::move(address), std::move(fields)});
    }
};

class FakeWorker final : public RequestWorker {
  public:
    explicit FakeWorker(std::shared_ptr<FakeWorkerScript> script) : script(std::move(script)) {}
    bool start(const std::string& host, unsigned port, const std::string& pin,
               std::vector<std::string> fields) override {
        // A refused call, a busy worker or a pin that is not 64 characters records nothing, so the
        // vectors hold only requests that got through.
        if (script->refuse || script->busy || pin.size() != 64) return false;
        script->requests.push_back(std::move(fields));
        script->hosts.push_back(host);
        script->ports.push_back(port);
        script->pins.push_back(pin);
        return true;
    }
    bool busy() const override { return script->busy; }
    // take() ignores busy; replies come out in the order they were queued, and nullopt once none
    // is left.
    std::optional<accounts::ClientResult> take() override {
        if (script->replies.empty()) return std::nullopt;
        accounts::ClientResult result = std::move(script->replies.front());
        script->replies.pop_front();
        return result;
    }
    void cancel() override { ++script->cancels; }

  private:
    std::shared_ptr<FakeWorkerScript> script;
};

// A keyring that answers every call with `answer` and records the calls (from its thread).
struct FakeKeyring {
    struct Call {
        std::string action, endpoint, user, secret, pin;
    };
    std::mutex mutex;
    std::vector<Call> calls;
    bool ok = false;
    bool throws = false;
    std::string userName;
    std::string secret;

    // The closure owns a shared_ptr, keeping the keyring alive as long as the session holds the
    // call; pin is the third argument but is stored last in Call.
    static KeyringCall of(std::shared_ptr<FakeKeyring> keyring) {
        return
            [keyring](const std::string& action, const std::string& endpoint,
                      const std::string& pin, const std::string& user, const std::string& secret) {
                std::lock_guard lock(keyring->mutex);
                keyring->calls.push_back({action, endpoint, user, secret, pin});
                // The call is logged before throwing, so a failing keyring still shows up in
                // recorded().
                if (keyring->throws) throw std::runtime_error("keyring failed");
                accounts::RememberedLogin login;
                login.ok = keyring->ok;
                // Only a successful load carries a user name and secret; any other action returns
                // just the ok flag.
                if (action == "load" && keyring->ok) {
                    login.userName = keyring->userName;
                    login.secret = keyring->secret;
                }
                return login;
            };
    }
    std::vector<Call> recorded() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

inline const std::string testPin(64, 'a');

}  // namespace vs3
