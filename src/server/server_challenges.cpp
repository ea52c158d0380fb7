#include <algorithm>
#include <cmath>

#include "server/server.hpp"

namespace vs3::net {

namespace {

// Labels the server's own derivation; it never goes on the wire.
const std::string derivedLabel = "derived";

bool sameBytes(const bytes& a, const bytes& b) {
    return a.size() == b.size() && sameSecret(a, b);
}

}  // namespace

int64_t Server::challengeSlot(double t) const {
    return static_cast<int64_t>(std::floor(t / challengeLife));
}

// The key the client must know: the room's, or the one of the ticket's unclaimed grant.
bool Server::challengeKey(uint64_t ticket, Key& key) const {
    if (!options.tickets) {
        key = serverKey;
        return true;
    }
    std::optional<accounts::SeatGrant> grant = options.tickets->pending(ticket);
    if (!grant) return false;
    key = grant->key;
    wipe(grant->key);
    return true;
}

// The challenge a full table answers with: the nonce, then a MAC under the process's secret
// over who asked and when, so the Auth can be checked without anything stored.
std::optional<Server::Challenge> Server::derivedChallenge(const Address& from, uint64_t nonce,
                                                          uint64_t ticket, int64_t slot) const {
    Challenge c;
    if (!challengeKey(ticket, c.key)) return std::nullopt;
    Writer input;
    input.u32(from.ip);
    input.u16(from.port);
    input.u64(nonce);
    input.u64(ticket);
    input.u64(static_cast<uint64_t>(slot));
    Key derived = mac(challengeSecret, derivedLabel, input.data);
    Writer w;
    w.u64(nonce);
    w.data.insert(w.data.end(), derived.begin(), derived.end());
    wipe(derived);
    c.address = from;
    c.clientNonce = nonce;
    c.ticket = ticket;
    c.bytes = std::move(w.data);
    c.sessionKey = sessionKey(c.key, c.bytes);
    c.created = static_cast<double>(slot) * challengeLife;
    return c;
}

// The derived challenge of this slot or the one before that `challengeBytes` repeats, unless
// it already admitted someone.
std::optional<Server::Challenge> Server::matchDerived(const Address& from,
                                                      const bytes& challengeBytes, uint64_t ticket,
                                                      double t) {
    std::erase_if(spentChallenges, [t](const Spent& s) { return s.expires < t; });
    for (const Spent& spent : spentChallenges)
        if (sameBytes(spent.challenge, challengeBytes)) return std::nullopt;
    Reader r(challengeBytes);
    const uint64_t nonce = r.u64();
    const int64_t slot = challengeSlot(t);
    for (int64_t s : {slot, slot - 1}) {
        std::optional<Challenge> c = derivedChallenge(from, nonce, ticket, s);
        if (!c) return std::nullopt;
        if (sameBytes(c->bytes, challengeBytes)) return c;
    }
    return std::nullopt;
}

// A stored challenge is removed; a derived one is remembered until it can no longer match.
void Server::forgetChallenge(const Challenge& challenge, double t) {
    auto stored = std::find_if(challenges.begin(), challenges.end(),
                               [&](const Challenge& c) { return &c == &challenge; });
    if (stored != challenges.end()) {
        challenges.erase(stored);
        return;
    }
    if (spentChallenges.size() >= maxSpentChallenges) spentChallenges.pop_front();
    spentChallenges.push_back({challenge.bytes, t + 2 * challengeLife});
}

}  // namespace vs3::net
