/*
 * Keeps one table of seat tickets per room and ties it to a TicketLedger shared by the tables of a
 * host, so that per-account rules hold across all of them. Each public operation takes the table's
 * lock and usually sweeps first, dropping expired, superseded and orphaned entries before it acts.
 * Ledger fields are touched only under the ledger's own lock, always taken after the table's. A
 * ticket is issued unclaimed with a short lifetime, claimed by binding a client address for a
 * longer one, then authorized by key until it is released, revoked, replaced or moved by transfer.
 */
#include "server/tickets.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace vs3::accounts {

namespace {

// Assembles the eight bytes most significant first, so the first byte ends up in the top eight
// bits; the caller must pass at least eight bytes.
uint64_t readU64(const uint8_t* bytes) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | bytes[i];
    return value;
}

}  // namespace

// A result of 0 means no table holds the ticket, which cannot collide with a real table because
// ids come from nextTable, starting at 1.
uint64_t TicketLedger::holder(uint64_t ticket) {
    std::lock_guard guard(lock);
    auto found = holders.find(ticket);
    return found == holders.end() ? 0 : found->second;
}

// Counts ledger slots, one per account and ranked flag, so an account can count at most twice.
size_t TicketLedger::players() {
    std::lock_guard guard(lock);
    return current.size();
}

bool TicketLedger::holdsPlayer(int64_t accountId, bool ranked) {
    std::lock_guard guard(lock);
    return current.contains({accountId, ranked});
}

// A null ledger gets a private one. The table takes the next id under the ledger's lock and starts
// from the ledger's current change count, so changes made before it existed never force a recheck.
Tickets::Tickets(std::function<double()> clock, std::shared_ptr<TicketLedger> ledger)
    : clock(std::move(clock)),
      ledger_(ledger ? std::move(ledger) : std::make_shared<TicketLedger>()) {
    std::lock_guard guard(ledger_->lock);
    id_ = ledger_->nextTable++;
    seenChanges = ledger_->changes.load();
}

// Calls forget directly under one ledger lock instead of remove, which would lock the ledger again
// for each entry and deadlock on the non-recursive mutex.
Tickets::~Tickets() {
    std::lock_guard guard(ledger_->lock);
    for (auto& [ticket, entry] : entries) {
        forget(entry);
        OPENSSL_cleanse(entry.key.data(), entry.key.size());
    }
}

// With the ledger's lock held: the ledger no longer counts this entry.
void Tickets::forget(const Entry& entry) {
    auto holder = ledger_->holders.find(entry.ticket);
    // The holder record goes only if it still names this table, so a record now owned by another
    // table stays.
    if (holder != ledger_->holders.end() && holder->second == id_) ledger_->holders.erase(holder);
    // Only player tickets (kind 0) have a slot in the ledger's current map.
    if (entry.kind != 0) return;
    auto player = ledger_->current.find({entry.accountId, entry.ranked});
    // The slot is cleared only while it still points at this ticket, so a newer login's ticket in
    // that slot survives.
    if (player != ledger_->current.end() && player->second.ticket == entry.ticket)
        ledger_->current.erase(player);
}

// Returns the iterator after the erased one, so callers can remove entries while walking the map.
Tickets::Entries::iterator Tickets::remove(Entries::iterator it) {
    {
        std::lock_guard guard(ledger_->lock);
        forget(it->second);
    }
    OPENSSL_cleanse(it->second.key.data(), it->second.key.size());
    return entries.erase(it);
}

// With the ledger's lock held: a player ticket that is no longer its account's one (a login
// elsewhere replaced it, or the account was revoked) has ended.
bool Tickets::superseded(const Entry& entry) const {
    auto player = ledger_->current.find({entry.accountId, entry.ranked});
    return player == ledger_->current.end() || player->second.ticket != entry.ticket;
}

// Three passes in this order: expiry, tickets ended by other tables, then delegated tickets whose
// parent is gone, so children of parents dropped by the first two passes go in the same sweep.
void Tickets::sweep(double now) {
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.expires <= now ? remove(it) : std::next(it);
    // A cheap unlocked test of the atomic; the count is read again under the lock, so a change
    // landing in between is at worst caught on the next sweep.
    if (ledger_->changes.load() != seenChanges) {
        std::vector<uint64_t> ended;
        {
            std::lock_guard guard(ledger_->lock);
            seenChanges = ledger_->changes.load();
            for (const auto& [ticket, entry] : entries)
                if (entry.kind == 0 && superseded(entry)) ended.push_back(ticket);
        }
        for (uint64_t ticket : ended)
            remove(entries.find(ticket));
    }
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
    // Slices the entry down to its SeatGrant part; the expiry, claim flag and address stay behind.
    SeatGrant grant = entry;
    grant.valid = true;
    return grant;
}

