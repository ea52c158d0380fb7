/*
 * Handles an Auth that answers a challenge: it checks the proof against a stored or recomputed
 * challenge, looks up the ticket's pending grant, then seats the client, queues it for ranked
 * play, displaces a CPU client or rejects it. A repeated Auth from a peer that is already admitted
 * is recognized first and answered again without a second claim. admittedPeer builds the Peer
 * record shared by the seat and queue paths. forgetChallenge runs only after the ticket claim
 * succeeds, so a failed claim leaves the challenge usable.
 */
#include <algorithm>

#include "server/server.hpp"

namespace vs3::net {

namespace {

// Length of the challenge bytes that open an Auth payload; the proof follows them, and the ticket
// follows the proof.
constexpr size_t challengeSize = 40;
// The larger limit applies when a planner schedules ranked matches from the queue, the smaller in
// direct mode, where the queue only feeds free seats.
constexpr size_t plannerQueueCapacity = 56;
constexpr size_t directQueueCapacity = 8;

// The record of a client just admitted through `challenge`, seated or queued.
Server::Peer admittedPeer(const Server::Challenge& challenge, double t) {
    Server::Peer peer;
    peer.connected = true;
    peer.ticket = challenge.ticket;
    peer.address = challenge.address;
    peer.key = challenge.sessionKey;
    // Each admission gets a fresh session; the challenge and its proof are kept so that a repeated
    // Hello or Auth can be answered with the same bytes.
    peer.session = randomToken();
    peer.clientNonce = challenge.clientNonce;
    peer.challenge = challenge.bytes;
    peer.challengeProof = mac(challenge.key, challengeLabel, challenge.bytes);
    // All three timestamps start at admission, so silence is measured from here.
    peer.admittedAt = peer.lastHeard = peer.lastInputAt = t;
    return peer;
}

bool proves(const Key& key, const bytes& challengeBytes, const Key& proof) {
    // Recomputes the MAC the client should have sent; the local copy is wiped on both outcomes.
    Key expected = mac(key, authLabel, challengeBytes);
    bool same = sameSecret(expected, proof);
    wipe(expected);
    return same;
}

// Wipes the key of a grant copy when it goes out of scope, on every path.
struct GrantCopy {
    std::optional<accounts::SeatGrant> grant;
    ~GrantCopy() {
        if (grant) wipe(grant->key);
    }
};

}  // namespace

int Server::freeSeat() const {
    // In a duel with CPU opponents only seat 0 is offered, because seat 1 is the CPU's; otherwise
    // the first unconnected seat wins, and -1 means none.
    const int limit = duel() && options.cpuOpponents ? 1 : seatCount();
    for (int s = 0; s < limit; ++s)
        if (!seats[s].connected) return s;
    return -1;
}

// A repeated Auth after a lost Welcome or queue Notice gets the same answer again.
bool Server::welcomeAgain(const Address& from, const bytes& challengeBytes, uint64_t ticket,
                          const Key& proof) {
    const int limit = duel() && options.cpuOpponents ? 1 : seatCount();
    for (int s = 0; s < limit; ++s) {
        Peer& peer = seats[s];
        // Address, challenge bytes, ticket and a valid proof must all match, so a replay from
        // another endpoint falls through to normal admission.
        if (peer.connected && peer.address == from && peer.challenge == challengeBytes &&
            peer.ticket == ticket && proves(peer.key, challengeBytes, proof)) {
            welcome(peer, s);
            return true;
        }
    }
    for (Peer& peer : queue) {
        if (peer.address == from && peer.challenge == challengeBytes && peer.ticket == ticket &&
            proves(peer.key, challengeBytes, proof)) {
            queueNotice(peer);
            return true;
        }
    }
    return false;
}

void Server::admit(const Address& from, const bytes& payload, double t) {
    // The caller has already checked the payload size; the challenge starts with the client nonce,
    // which is why the nonce is read at offset 0.
    const bytes challengeBytes(payload.begin(), payload.begin() + challengeSize);
    Key proof;
    std::copy(payload.begin() + challengeSize, payload.begin() + challengeSize + proof.size(),
              proof.begin());
    Reader r(payload);
    const uint64_t nonce = r.u64();
    r.position = challengeSize + proof.size();
    const uint64_t ticket = r.u64();
    // This check comes first because a challenge that already admitted someone has been erased or
    // marked spent.
    if (welcomeAgain(from, challengeBytes, ticket, proof)) return;

    auto found = std::find_if(challenges.begin(), challenges.end(), [&](const Challenge& c) {
        return c.address == from && c.clientNonce == nonce && c.ticket == ticket;
    });
    std::optional<Challenge> derived;
    // A stored challenge must match in its bytes as well. Otherwise the bytes may come from a
    // challenge derived while the table was full, and that challenge is recomputed instead of
    // looked up.
    if (found == challenges.end() || found->bytes != challengeBytes) {
        derived = matchDerived(from, challengeBytes, ticket, t);
        if (!derived) return;
    }
    Challenge& challenge = derived ? *derived : *found;
    if (!proves(challenge.sessionKey, challengeBytes, proof)) return;

    GrantCopy copy;
    bool delegated = false;
    if (options.tickets) {
        copy.grant = options.tickets->pending(ticket);
        if (!copy.grant) return;
        // A kind 1 grant becomes a delegated CPU client, which yields its seat to humans.
        delegated = copy.grant->kind == 1;
        if (copy.grant->ranked != rankedPlay()) return reject(challenge, "WRONG GAME MODE");
    }
    const accounts::SeatGrant* grant = copy.grant ? &*copy.grant : nullptr;
    const int free = freeSeat();

    if (rankedPlay()) {
        if (delegated) return reject(challenge, "RANKED USES SERVER CPUS");
        bool direct = !plannerMode();
        // A newcomer is seated directly only when no match runs, the game is playing, a seat is
        // free and nobody is waiting, so it never jumps the queue.
        if (direct && !match.active() && game.phase == Playing && free >= 0 && queue.empty())
            return seatClient(free, challenge, grant, t);
        size_t capacity = plannerMode() ? plannerQueueCapacity : directQueueCapacity;
        if (queue.size() >= capacity) return reject(challenge, "RANKED QUEUE FULL");
        return enqueue(challenge, *grant, t);
    }
    if (free >= 0) return seatClient(free, challenge, grant, t);
    // Outside duels a human takes the first seat held by a delegated CPU client; seatClient
    // notifies that client and releases its ticket.
    if (!delegated && options.battleRules != BattleRules::Duel) {
        for (int s = 0; s < seatCount(); ++s)
            if (seats[s].connected && seats[s].cpuClient) return seatClient(s, challenge, grant, t);
    }
    reject(challenge, delegated ? "HUMAN PRIORITY" : "SERVER FULL");
}

void Server::enqueue(Challenge& challenge, const accounts::SeatGrant& grant, double t) {
    // If the claim fails, nothing is queued and the challenge stays usable.
    if (!options.tickets->claim(challenge.ticket, challenge.address.ip, challenge.address.port))
        return;
    Peer peer = admittedPeer(challenge, t);
    peer.name = grant.name;
    peer.accountId = grant.accountId;
    queue.push_back(std::move(peer));
    ++counters_.handshakesCompleted;
    forgetChallenge(challenge, t);
    queueNotice(queue.back());
}

void Server::seatClient(int s, Challenge& challenge, const accounts::SeatGrant* grant, double t) {
    // An address that already holds a seat is refused, so one endpoint never holds two seats.
    for (const Peer& peer : seats)
        if (peer.connected && peer.address == challenge.address) return;
    const bool delegated = grant && grant->kind == 1;
    // Default name from the seat index (seat 2 gives "P3"), kept only when there is no ticket
    // service.
    std::string name = "P" + std::to_string(s + 1);
    if (options.tickets) {
        if (!options.tickets->claim(challenge.ticket, challenge.address.ip, challenge.address.port))
            return;
        name = delegated ? cpuName(s) : grant->name;
    }
    Peer& seat = seats[s];
    if (seat.connected) {
        // A delegated CPU client gives way to a human.
        for (int i = 0; i < 3; ++i)
            notice(seat, "HUMAN PRIORITY");
        releaseTicket(seat.ticket);
        departures[static_cast<size_t>(s)] = "displaced by a human";
    }
    Peer fresh = admittedPeer(challenge, t);
    fresh.cpuClient = delegated;
    fresh.accountId = grant ? grant->accountId : 0;
    // In casual multi-seat games a human first chooses between joining now and joining next round,
    // then takes over a CPU seat; ranked, duel and delegated seats play at once.
    fresh.pendingTakeover = fresh.awaitingJoinChoice = !delegated && !rankedPlay() && !duel();
    // Records the map revision the join choice refers to.
    fresh.joinRevision = mapRevision;
    fresh.name = std::move(name);
    seat = std::move(fresh);
    ++counters_.handshakesCompleted;
    forgetChallenge(challenge, t);
    welcome(seat, s);
}

}  // namespace vs3::net
