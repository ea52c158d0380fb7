#include "server/server.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "net/replication.hpp"

namespace vs3::net {

namespace {

unsigned gameSeed(uint32_t seed) {
    if (seed != 0) return seed;
    std::random_device device;
    return device();
}

const std::string queueText = "RANKED QUEUED - WAITING FOR NEXT AVAILABLE MATCH";
// What the client shows when its server goes away; a closing room says it before it goes.
const std::string goodbyeText = "SERVER CONNECTION LOST";

}  // namespace

Server::Server(ServerOptions options) : Server(std::move(options), net::now()) {}

Server::Server(ServerOptions given, double now)
    : options(std::move(given)), challengeSecret(randomKey()), game(gameSeed(options.seed)) {
    if (options.hooks) {
        const ranked::Hooks& hooks = *options.hooks;
        if (!options.tickets || options.battleRules != BattleRules::FreeForAll ||
            hooks.playerCount < 4 || hooks.playerCount > 8 || !hooks.start || !hooks.finish)
            throw std::invalid_argument("Ranked requires authenticated FFA and 4-8 players");
    } else if (!options.tickets) {
        serverKey = rootKey(options.joinKey);
    }
    // A server whose bind failed still runs; it only never hears anything.
    if (!linked()) socket.bind(options.port, options.bindAddress);

    game.setCpuProfiles(options.cpuProfiles);
    game.configureBattle(options.battleRules);
    game.setArena(options.arena);
    if (!options.customMapPath.empty()) {
        std::ifstream file(options.customMapPath, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        customMapText = text.str();
        std::istringstream in(customMapText);
        if (!file || !game.loadCustomArena(in)) throw std::runtime_error("Invalid custom map");
    }
    if (rankedPlay()) openArena();

    mapPayload = mapData(game, mapRevision);
    lastUpdate = now;
    rankedStartAt = now + 15;
    for (size_t k = 0; k < cpuThinkAt.size(); ++k)
        cpuThinkAt[k] = now + 0.0125 * static_cast<double>(k);
    receiveBuffer.reserve(receiveCapacity);
}

Server::~Server() {
    wipe(serverKey);
    wipe(challengeSecret);
}

int Server::seatCount() const {
    if (rankedPlay())
        return static_cast<int>(rankedSeatCount != 0 ? rankedSeatCount
                                                     : options.hooks->playerCount);
    return duel() ? 2 : 8;
}

bool Server::plannerMode() const {
    return rankedPlay() && options.hooks->planner && !options.hooks->directStart;
}

bool Server::humanSeat(int s) const {
    const Peer& peer = seats[static_cast<size_t>(s)];
    return peer.connected && !peer.pendingTakeover && !(rankedPlay() && peer.cpuClient);
}

void Server::update() {
    update(net::now());
}

void Server::update(double t) {
    accumulator += std::min(std::max(t - lastUpdate, 0.0), 0.1);
    lastUpdate = t;
    if (options.tickets) checkTickets();
    queueUpkeep(t);
    if (rankedPlay()) directSeating(t);
    receive(t);
    seatTimeouts(t);
    if (rankedPlay()) {
        rankedDepartures(t);
        scheduleRanked(t);
    }
    int waitingPhase = startCheck(t);
    streamMaps(t);
    placeTakeovers();
    simulate(t);
    // A host that updates in exact 120ths of a second must not lose every other snapshot to
    // the rounding of its clock.
    if (t - lastSnapshot >= snapshotInterval - 1e-6) broadcast(t, waitingPhase);
}

void Server::transmit(const Address& to, const bytes& datagram) {
    if (linked()) {
        options.link.send(to, datagram);
    } else {
        socket.send(to, datagram);
    }
}

bool Server::nextDatagram(Address& from, bytes& datagram) {
    return linked() ? options.link.receive(from, datagram) : socket.receive(from, datagram);
}

void Server::send(Peer& peer, Kind kind, const bytes& payload) {
    if (sendSequence == 0xFFFFFFFF) return;
    Message message{kind, peer.session, ++sendSequence, payload};
    for (const bytes& datagram : packets(message))
        transmit(peer.address, seal(datagram, peer.key, serverLabel));
}

void Server::welcome(Peer& peer, int seat) {
    Writer w;
    w.u64(peer.clientNonce);
    w.u8(static_cast<uint8_t>(seat));
    w.u8(options.cpuOpponents ? 1 : 0);
    send(peer, Kind::Welcome, w.data);
}

void Server::notice(Peer& peer, const std::string& text) {
    Writer w;
    w.u64(peer.clientNonce);
    w.str(text);
    send(peer, Kind::Notice, w.data);
}

void Server::queueNotice(Peer& peer) {
    notice(peer, queueText);
}

void Server::goodbye() {
    for (Peer& peer : seats)
        if (peer.connected) notice(peer, goodbyeText);
    for (Peer& peer : queue)
        notice(peer, goodbyeText);
    // A client between Challenge and Welcome has no session yet: it hears the goodbye the way
    // it would hear a rejection.
    for (const Challenge& challenge : challenges)
        reject(challenge, goodbyeText);
}

// Rejections go out before the client has a session: session 0, sequence 0, sealed with the
// key of the handshake in progress. They stay shorter than the Auth that caused them.
void Server::reject(const Challenge& challenge, const std::string& text) {
    Writer w;
    w.u64(challenge.clientNonce);
    w.str(text);
    Message message{Kind::Notice, 0, 0, w.data};
    for (const bytes& datagram : packets(message))
        transmit(challenge.address, seal(datagram, challenge.sessionKey, serverLabel));
}

void Server::clearMapStream(Peer& peer) {
    peer.ackedRevision = 0;
    peer.nextMapSend = 0;
    peer.mapDatagrams.clear();
    peer.mapSendIndex = 0;
    peer.lastInputSequence = 0;
    peer.inputs.clear();
    peer.lastInput = {};
}

void Server::reset() {
    if (rankedPlay())
        openArena();
    else
        game.resetMatch();
    ++mapRevision;
    mapPayload = mapData(game, mapRevision);
    running = false;
    for (Peer& peer : seats)
        clearMapStream(peer);
}

void Server::clearSeat(int s, const char* reason) {
    seats[static_cast<size_t>(s)] = Peer{};
    departures[static_cast<size_t>(s)] = reason;
}

void Server::releaseTicket(uint64_t ticket) {
    if (options.tickets && ticket != 0) options.tickets->release(ticket);
}

bool Server::ticketActive(uint64_t ticket) {
    return options.tickets && options.tickets->active(ticket);
}

// A few copies, so that one lost datagram does not leave the player to wait for the silence
// time-out.
void Server::farewell(Peer& peer) {
    const std::string text = options.tickets->farewell(peer.ticket);
    for (int copy = 0; copy < 2; ++copy)
        notice(peer, text);
}

void Server::checkTickets() {
    for (int s = 0; s < maxSeats; ++s) {
        if (!seats[s].connected || ticketActive(seats[s].ticket)) continue;
        // Signed out by the host (a ban, a new password, a deleted account): the player hears
        // why at once.
        farewell(seats[s]);
        clearSeat(s, "ticket ended");
        if (duel()) reset();
    }
}

void Server::queueUpkeep(double t) {
    for (auto it = queue.begin(); it != queue.end();) {
        const bool ended = options.tickets && !ticketActive(it->ticket);
        if (!ended && t - it->lastHeard <= silenceLimit) {
            ++it;
            continue;
        }
        if (ended) farewell(*it);
        releaseTicket(it->ticket);
        it = queue.erase(it);
    }
}

void Server::seatTimeouts(double t) {
    for (int s = 0; s < maxSeats; ++s) {
        if (!seats[s].connected || t - seats[s].lastHeard <= silenceLimit) continue;
        releaseTicket(seats[s].ticket);
        clearSeat(s, "silent for 8 s");
        if (duel()) reset();
    }
}

}  // namespace vs3::net