// With the ledger's lock held.
bool Tickets::acceptEpoch(int64_t accountId, int64_t epoch) {
    // An account's first sighting records its epoch, while fewer than maxAccounts are known; after
    // that only the exact recorded epoch passes, so with 3 recorded, requests with 2 or 4 are
    // refused until revokeAccount raises it.
    auto known = ledger_->epochs.find(accountId);
    if (known == ledger_->epochs.end()) {
        if (ledger_->epochs.size() >= TicketLedger::maxAccounts) return false;
        ledger_->epochs.emplace(accountId, epoch);
        return true;
    }
    return known->second == epoch;
}

bool Tickets::delegationAllowed(const Entry& parent, int64_t accountId, int64_t epoch,
                                bool ranked) const {
    // The parent must be a claimed player ticket with the same account, epoch and ranked flag;
    // children are counted by a linear scan and capped at maxDelegated, so the eighth is refused.
    if (!parent.claimed || parent.kind != 0 || parent.accountId != accountId ||
        parent.epoch != epoch || parent.ranked != ranked)
        return false;
    size_t children = 0;
    for (const auto& [ticket, entry] : entries)
        if (entry.kind == 1 && entry.parent == parent.ticket) ++children;
    return children < maxDelegated;
}

// With the ledger's lock held, a ticket number in use by no table.
uint64_t Tickets::freshTicket() const {
    // Draws until the number is non-zero and unused both here and in every table of the ledger; 0
    // is excluded because holder() uses it for none.
    for (;;) {
        uint8_t bytes[8];
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("ticket random failure");
        uint64_t ticket = readU64(bytes);
        OPENSSL_cleanse(bytes, sizeof bytes);
        if (ticket != 0 && !entries.contains(ticket) && !ledger_->holders.contains(ticket))
            return ticket;
    }
}

std::optional<SeatGrant> Tickets::issue(int64_t accountId, int64_t epoch, uint32_t kind,
                                        uint64_t parent, const std::string& name, bool ranked) {
    std::lock_guard guard(lock);
    double now = clock();
    // Sweeping before the maxEntries check lets expired entries free room for this one.
    sweep(now);
    // accountId must be positive, epoch non-negative and kind 0 (player) or 1 (delegated); any
    // other value is refused.
    if (accountId <= 0 || epoch < 0 || kind > 1 || entries.size() >= maxEntries) return {};

    Entry entry;
    uint64_t replaced = 0;
    {
        std::lock_guard shared(ledger_->lock);
        if (!acceptEpoch(accountId, epoch)) return {};
        if (kind == 1) {
            auto owner = entries.find(parent);
            if (owner == entries.end() || superseded(owner->second) ||
                !delegationAllowed(owner->second, accountId, epoch, ranked))
                return {};
        } else {
            if (parent != 0) return {};
            // A claimed player ticket anywhere means the player is in a match; an unused one
            // is replaced by this login.
            auto player = ledger_->current.find({accountId, ranked});
            if (player != ledger_->current.end()) {
                // A claimed player ticket with this flag anywhere refuses the login; an unclaimed
                // one is remembered so that it can be replaced below.
                if (player->second.claimed) return {};
                replaced = player->second.ticket;
            }
            entry.name = name;
        }
        entry.ticket = freshTicket();
        entry.parent = parent;
        entry.accountId = accountId;
        entry.epoch = epoch;
        entry.ranked = ranked;
        entry.kind = kind;
        // The key is written straight into the entry; on failure the partial bytes are wiped
        // before throwing, and no ledger slot has been changed yet.
        if (RAND_bytes(entry.key.data(), static_cast<int>(entry.key.size())) != 1) {
            OPENSSL_cleanse(entry.key.data(), entry.key.size());
            throw std::runtime_error("ticket secret failure");
        }
        if (kind == 0) {
            // The replaced ticket lives in another table: dropping its holder record and bumping
            // changes makes that table find it superseded on its next sweep.
            if (replaced != 0 && !entries.contains(replaced)) {
                // Another table holds it: it ends there at that table's next look.
                ledger_->holders.erase(replaced);
                ledger_->changes.fetch_add(1);
            }
            // The slot now names the new, unclaimed ticket, which is what later makes the replaced
            // one superseded.
            ledger_->current[{accountId, ranked}] = {entry.ticket, false};
        }
        ledger_->holders[entry.ticket] = id_;
    }
    // A replaced ticket in this table is removed after the ledger lock is released; forget then
    // leaves the slot alone, since it already names the new ticket.
    if (auto old = entries.find(replaced); replaced != 0 && old != entries.end()) remove(old);
    entry.expires = now + unclaimedLifetime;
    SeatGrant grant = grantOf(entry);
    entries.emplace(entry.ticket, entry);
    // The map holds its own copy of the key, and so does the returned grant, so the local copy is
    // wiped.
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
    // Port 0 is refused, and a ticket can be claimed only once.
    if (it == entries.end() || it->second.claimed || port == 0) return false;
    if (it->second.kind == 0) {
        bool ended = false;
        {
            std::lock_guard shared(ledger_->lock);
            // A superseded player ticket is removed and refused; otherwise marking the slot
            // claimed makes issue refuse further logins of this account and flag in every table.
            ended = superseded(it->second);
            if (!ended) ledger_->current[{it->second.accountId, it->second.ranked}].claimed = true;
        }
        if (ended) {
            remove(it);
            return false;
        }
    }
    it->second.claimed = true;
    it->second.claimAddress = {ip, port};
    // claimedLifetime is 14,400 seconds, four hours from the claim.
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
    // CRYPTO_memcmp takes the same time wherever the keys differ, so timing does not reveal how
    // many leading bytes matched.
    if (CRYPTO_memcmp(it->second.key.data(), key.data(), key.size()) != 0) return {};
    return grantOf(it->second);
}

