// Clients moving between the rooms of one pool: the ranked queue to a room that can plan the
// next match, a lone duellist to the room of another. Sessions, keys and sequence numbers move
// with the peer, so the client notices nothing but a new Welcome or map.
#include <algorithm>
#include <limits>

#include "net/replication.hpp"
#include "server/server.hpp"

namespace vs3::net {

std::deque<Server::Peer> Server::takeQueue(size_t count) {
    std::deque<Peer> taken;
    while (!queue.empty() && taken.size() < count) {
        taken.push_back(std::move(queue.front()));
        queue.pop_front();
    }
    return taken;
}

void Server::adoptQueue(std::deque<Peer> peers, Continuity from) {
    continueFrom(from);
    for (Peer& peer : peers) {
        carryTimes(peer, from);
        queue.push_back(std::move(peer));
        queueNotice(queue.back());
    }
}

Server::Peer Server::takeSeat(int seat) {
    Peer peer = std::move(seats.at(static_cast<size_t>(seat)));
    clearSeat(seat, "moved to another room");
    if (duel()) reset();
    return peer;
}

bool Server::adoptSeat(Peer peer, Continuity from) {
    const int free = freeSeat();
    if (free < 0 || !peer.connected) return false;
    for (const Peer& seated : seats)
        if (seated.connected && seated.address == peer.address) return false;
    continueFrom(from);
    carryTimes(peer, from);
    clearMapStream(peer);
    peer.missedTicks = 0;
    peer.pendingTakeover = peer.awaitingJoinChoice = !peer.cpuClient && !rankedPlay() && !duel();
    peer.joinNextRound = false;
    peer.joinRevision = mapRevision;
    peer.lastHeard = peer.lastInputAt = lastUpdate;
    Peer& seat = seats[static_cast<size_t>(free)];
    seat = std::move(peer);
    departures[static_cast<size_t>(free)].clear();
    welcome(seat, free);
    return true;
}

void Server::carryTimes(Peer& peer, const Continuity& from) const {
    const double shift = lastUpdate - from.clock;
    for (double* time : {&peer.admittedAt, &peer.lastHeard, &peer.lastInputAt, &peer.nextMapSend})
        *time += shift;
}

// The client's filters drop any message numbered at or below what it has seen, and any map
// not newer than its own: this room's counters move above the old room's.
void Server::continueFrom(Continuity from) {
    sendSequence = std::max(sendSequence, from.sendSequence);
    if (mapRevision > from.mapRevision) return;
    mapRevision = from.mapRevision == std::numeric_limits<uint32_t>::max() ? from.mapRevision
                                                                           : from.mapRevision + 1;
    mapPayload = mapData(game, mapRevision);
    running = false;
    for (Peer& seated : seats)
        clearMapStream(seated);
}

}  // namespace vs3::net
