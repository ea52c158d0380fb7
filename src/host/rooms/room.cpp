/*
 * One pool-driven room. run(due) advances the server clock, updates the server (which pulls
 * datagrams from this room's inbox) and then publishes atomic figures and logs seat changes.
 * mutex_ guards the server during updates and the pool's handovers. inboxMutex_ guards the inbox
 * that deliver fills. reportMutex_ guards the failure text, counters and name lists read by status
 * queries. publish keeps a sorted set of client addresses and passes only its differences to
 * onAddresses, so the pool can update its routing.
 */
#include "host/rooms/room.hpp"

#include <algorithm>
#include <stdexcept>

#include "host/log.hpp"
#include "host/metrics.hpp"
#include "host/rooms/update_times.hpp"
#include "net/codec.hpp"

namespace vs3::host {

namespace {

// Seconds behind its due time after which a room gives up its update phase instead of catching up.
constexpr double catchUpLimit = 0.1;

std::string players(size_t count) {
    return std::to_string(count) + (count == 1 ? " player" : " players");
}

// Strict order by ip, then port; sort and both set_difference calls must use this same order.
bool before(const net::Address& a, const net::Address& b) {
    return a.ip != b.ip ? a.ip < b.ip : a.port < b.port;
}

}  // namespace

Room::Room(std::string label, int number, net::ServerOptions options, Log& log, UpdateTimes* times,
           Metrics* metrics, std::string kind)
    : label_(std::move(label)),
      number_(number),
      tickets_(options.tickets),
      log_(log),
      times_(times),
      metrics_(metrics),
      kind_(std::move(kind)) {
    // The server's receive pulls from this room's inbox, which deliver fills from the pool's side.
    options.link.receive = [this](net::Address& from, net::bytes& datagram) {
        return popDatagram(from, datagram);
    };
    // Starting lastDue_ at now means the first run advances the clock by due - now.
    clock_ = lastDue_ = net::now();
    lastWanted_ = clock_;
    server_ = std::make_unique<net::Server>(std::move(options), clock_);
    // Publishing here makes the figures valid before the first run; onAddresses is not set yet, so
    // no callback fires.
    publish(clock_);
}

Room::~Room() = default;

bool Room::deliver(const net::Address& from, net::bytes datagram) {
    std::lock_guard guard(inboxMutex_);
    // At 1024 queued datagrams new ones are refused, and the caller learns this from the false
    // return.
    if (inbox_.size() >= inboxLimit) return false;
    inbox_.emplace_back(from, std::move(datagram));
    return true;
}

bool Room::popDatagram(net::Address& from, net::bytes& datagram) {
    std::lock_guard guard(inboxMutex_);
    if (inbox_.empty()) return false;
    from = inbox_.front().first;
    datagram = std::move(inbox_.front().second);
    inbox_.pop_front();
    return true;
}

// Queued datagrams also count as busy, so an idle room returns to real speed on the update after
// traffic arrives.
bool Room::busy() {
    // A ranked match runs to its end in real time even when every human has left, so its
    // result and ratings arrive when they should.
    const net::Server& server = *server_;
    if (!server.waiting().empty() || server.challengeCount() > 0 || server.rankedMatch().active())
        return true;
    for (int s = 0; s < 8; ++s)
        if (server.seat(s).connected) return true;
    std::lock_guard guard(inboxMutex_);
    return !inbox_.empty();
}

double Room::run(double due) {
    std::lock_guard guard(mutex_);
    const double started = net::now();
    // A failed room is never updated again; it asks to be run one second from now.
    if (failed_) return started + 1;
    const bool active = busy();
    // The max keeps the clock from moving back if a due time is earlier than the last one. Idle,
    // with dues 0.05 s apart, the clock moves 0.0025 s per update.
    clock_ += std::max(0.0, due - lastDue_) * (active ? 1.0 : idleSpeed);
    lastDue_ = due;
    try {
        server_->update(clock_);
    } catch (const std::exception& e) {
        std::lock_guard report(reportMutex_);
        // The text is set under reportMutex_ because failure() reads it from other threads.
        failure_ = e.what();
        failed_ = true;
    }
    const double finished = net::now();
    // Only active updates are timed; started - due is how late this update began.
    if (times_ && active) times_->record(finished - started, started - due);
    if (metrics_ && active) metrics_->roomUpdate(kind_, finished - started);
    {
        std::lock_guard report(reportMutex_);
        counters_ = server_->counters();
    }
    // A failed room keeps the figures of its last good update.
    if (!failed_) {
        publish(finished);
        logSeats();
    }
    idle_ = !active;
    // Idle rooms are next due 0.05 s after this due time, not after now.
    if (!active) return due + idlePause;
    // Busy rooms keep an exact 120 Hz phase, so snapshots leave every fourth update; a room
    // that fell behind (its thread starved) catches up update by update, earliest due first
    // among all rooms, and only one hopelessly late starts a new phase.
    const double next = due + net::Server::tickTime;
    // With due at 10.0, next is one tick later. If the update finished at 10.05, next is already
    // past but within 0.1 s, so it is returned and the pool runs the room again at once. If it
    // finished at 10.2, next is more than 0.1 s behind, so 10.2 starts a new phase.
    return next < finished - catchUpLimit ? finished : next;
}

// Called by the pool with lock() held after it moved players in or out.
void Room::refresh(double now) {
    publish(now);
    logSeats();
}

void Room::publish(double now) {
    const net::Server& server = *server_;
    int humans = 0;
    std::vector<net::Address> addresses;
    for (int s = 0; s < 8; ++s) {
        const net::Server::Peer& peer = server.seat(s);
        if (!peer.connected) continue;
        addresses.push_back(peer.address);
        if (!peer.cpuClient) ++humans;
    }
    for (const net::Server::Peer& peer : server.waiting())
        addresses.push_back(peer.address);
    humans_ = humans;
    queued_ = static_cast<int>(server.waiting().size());
    challenges_ = static_cast<int>(server.challengeCount());
    const bool matchActive = server.rankedMatch().active();
    // matchSince_ is set only when a match first appears, at the time of this publish, so it can
    // lag the real start by one update.
    if (matchActive && !matchActive_) matchSince_ = now;
    matchActive_ = matchActive;
    // The room is free to plan only while no ranked match is active and the current game is
    // Playing.
    planning_ = !matchActive_ && server.currentGame().phase == Playing;
    running_ = server.isRunning();
    // Seats held by delegated CPUs alone do not keep the room wanted.
    if (humans > 0 || queued_ > 0 || challenges_ > 0) lastWanted_ = now;

    std::sort(addresses.begin(), addresses.end(), before);
    // An unchanged address set skips the callback.
    if (addresses == addresses_) return;
    std::vector<net::Address> gone, came;
    // gone is the old set minus the new one, and came is the new set minus the old; both inputs
    // are sorted by before.
    std::set_difference(addresses_.begin(), addresses_.end(), addresses.begin(), addresses.end(),
                        std::back_inserter(gone), before);
    std::set_difference(addresses.begin(), addresses.end(), addresses_.begin(), addresses_.end(),
                        std::back_inserter(came), before);
    addresses_ = std::move(addresses);
    // When reached from run or refresh, the callback runs with the room's lock held.
    if (onAddresses) onAddresses(*this, gone, came);
}

void Room::logSeats() {
    const net::Server& server = *server_;
    std::lock_guard guard(reportMutex_);
    for (int s = 0; s < 8; ++s) {
        const net::Server::Peer& peer = server.seat(s);
        std::string name = peer.connected ? (peer.cpuClient ? "a delegated CPU" : peer.name) : "";
        std::string& known = seatedNames_[static_cast<size_t>(s)];
        if (name == known) continue;
        // humans_ was just updated by publish, so the count matches this update.
        const std::string count = " (" + players(static_cast<size_t>(humans_)) + " here)";
        if (!known.empty()) {
            // The server's reason for the departure may be empty, in which case the structured
            // event says "unknown".
            const std::string& why = server.departure(s);
            log_.event("seat_left",
                       label_ + ": " + printable(known) + " left seat " + std::to_string(s) +
                           (why.empty() ? "" : " (" + why + ")") + count,
                       {{"room", label_},
                        {"user", printable(known)},
                        {"seat", s},
                        {"why", why.empty() ? "unknown" : why},
                        {"players", humans_.load()}});
        }
        if (!name.empty())
            log_.event(
                "seat_joined",
                label_ + ": " + printable(name) + " joined seat " + std::to_string(s) + count,
                {{"room", label_},
                 {"user", printable(name)},
                 {"seat", s},
                 {"players", humans_.load()}});
        known = name;
    }
    // The names are compared in order. A reordering with the same count refreshes the list without
    // a log line; only a change in count is logged.
    if (server.waiting().size() != queuedNames_.size() ||
        !std::equal(queuedNames_.begin(), queuedNames_.end(), server.waiting().begin(),
                    [](const std::string& name, const net::Server::Peer& peer) {
                        return name == peer.name;
                    })) {
        const bool countChanged = server.waiting().size() != queuedNames_.size();
        queuedNames_.clear();
        for (const net::Server::Peer& peer : server.waiting())
            queuedNames_.push_back(peer.name);
        if (countChanged)
            log_.event(
                "queue_changed",
                label_ + ": " + std::to_string(queuedNames_.size()) + " waiting in the queue",
                {{"room", label_}, {"queued", queuedNames_.size()}});
    }
}

// Taking mutex_ waits out any update under way and reads the server directly, unlike humans() and
// queued(), which may lag by one update.
int Room::occupantsNow() {
    std::lock_guard guard(mutex_);
    int count = static_cast<int>(server_->waiting().size());
    for (int s = 0; s < 8; ++s)
        if (server_->seat(s).connected && !server_->seat(s).cpuClient) ++count;
    return count;
}

net::Server::Counters Room::counters() {
    std::lock_guard guard(reportMutex_);
    return counters_;
}

std::string Room::failure() {
    std::lock_guard guard(reportMutex_);
    return failure_;
}

RoomReport Room::report() {
    RoomReport report;
    report.number = number_;
    // The flags are atomics read without a lock; the name lists need reportMutex_ because logSeats
    // rewrites them.
    report.running = running_;
    report.rankedMatch = matchActive_;
    {
        std::lock_guard guard(reportMutex_);
        for (const std::string& name : seatedNames_)
            if (!name.empty()) report.seated.push_back(printable(name));
        for (const std::string& name : queuedNames_)
            report.queued.push_back(printable(name));
    }
    if (tickets_) report.arriving = static_cast<int>(tickets_->arriving());
    return report;
}

size_t Room::goodbye() {
    std::lock_guard guard(mutex_);
    // Counted before sending: waiting peers plus every connected seat, delegated CPUs included.
    size_t told = server_->waiting().size();
    for (int s = 0; s < 8; ++s)
        if (server_->seat(s).connected) ++told;
    try {
        server_->goodbye();
    } catch (const std::exception&) {
        // A room that failed may fail again here; its players still time out.
    }
    return told;
}

}  // namespace vs3::host
