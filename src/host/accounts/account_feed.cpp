#include "host/accounts/account_feed.hpp"

#include <chrono>
#include <ctime>

#include "host/accounts/moderation.hpp"
#include "host/log.hpp"
#include "host/rooms/ticket_book.hpp"
#include "host/storage/storage.hpp"

namespace vs3::host {

namespace {

int64_t wallNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

std::string why(Storage& storage, const AccountChange& change, int64_t now) {
    if (change.kind == "rename") return "renamed to " + change.name;
    if (change.kind == "delete") return "account deleted";
    if (change.kind == "password") return "password changed";
    std::optional<Ban> ban = storage.banOf(change.account, now);
    return "banned" + (ban ? " (" + printable(ban->reason) + ")" : std::string());
}

}  // namespace

AccountFeed::AccountFeed(Storage& storage, TicketBook& tickets, Log& log)
    : storage_(storage), tickets_(tickets), log_(log) {
    try {
        for (const AccountChange& change : storage_.changesSince(wallNow() - window))
            seen_[change.id] = change.happened;
    } catch (const StorageUnavailable&) {
        // Nothing to sign out yet: no ticket exists before the host has started.
    }
    thread_ = std::thread([this] { loop(); });
}

AccountFeed::~AccountFeed() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::string AccountFeed::look() {
    std::lock_guard lock(looking_);
    const int64_t now = wallNow();
    std::string said;
    for (const AccountChange& change : storage_.changesSince(now - window)) {
        if (!seen_.emplace(change.id, change.happened).second) continue;
        // Every change raised the account's epoch; this host's tickets follow it even when
        // nobody is signed out (a lifted ban), or new logins here would be refused.
        const size_t ended =
            tickets_.revokeAccount(change.account, change.epoch, farewellFor(change.kind));
        if (ended == 0) continue;
        const std::string name =
            change.kind == "delete" ? "account " + std::to_string(change.account) : change.name;
        const std::string reason = why(storage_, change, now);
        log_.event("signed_out", name + " signed out of this host's rooms: " + reason,
                   {{"user", name},
                    {"account", change.account},
                    {"why", change.kind},
                    {"tickets", ended}});
        said += "Signed " + name + " out of this host's rooms (" + reason + ").\n";
    }
    std::erase_if(seen_, [&](const auto& entry) { return entry.second < now - 2 * window; });
    return said;
}

void AccountFeed::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, std::chrono::duration<double>(interval), [this] { return stopping_; });
        if (stopping_) break;
        lock.unlock();
        try {
            look();
        } catch (const StorageUnavailable&) {
            // The storage tells of its outage itself; bans are read again once it is back.
        } catch (const std::exception& e) {
            // Once per kind of failure, not twice a second.
            if (e.what() != lastError_)
                log_.event("feed_error", std::string("reading account changes failed: ") + e.what(),
                           {{"reason", e.what()}});
            lastError_ = e.what();
        }
        lock.lock();
    }
}

}  // namespace vs3::host
