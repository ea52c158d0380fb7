#include "server/tickets.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <set>
#include <stdexcept>

namespace vs3::accounts {

namespace {

uint64_t readU64(const uint8_t* bytes) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | bytes[i];
    return value;
}

}  // namespace

Tickets::Tickets(std::function<double()> clock) : clock(std::move(clock)) {}

Tickets::~Tickets() {
    for (auto& [ticket, entry] : entries)
        OPENSSL_cleanse(entry.key.data(), entry.key.size());
}

Tickets::Entries::iterator Tickets::remove(Entries::iterator it) {
    OPENSSL_cleanse(it->second.key.data(), it->second.key.size());
    return entries.erase(it);
}

void Tickets::sweep(double now) {
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.expires <= now ? remove(it) : std::next(it);
    // A delegated seat never outlives the player seat it belongs to.
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.kind != 1) {
            ++it;
            continue;
        }
        auto parent = entries.find(it->second.parent);
        bool orphan = parent == entries.end() || !parent->second.claimed;
        it = orphan ? remove(it) : std::next(it);
    }
}

SeatGrant Tickets::grantOf(const Entry& entry) {
    SeatGrant grant = entry;
    grant.valid = true;
    return grant;
}

bool Tickets::acceptEpoch(int64_t accountId, int64_t epoch) {
    auto known = epochs.find(accountId);
    if (known == epochs.end()) {
        if (epochs.size() >= maxAccounts) return false;
        epochs.emplace(accountId, epoch);
        return true;
    }
    return known->second == epoch;
}

bool Tickets::delegationAllowed(const Entry& parent, int64_t accountId, int64_t epoch,
                                bool ranked) const {
    if (!parent.claimed || parent.kind != 0 || parent.accountId != accountId ||
        parent.epoch != epoch || parent.ranked != ranked)
        return false;
    size_t children = 0;
    for (const auto& [ticket, entry] : entries)
        if (entry.kind == 1 && entry.parent == parent.ticket) ++children;
    return children < maxDelegated;
}

// A new login replaces an unused ticket; a claimed one means the player is in a match.
bool Tickets::replaceUnused(int64_t accountId, bool ranked) {
    for (const auto& [ticket, entry] : entries)
        if (entry.accountId == accountId && entry.kind == 0 && entry.ranked == ranked &&
            entry.claimed)
            return false;
    for (auto it = entries.begin(); it != entries.end();) {
        const Entry& entry = it->second;
        bool unused = entry.accountId == accountId && entry.kind == 0 && entry.ranked == ranked &&
                      !entry.claimed;
        it = unused ? remove(it) : std::next(it);
    }
    return true;
}

uint64_t Tickets::freshTicket() const {
    for (;;) {
        uint8_t bytes[8];
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("ticket random failure");
        uint64_t ticket = readU64(bytes);
        OPENSSL_cleanse(bytes, sizeof bytes);
        if (ticket != 0 && !entries.contains(ticket)) return ticket;
    }
}

std::optional<SeatGrant> Tickets::issue(int64_t accountId, int64_t epoch, uint32_t kind,
                                        uint64_t parent, const std::string& name, bool ranked) {
    std::lock_guard guard(lock);
    double now = clock();
    sweep(now);
    if (accountId <= 0 || epoch < 0 || kind > 1 || entries.size() >= maxEntries) return {};
    if (!acceptEpoch(accountId, epoch)) return {};

    Entry entry;
    if (kind == 1) {
        auto owner = entries.find(parent);
        if (owner == entries.end() || !delegationAllowed(owner->second, accountId, epoch, ranked))
            return {};
    } else {
        if (parent != 0 || !replaceUnused(accountId, ranked)) return {};
        entry.name = name;
    }
    entry.ticket = freshTicket();
    entry.parent = parent;
    entry.accountId = accountId;
    entry.epoch = epoch;
    entry.ranked = ranked;
    entry.kind = kind;
    if (RAND_bytes(entry.key.data(), static_cast<int>(entry.key.size())) != 1) {
        OPENSSL_cleanse(entry.key.data(), entry.key.size());
        throw std::runtime_error("ticket secret failure");
    }
    entry.expires = now + unclaimedLifetime;
    SeatGrant grant = grantOf(entry);
    entries.emplace(entry.ticket, entry);
    OPENSSL_cleanse(entry.key.data(), entry.key.size());
    return grant;
}

std::optional<SeatGrant> Tickets::pending(uint64_t ticket) {
    std::lock_guard guard(lock);
    sweep(clock());
    auto it = entries.find(ticket);
    if (it == entries.end() || it->second.claimed) return {};
    return grantOf(it->second);
}

bool Tickets::claim(uint64_t ticket, uint32_t ip, uint16_t port) {
    std::lock_guard guard(lock);
    double now = clock();
    sweep(now);
    auto it = entries.find(ticket);
    if (it == entries.end() || it->second.claimed || port == 0) return false;
    it->second.claimed = true;
    it->second.claimAddress = {ip, port};
    it->second.expires = now + claimedLifetime;
    return true;
}

bool Tickets::active(uint64_t ticket) {
    std::lock_guard guard(lock);
    sweep(clock());
    auto it = entries.find(ticket);
    return it != entries.end() && it->second.claimed;
}

std::optional<SeatGrant> Tickets::authorize(uint64_t ticket, const net::Key& key) {
    std::lock_guard guard(lock);
    sweep(clock());
    auto it = entries.find(ticket);
    if (it == entries.end() || !it->second.claimed) return {};
    if (CRYPTO_memcmp(it->second.key.data(), key.data(), key.size()) != 0) return {};
    return grantOf(it->second);
}

bool Tickets::admitRanked(const std::vector<RankedAdmission>& admissions,
                          const std::function<void()>& function) {
    if (admissions.empty() || admissions.size() > 8 || !function) return false;
    std::lock_guard guard(lock);
    sweep(clock());
    std::set<uint64_t> tickets;
    std::set<int64_t> accounts;
    for (const RankedAdmission& admission : admissions) {
        auto it = entries.find(admission.ticket);
        if (it == entries.end()) return false;
        const Entry& entry = it->second;
        if (!entry.claimed || !entry.ranked || entry.kind != 0 ||
            entry.accountId != admission.accountId)
            return false;
        if (!tickets.insert(admission.ticket).second) return false;
        if (!accounts.insert(admission.accountId).second) return false;
    }
    function();
    return true;
}

void Tickets::release(uint64_t ticket) {
    std::lock_guard guard(lock);
    for (auto it = entries.begin(); it != entries.end();) {
        bool gone = it->first == ticket || (it->second.kind == 1 && it->second.parent == ticket);
        it = gone ? remove(it) : std::next(it);
    }
}

void Tickets::releaseRanked() {
    std::lock_guard guard(lock);
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.ranked ? remove(it) : std::next(it);
    sweep(clock());
}

void Tickets::revokeAccount(int64_t accountId, int64_t epoch) {
    std::lock_guard guard(lock);
    auto known = epochs.find(accountId);
    if (known != epochs.end()) {
        known->second = std::max(known->second, epoch);
    } else if (epochs.size() < maxAccounts) {
        epochs.emplace(accountId, epoch);
    }
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.accountId == accountId ? remove(it) : std::next(it);
}

size_t Tickets::size() {
    std::lock_guard guard(lock);
    return entries.size();
}

}  // namespace vs3::accounts
