/*
 * Stores, reads and removes one password per target string in the Secret Service through
 * libsecret's blocking password calls. All three calls share one schema whose single string
 * attribute, "target", selects the item. Each public call builds a Watchdog before calling
 * libsecret and passes it the Watchdog's cancellable, so a call still blocked when the timeout
 * ends is cancelled and comes back as an error. The Watchdog lives to the end of the function, so
 * its thread is joined only after the libsecret call has returned.
 */
#include "platform/keyring.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace vs3::platform {

namespace {

const SecretSchema* loginSchema() {
    // Built once, on first use, by a thread-safe static initialiser, and returned by address, so
    // every call passes the same schema; the value-initialised attributes after the first stay
    // zeroed and end the attribute list.
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "VamorSkarvens.Login";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0].name = "target";
        made.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return made;
    }();
    return &schema;
}

// Cancels the D-Bus call it guards when the timeout passes first. libsecret's blocking calls
// honour the cancellable, including bus start-up and unlock prompts.
class Watchdog {
  public:
    // A helper thread waits on the condition variable for up to timeout and cancels only if done
    // is still false then; the predicate covers spurious wake-ups and the destructor setting done
    // before the thread starts waiting.
    explicit Watchdog(std::chrono::milliseconds timeout) : cancellable(g_cancellable_new()) {
        thread = std::thread([this, timeout] {
            std::unique_lock lock(mutex);
            if (!finished.wait_for(lock, timeout, [this] { return done; }))
                g_cancellable_cancel(cancellable);
        });
    }
    // Sets done under the lock before notifying, so the helper cannot miss the wake-up, and joins
    // it before dropping the cancellable, so the thread never touches a released object.
    ~Watchdog() {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_all();
        thread.join();
        g_object_unref(cancellable);
    }
    GCancellable* get() const { return cancellable; }

  private:
    GCancellable* cancellable;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};

// Consumes the error: it is freed when set, so callers must not read it afterwards.
bool succeeded(GError* error) {
    if (error == nullptr) return true;
    g_error_free(error);
    return false;
}

}  // namespace

KeyringStatus keyringLoad(const std::string& target, std::string& secret,
                          std::chrono::milliseconds timeout) {
    Watchdog watchdog(timeout);
    GError* error = nullptr;
    // Non-pageable memory, wiped again by secret_password_free.
    gchar* stored = secret_password_lookup_nonpageable_sync(loginSchema(), watchdog.get(), &error,
                                                            "target", target.c_str(), nullptr);
    // A timeout, a missing service or a refused unlock all arrive here as an error.
    if (!succeeded(error)) {
        if (stored != nullptr) secret_password_free(stored);
        return KeyringStatus::failed;
    }
    // No error and no value means no item matched the target.
    if (stored == nullptr) return KeyringStatus::missing;
    secret.assign(stored);
    secret_password_free(stored);
    return KeyringStatus::found;
}

bool keyringSave(const std::string& target, const std::string& label, const std::string& secret,
                 std::chrono::milliseconds timeout) {
    // The secret goes to libsecret as a C string, so an embedded zero would cut it short; such a
    // secret is refused before any D-Bus call.
    if (std::memchr(secret.data(), 0, secret.size()) != nullptr) return false;
    Watchdog watchdog(timeout);
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(loginSchema(), SECRET_COLLECTION_DEFAULT,
                                                 label.c_str(), secret.c_str(), watchdog.get(),
                                                 &error, "target", target.c_str(), nullptr);
    // Both must hold: no error reported and libsecret saying the item was stored.
    return succeeded(error) && stored;
}

KeyringStatus keyringForget(const std::string& target, std::chrono::milliseconds timeout) {
    Watchdog watchdog(timeout);
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(loginSchema(), watchdog.get(), &error, "target",
                                                  target.c_str(), nullptr);
    if (!succeeded(error)) return KeyringStatus::failed;
    // removed is true when at least one matching item was deleted.
    return removed ? KeyringStatus::found : KeyringStatus::missing;
}

}  // namespace vs3::platform