bool Tickets::admitRanked(const std::vector<RankedAdmission>& admissions,
                          const std::function<void()>& function) {
    // At most eight admissions; an empty list or a missing function is refused before the lock is
    // taken.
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
        // Any ticket or account appearing twice fails the whole batch, and any failure returns
        // before function runs.
        if (!tickets.insert(admission.ticket).second) return false;
        if (!accounts.insert(admission.accountId).second) return false;
    }
    function();
    return true;
}

void Tickets::release(uint64_t ticket) {
    std::lock_guard guard(lock);
    for (auto it = entries.begin(); it != entries.end();) {
        // A single pass that does not sweep: removes the ticket and its delegated children only.
        bool gone = it->first == ticket || (it->second.kind == 1 && it->second.parent == ticket);
        it = gone ? remove(it) : std::next(it);
    }
}

void Tickets::releaseRanked() {
    std::lock_guard guard(lock);
    // Delegated tickets share their parent's ranked flag, so this pass takes them too; the sweep
    // then handles expiry and tickets ended elsewhere.
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.ranked ? remove(it) : std::next(it);
    sweep(clock());
}

void Tickets::revokeAccount(int64_t accountId, int64_t epoch) {
    std::lock_guard guard(lock);
    {
        std::lock_guard shared(ledger_->lock);
        auto known = ledger_->epochs.find(accountId);
        if (known != ledger_->epochs.end()) {
            // The epoch only rises: with 5 recorded, revoking with 3 keeps 5. An unknown account
            // is recorded only while below maxAccounts.
            known->second = std::max(known->second, epoch);
        } else if (ledger_->epochs.size() < TicketLedger::maxAccounts) {
            ledger_->epochs.emplace(accountId, epoch);
        }
        // The account's tickets in every other table end at those tables' next look.
        for (bool ranked : {false, true})
            if (ledger_->current.erase({accountId, ranked}) > 0) ledger_->changes.fetch_add(1);
    }
    // Other tables learn through the changes counter; this table removes its own entries directly,
    // delegated ones included.
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.accountId == accountId ? remove(it) : std::next(it);
}

size_t Tickets::size() {
    std::lock_guard guard(lock);
    return entries.size();
}

size_t Tickets::arriving() {
    std::lock_guard guard(lock);
    sweep(clock());
    size_t count = 0;
    for (const auto& [ticket, entry] : entries)
        if (entry.kind == 0 && !entry.claimed) ++count;
    return count;
}

bool Tickets::transfer(uint64_t ticket, Tickets& from, Tickets& to) {
    // Both tables must be distinct and share a ledger; std::scoped_lock takes both locks together,
    // so two transfers in opposite directions cannot deadlock.
    if (&from == &to || from.ledger_ != to.ledger_) return false;
    std::scoped_lock both(from.lock, to.lock);
    from.sweep(from.clock());
    to.sweep(to.clock());
    if (!from.entries.contains(ticket)) return false;
    std::vector<uint64_t> family;
    for (const auto& [number, entry] : from.entries)
        if (number == ticket || (entry.kind == 1 && entry.parent == ticket))
            family.push_back(number);
    // Capacity and number collisions are checked before anything moves, so a refusal leaves both
    // tables untouched.
    if (to.entries.size() + family.size() > maxEntries) return false;
    for (uint64_t number : family)
        if (to.entries.contains(number)) return false;
    {
        std::lock_guard shared(from.ledger_->lock);
        for (uint64_t number : family)
            from.ledger_->holders[number] = to.id_;
    }
    // extract and insert move the map nodes themselves, so each key and expiry arrives unchanged
    // and no copy of a key is left to wipe.
    for (uint64_t number : family)
        to.entries.insert(from.entries.extract(number));
    return true;
}

}  // namespace vs3::accounts
