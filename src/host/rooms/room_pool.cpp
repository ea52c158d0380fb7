#include "host/rooms/room_pool.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "host/log.hpp"
#include "host/rooms/tick_pool.hpp"
#include "host/rooms/ticket_book.hpp"
#include "net/codec.hpp"

namespace vs3::host {

namespace {

constexpr size_t handshakePayload = 128;
constexpr size_t receiveBurst = 4096;
constexpr double receiveWait = 0.02;
constexpr int goodbyeCopies = 3;

uint64_t routeKey(const net::Address& address) {
    return static_cast<uint64_t>(address.ip) << 16 | address.port;
}

// The kind and ticket of a well-formed Hello or Auth: one unsealed datagram with session 0, a
// 128-byte payload, a nonce and a ticket. Everything else from a stranger is dropped.
bool handshakeTicket(const net::bytes& datagram, double now, bool& hello, uint64_t& ticket) {
    if (datagram.size() != net::headerSize + handshakePayload) return false;
    const uint8_t kind = datagram[5];
    hello = kind == static_cast<uint8_t>(net::Kind::Hello);
    if (!hello && kind != static_cast<uint8_t>(net::Kind::Auth)) return false;
    net::Reassembly single;
    net::Message m;
    if (!single.accept(datagram, now, m) || m.session != 0 || m.payload.size() != handshakePayload)
        return false;
    net::Reader r(m.payload);
    const uint64_t nonce = r.u64();
    r.position = hello ? 8 : 72;
    ticket = r.u64();
    return nonce != 0 && ticket != 0;
}

void add(net::Server::Counters& total, const net::Server::Counters& more) {
    total.received += more.received;
    total.gate += more.gate;
    total.unknownSender += more.unknownSender;
    total.badSeal += more.badSeal;
    total.malformed += more.malformed;
    total.replayed += more.replayed;
    total.handshakesStarted += more.handshakesStarted;
    total.handshakesCompleted += more.handshakesCompleted;
}

std::string count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

RoomPool::RoomPool(PoolSettings settings, TicketBook& book, TickPool& threads, Log& log)
    : settings_(std::move(settings)), book_(book), threads_(threads), log_(log) {
    if (!socket_.bind(settings_.port, settings_.bindAddress) || socket_.port() == 0)
        throw std::runtime_error("cannot open the " + settings_.label + " room on UDP port " +
                                 std::to_string(settings_.port) + " (port in use?)");
    port_ = socket_.port();
    settings_.server.port = port_;
    settings_.server.link.send = [this](const net::Address& to, const net::bytes& datagram) {
        ++sent_;
        socket_.send(to, datagram);
    };
    {
        std::lock_guard placing(placing_);
        open();
    }
    upkeepJob_ = threads_.add([this](double due) { return upkeep(due); }, net::now());
    receiver_ = std::thread([this] { receiveLoop(); });
}

RoomPool::~RoomPool() {
    stopReceiving();
    for (const RoomPtr& room : snapshot())
        threads_.remove(room->job);
}

std::vector<RoomPool::RoomPtr> RoomPool::snapshot() {
    std::lock_guard guard(roomsMutex_);
    return rooms_;
}

size_t RoomPool::players(Room& room) const {
    return static_cast<size_t>(room.humans() + room.queued());
}

size_t RoomPool::rooms() {
    std::lock_guard guard(roomsMutex_);
    return rooms_.size();
}

size_t RoomPool::players() {
    size_t total = 0;
    for (const RoomPtr& room : snapshot())
        total += players(*room);
    return total;
}

std::string RoomPool::census() {
    const std::vector<RoomPtr> rooms = snapshot();
    size_t total = 0;
    for (const RoomPtr& room : rooms)
        total += players(*room);
    return " (" + settings_.label + ": " + count(rooms.size(), "room", "rooms") + ", " +
           count(total, "player", "players") + ")";
}

// With placing_ held.
RoomPool::RoomPtr RoomPool::open() {
    int number = 1;
    {
        std::lock_guard guard(roomsMutex_);
        for (bool taken = true; taken; ++number) {
            taken = std::any_of(rooms_.begin(), rooms_.end(),
                                [number](const RoomPtr& r) { return r->number() == number; });
            if (!taken) break;
        }
    }
    net::ServerOptions options = settings_.server;
    options.tickets = book_.makeTable();
    auto room = std::make_shared<Room>(settings_.label + " room " + std::to_string(number), number,
                                       std::move(options), log_, &times_, settings_.metrics,
                                       settings_.label);
    room->onAddresses = [this, weak = std::weak_ptr<Room>(room)](
                            Room&, const std::vector<net::Address>& gone,
                            const std::vector<net::Address>& came) {
        if (RoomPtr self = weak.lock()) reroute(self, gone, came);
    };
    {
        std::lock_guard guard(roomsMutex_);
        rooms_.push_back(room);
        std::sort(rooms_.begin(), rooms_.end(),
                  [](const RoomPtr& a, const RoomPtr& b) { return a->number() < b->number(); });
    }
    room->job = threads_.add([raw = room.get()](double due) { return raw->run(due); }, net::now());
    ++opened_;
    log_.event("room_opened", room->label() + " opened" + census(),
               {{"room", room->label()}, {"kind", settings_.label}});
    return room;
}

void RoomPool::receiveLoop() {
    net::Address from;
    net::bytes datagram;
    datagram.reserve(net::receiveCapacity);
    while (!stopping_) {
        if (!socket_.wait(receiveWait)) continue;
        for (size_t n = 0; n < receiveBurst && socket_.receive(from, datagram); ++n) {
            ++received_;
            route(from, datagram);
        }
    }
}

void RoomPool::route(const net::Address& from, net::bytes& datagram) {
    RoomPtr room;
    {
        std::lock_guard guard(routesMutex_);
        auto found = routes_.find(routeKey(from));
        if (found != routes_.end()) room = found->second;
    }
    if (!room) {
        bool hello = false;
        uint64_t ticket = 0;
        if (!handshakeTicket(datagram, net::now(), hello, ticket)) {
            ++unknownSender_;
            return;
        }
        room = roomOfTicket(ticket, hello);
        if (!room) return;
    }
    deliver(room, from, datagram);
}

void RoomPool::deliver(const RoomPtr& room, const net::Address& from, net::bytes& datagram) {
    if (!room->deliver(from, std::move(datagram))) {
        ++inboxFull_;
        return;
    }
    if (room->idle()) threads_.wake(room->job);
}

RoomPool::RoomPtr RoomPool::roomOfTable(uint64_t table) {
    std::lock_guard guard(roomsMutex_);
    for (const RoomPtr& room : rooms_)
        if (room->tickets()->id() == table) return room;
    return nullptr;
}

// The room a stranger's Hello or Auth goes to, by its ticket. A Hello with an unused player
// ticket first moves the ticket to the room that should seat it now (the login placed it a
// moment ago, perhaps in another pool, perhaps in a room that has filled since).
RoomPool::RoomPtr RoomPool::roomOfTicket(uint64_t ticket, bool hello) {
    std::shared_ptr<accounts::Tickets> table = book_.holder(ticket);
    if (!table) {
        ++unknownTicket_;
        return nullptr;
    }
    RoomPtr holder = roomOfTable(table->id());
    std::optional<accounts::SeatGrant> grant;
    if (hello) grant = table->pending(ticket);
    if (!grant || grant->kind != 0) {
        // Claimed, delegated (its seats stay with their player) or an Auth: the holder answers.
        if (grant) net::wipe(grant->key);
        if (!holder) ++elsewhere_;
        return holder;
    }
    net::wipe(grant->key);
    RoomPtr target = place(holder, ticket);
    if (!target) {
        // Every room full: a room of this kind turns the player away with its own words.
        target = holder;
        if (!target) {
            std::vector<RoomPtr> rooms = snapshot();
            if (!rooms.empty()) target = rooms.front();
        }
    }
    if (target && target != holder &&
        !accounts::Tickets::transfer(ticket, *table, *target->tickets()))
        target = holder;
    if (!target) ++elsewhere_;
    return target;
}

int RoomPool::load(Room& room, uint64_t ticket, bool exact) {
    int arriving = static_cast<int>(room.tickets()->arriving());
    // The ticket being placed does not count against its own room.
    if (ticket != 0 && book_.ledger().holder(ticket) == room.tickets()->id()) --arriving;
    const int occupants = exact ? room.occupantsNow() : room.humans() + room.queued();
    return occupants + std::max(0, arriving);
}

// Whether a room takes one more player. Ranked: a room free to plan the next match first
// (`second`: any room with space in its queue, when no such room can open).
bool RoomPool::takes(Room& room, int load, bool second) const {
    if (room.failed()) return false;
    switch (settings_.kind) {
        case RoomKind::Casual:
            return load < maxSeats;
        case RoomKind::Duel:
            return load < (settings_.server.cpuOpponents ? 1 : 2);
        case RoomKind::Ranked:
            return load < static_cast<int>(rankedQueueCapacity) && (second || room.planning());
    }
    return false;
}

// The room with the most players that still takes one (so that players meet), the first by
// number among equals; `keep` stays chosen while it takes one. Opens a room when none does.
RoomPool::RoomPtr RoomPool::place(const RoomPtr& keep, uint64_t ticket) {
    std::lock_guard placing(placing_);
    const double now = net::now();
    if (keep && takes(*keep, load(*keep, ticket, true), false)) {
        keep->wanted(now);
        return keep;
    }
    const std::vector<RoomPtr> rooms = snapshot();
    for (bool second : {false, true}) {
        // By the figures of the last updates, fullest first; the choice is checked against the
        // room as it is now.
        std::vector<std::pair<int, RoomPtr>> candidates;
        for (const RoomPtr& room : rooms) {
            const int l = load(*room, ticket, false);
            if (takes(*room, l, second)) candidates.emplace_back(l, room);
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        RoomPtr best;
        for (const auto& [l, room] : candidates)
            if (takes(*room, load(*room, ticket, true), second)) {
                best = room;
                break;
            }
        if (!best && !second && rooms.size() < settings_.maxRooms) {
            try {
                best = open();
            } catch (const std::exception& e) {
                log_.event("room_open_failed",
                           settings_.label + " room could not open: " + e.what(),
                           {{"kind", settings_.label}, {"reason", e.what()}});
            }
        }
        if (best) {
            best->wanted(now);
            return best;
        }
        if (settings_.kind != RoomKind::Ranked) break;
    }
    return nullptr;
}

std::shared_ptr<accounts::Tickets> RoomPool::placeLogin() {
    RoomPtr room = place(nullptr, 0);
    return room ? room->tickets() : nullptr;
}

// A queue waits for a match to end only when no room can plan the next one: every ranked room
// has a match under way and no more may open. Then it moves into the first room whose match
// ends, so the longest-running match is the one it waits for.
std::optional<RankedWait> RoomPool::rankedWait(uint64_t table) {
    RoomPtr room = settings_.kind == RoomKind::Ranked ? roomOfTable(table) : nullptr;
    if (!room) return std::nullopt;
    RankedWait wait;
    wait.queued = std::max(1, room->queued());
    const std::vector<RoomPtr> rooms = snapshot();
    bool busy = rooms.size() >= settings_.maxRooms;
    double earliest = 0;
    for (const RoomPtr& other : rooms) {
        if (other->failed()) continue;
        if (!other->matchActive()) {
            busy = false;
            break;
        }
        const double since = other->matchSince();
        earliest = earliest == 0 ? since : std::min(earliest, since);
    }
    if (busy && earliest > 0) {
        wait.roomsBusy = true;
        wait.busyFor = std::max(0.0, net::now() - earliest);
    }
    return wait;
}

// The newest room to take a client in wins its address; a room lets go only of its own.
void RoomPool::reroute(const RoomPtr& room, const std::vector<net::Address>& gone,
                       const std::vector<net::Address>& came) {
    std::lock_guard guard(routesMutex_);
    for (const net::Address& address : gone) {
        auto found = routes_.find(routeKey(address));
        if (found != routes_.end() && found->second == room) routes_.erase(found);
    }
    for (const net::Address& address : came)
        routes_[routeKey(address)] = room;
}

double RoomPool::upkeep(double due) {
    if (stopping_) return due + 1;
    try {
        finishFailed();
        closeIdle(net::now());
        if (settings_.kind == RoomKind::Ranked) balanceQueues();
        if (settings_.kind == RoomKind::Duel && !settings_.server.cpuOpponents)
            bringDuellistsTogether();
        std::lock_guard placing(placing_);
        if (rooms() == 0) open();
    } catch (const std::exception& e) {
        log_.event("pool_error", settings_.label + " rooms: upkeep error: " + e.what(),
                   {{"kind", settings_.label}, {"reason", e.what()}});
    }
    return due + upkeepPause;
}

// Failed rooms leave placement and routing at once, then say goodbye over three upkeeps and
// close.
void RoomPool::finishFailed() {
    for (const RoomPtr& room : snapshot()) {
        if (!room->failed()) continue;
        {
            std::lock_guard guard(roomsMutex_);
            std::erase(rooms_, room);
        }
        {
            std::lock_guard guard(routesMutex_);
            std::erase_if(routes_, [&](const auto& entry) { return entry.second == room; });
        }
        threads_.remove(room->job);
        log_.event("room_failed", room->label() + " failed: " + room->failure(),
                   {{"room", room->label()}, {"reason", room->failure()}});
        failing_.push_back({room, 0, 0});
    }
    for (auto it = failing_.begin(); it != failing_.end();) {
        it->told = std::max(it->told, it->room->goodbye());
        if (++it->goodbyes < goodbyeCopies) {
            ++it;
            continue;
        }
        // The room and its ticket table (its players' tickets with it) end here.
        const std::string label = it->room->label();
        const std::string closing = label + " closed after an error, goodbye sent to " +
                                    count(it->told, "player", "players");
        const size_t told = it->told;
        retire(*it->room);
        it = failing_.erase(it);
        ++closed_;
        log_.event("room_closed", closing + census(),
                   {{"room", label}, {"reason", "error"}, {"told", told}});
    }
}

void RoomPool::closeIdle(double now) {
    std::lock_guard placing(placing_);
    const std::vector<RoomPtr> rooms = snapshot();
    size_t left = rooms.size();
    for (auto it = rooms.rbegin(); it != rooms.rend() && left > 1; ++it) {
        Room& room = **it;
        if (room.humans() > 0 || room.queued() > 0 || room.joining() || room.matchActive() ||
            now - room.lastWanted() < settings_.closeAfter || room.tickets()->size() > 0)
            continue;
        close(*it, "nobody in it for " + std::to_string(std::lround(settings_.closeAfter)) + " s");
        --left;
    }
}

void RoomPool::close(const RoomPtr& room, const std::string& why) {
    {
        std::lock_guard guard(roomsMutex_);
        std::erase(rooms_, room);
    }
    {
        std::lock_guard guard(routesMutex_);
        std::erase_if(routes_, [&](const auto& entry) { return entry.second == room; });
    }
    threads_.remove(room->job);
    retire(*room);
    ++closed_;
    log_.event("room_closed", room->label() + " closed: " + why + census(),
               {{"room", room->label()}, {"reason", why}});
}

// Ranked: a queued player never waits for a running match while another could start. Queues
// of rooms whose match is under way, and of other rooms free to plan, move to the one room free
// to plan with the longest queue, opened if there is none and one more may open.
void RoomPool::balanceQueues() {
    std::lock_guard placing(placing_);
    const std::vector<RoomPtr> rooms = snapshot();
    RoomPtr target;
    int targetLoad = -1;
    for (const RoomPtr& room : rooms) {
        const int l = load(*room, 0, false);
        if (!room->failed() && room->planning() && l < static_cast<int>(rankedQueueCapacity) &&
            l > targetLoad) {
            target = room;
            targetLoad = l;
        }
    }
    const bool needed = std::any_of(rooms.begin(), rooms.end(), [&](const RoomPtr& room) {
        return room != target && !room->failed() && room->queued() > 0;
    });
    if (!needed) return;
    if (!target) {
        if (rooms.size() >= settings_.maxRooms) return;
        target = open();
    }
    for (const RoomPtr& room : rooms)
        if (room != target && !room->failed() && room->queued() > 0) moveQueue(room, target);
}

void RoomPool::moveQueue(const RoomPtr& from, const RoomPtr& to) {
    size_t moved = 0;
    {
        std::scoped_lock both(from->lock(), to->lock());
        net::Server& source = from->server();
        net::Server& target = to->server();
        // Players whose tickets this room holds are on their way into its queue too.
        const size_t queued = target.waiting().size() + to->tickets()->arriving();
        size_t space = rankedQueueCapacity - std::min(rankedQueueCapacity, queued);
        const size_t tableSpace = accounts::Tickets::maxEntries - to->tickets()->size();
        space = std::min(space, tableSpace);
        std::deque<net::Server::Peer> peers = source.takeQueue(space);
        std::deque<net::Server::Peer> carried;
        for (net::Server::Peer& peer : peers) {
            // A ticket that ended meanwhile would have dropped the peer at the next update.
            if (accounts::Tickets::transfer(peer.ticket, *from->tickets(), *to->tickets()))
                carried.push_back(std::move(peer));
        }
        moved = carried.size();
        target.adoptQueue(std::move(carried), source.continuity());
        const double now = net::now();
        from->refresh(now);
        to->refresh(now);
    }
    threads_.wake(to->job);
    if (moved > 0)
        log_.event("queue_moved",
                   from->label() + ": " + count(moved, "waiting player", "waiting players") +
                       " moved to " + to->label() + " for the next match",
                   {{"room", from->label()}, {"to", to->label()}, {"players", moved}});
}

// Duel without CPU opponents: two rooms each holding one human waiting for an opponent become
// one duel.
void RoomPool::bringDuellistsTogether() {
    std::vector<RoomPtr> lone;
    for (const RoomPtr& room : snapshot())
        if (!room->failed() && room->humans() == 1 && !room->running() && !room->joining() &&
            room->tickets()->arriving() == 0)  // an opponent on the way
            lone.push_back(room);
    while (lone.size() >= 2) {
        RoomPtr to = lone.front();
        RoomPtr from = lone.back();
        lone.erase(lone.begin());
        lone.pop_back();
        std::string name;
        {
            std::scoped_lock both(from->lock(), to->lock());
            net::Server& source = from->server();
            net::Server& target = to->server();
            int seat = -1;
            for (int s = 0; s < 2; ++s)
                if (source.seat(s).connected) seat = s;
            if (seat < 0 || target.isRunning() || source.isRunning()) continue;
            const uint64_t ticket = source.seat(seat).ticket;
            if (!accounts::Tickets::transfer(ticket, *from->tickets(), *to->tickets())) continue;
            const net::Server::Peer copy = source.seat(seat);
            if (!target.adoptSeat(source.takeSeat(seat), source.continuity())) {
                accounts::Tickets::transfer(ticket, *to->tickets(), *from->tickets());
                source.adoptSeat(copy, source.continuity());
                continue;
            }
            name = copy.name;
            const double now = net::now();
            from->refresh(now);
            to->refresh(now);
        }
        threads_.wake(to->job);
        log_.event("duellist_moved",
                   from->label() + ": " + printable(name) + " moved to " + to->label() +
                       " to meet the opponent waiting there",
                   {{"room", from->label()}, {"to", to->label()}, {"user", printable(name)}});
    }
}

PoolReport RoomPool::report() {
    PoolReport report;
    report.label = settings_.label;
    report.port = port_;
    report.maxRooms = settings_.maxRooms;
    const std::vector<RoomPtr> rooms = snapshot();
    for (const RoomPtr& room : rooms)
        report.rooms.push_back(room->report());
    report.drops = {unknownSender_, unknownTicket_, elsewhere_, inboxFull_};
    report.updateP99Ms = times_.updateMs(0.99);
    report.latenessP99Ms = times_.latenessMs(0.99);
    report.updates = times_.count();
    report.opened = opened_;
    report.closed = closed_;
    report.received = received_;
    report.sent = sent_;
    {
        std::lock_guard guard(retiredMutex_);
        report.counters = retired_;
    }
    for (const RoomPtr& room : rooms)
        add(report.counters, room->counters());
    return report;
}

void RoomPool::retire(Room& room) {
    std::lock_guard guard(retiredMutex_);
    add(retired_, room.counters());
}

void RoomPool::stopReceiving() {
    if (stopping_.exchange(true)) return;
    if (receiver_.joinable()) receiver_.join();
    threads_.remove(upkeepJob_);
}

void RoomPool::goodbye() {
    for (const RoomPtr& room : snapshot()) {
        size_t& told = told_[room->number()];
        told = std::max(told, room->goodbye());
    }
}

void RoomPool::closeAll() {
    for (const RoomPtr& room : snapshot()) {
        threads_.remove(room->job);
        log_.event(
            "room_closed",
            room->label() + " closed, goodbye sent to " +
                count(told_[room->number()], "player", "players"),
            {{"room", room->label()}, {"reason", "shutdown"}, {"told", told_[room->number()]}});
    }
    {
        std::lock_guard guard(routesMutex_);
        routes_.clear();
    }
    std::lock_guard guard(roomsMutex_);
    rooms_.clear();
    failing_.clear();
}

}  // namespace vs3::host
