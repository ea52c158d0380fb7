#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/server.hpp"

namespace vs3::host {

class Log;
class Metrics;
class UpdateTimes;

// Who is in a room, for `vs3-server status` and the log.
struct RoomReport {
    int number = 0;
    std::vector<std::string> seated;  // human pilots (and "a delegated CPU")
    std::vector<std::string> queued;  // ranked players waiting in this room
    int arriving = 0;                 // logins on their way here
    bool running = false;
    bool rankedMatch = false;
};

// One room of a pool: a match server fed through the pool's port, its own ticket table, the
// datagrams the pool routed to it, and its log of who came and went. The pool's threads update
// it. A room nobody is in or joining (and with no ranked match under way) runs its clock at a
// twentieth of real speed, 20 times a second, so an empty room flown by CPU pilots costs next
// to nothing; the moment a datagram arrives for it, it runs in real time again.
class Room {
  public:
    static constexpr size_t inboxLimit = 1024;
    static constexpr double idlePause = 0.05;
    static constexpr double idleSpeed = 0.05;

    // `options` come with the room's ticket table and the pool's send function; the room adds
    // its own receive function. Throws what net::Server throws.
    Room(std::string label, int number, net::ServerOptions options, Log& log,
         UpdateTimes* times = nullptr, Metrics* metrics = nullptr, std::string kind = {});
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    // One update at its due time (monotonic seconds); returns when the next is due. An
    // exception from the server marks the room failed instead of leaving.
    double run(double due);
    // Queues a datagram for the next update; false (dropped) when the inbox is full.
    bool deliver(const net::Address& from, net::bytes datagram);

    const std::string& label() const { return label_; }
    int number() const { return number_; }
    const std::shared_ptr<accounts::Tickets>& tickets() const { return tickets_; }

    // Read between updates, without the room's lock.
    int humans() const { return humans_; }
    int queued() const { return queued_; }
    bool planning() const { return planning_; }  // ranked: no match, free to plan the next
    bool running() const { return running_; }
    bool matchActive() const { return matchActive_; }
    // Monotonic time the ranked match under way started, as the room first saw it.
    double matchSince() const { return matchSince_; }
    bool joining() const { return challenges_ > 0; }
    bool idle() const { return idle_; }
    bool failed() const { return failed_; }
    // Monotonic time a human was last in, queued or joining here (or the room was chosen for
    // one).
    double lastWanted() const { return lastWanted_; }
    void wanted(double now) { lastWanted_ = now; }
    // Humans seated plus players queued right now, after any update under way (the figures
    // above may lag an admission by one update).
    int occupantsNow();
    std::string failure();
    RoomReport report();
    // The server's datagram and handshake counts after the last update.
    net::Server::Counters counters();

    // The server, for the pool's handovers; only with lock() held.
    std::mutex& lock() { return mutex_; }
    net::Server& server() { return *server_; }
    // With lock() held: the room's figures after a handover the pool made.
    void refresh(double now);

    // Called after an update whose set of client addresses changed: the pool routes them here.
    std::function<void(Room&, const std::vector<net::Address>& gone,
                       const std::vector<net::Address>& came)>
        onAddresses;

    // Shutdown and closing: one goodbye copy to everyone in the room (see net::Server); the
    // number of players it went to.
    size_t goodbye();
    uint64_t job = 0;  // the pool's TickPool job

  private:
    bool busy();
    bool popDatagram(net::Address& from, net::bytes& datagram);
    void publish(double now);
    void logSeats();

    std::string label_;
    int number_ = 0;
    std::shared_ptr<accounts::Tickets> tickets_;
    Log& log_;
    UpdateTimes* times_;
    Metrics* metrics_;
    std::string kind_;
    std::mutex mutex_;
    std::unique_ptr<net::Server> server_;
    double clock_ = 0;    // the server's clock: real time, slowed while idle
    double lastDue_ = 0;  // due time of the previous update

    std::mutex inboxMutex_;
    std::deque<std::pair<net::Address, net::bytes>> inbox_;

    std::atomic<int> humans_{0}, queued_{0}, challenges_{0};
    std::atomic<bool> planning_{false}, running_{false}, matchActive_{false};
    std::atomic<bool> idle_{false}, failed_{false};
    std::atomic<double> lastWanted_{0};
    std::atomic<double> matchSince_{0};
    std::vector<net::Address> addresses_;  // routed here after the last update

    std::mutex reportMutex_;
    std::string failure_;
    std::array<std::string, 8> seatedNames_;
    std::vector<std::string> queuedNames_;
    net::Server::Counters counters_;
};

}  // namespace vs3::host
