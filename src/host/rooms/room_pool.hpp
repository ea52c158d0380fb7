#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/rooms/ranked_wait.hpp"
#include "host/rooms/room.hpp"
#include "host/rooms/update_times.hpp"
#include "net/socket.hpp"
#include "server/server.hpp"

namespace vs3::host {

class Log;
class Metrics;
class TickPool;
class TicketBook;

enum class RoomKind { Casual, Duel, Ranked };

struct PoolSettings {
    std::string label;  // "casual", "duel" or "ranked": the log's and the report's name
    RoomKind kind = RoomKind::Casual;
    unsigned port = 0;  // 0 = any free port
    std::string bindAddress = "0.0.0.0";
    unsigned maxRooms = 1;
    double closeAfter = 60;  // seconds an extra room stays open without anyone in it
    // Rules, arena, map, CPU pilots, ranked hooks and profiles of every room; the pool adds
    // the room's ticket table and its own port.
    net::ServerOptions server;
    Metrics* metrics = nullptr;  // room update times go there too
};

// Datagrams the pool dropped before any room saw them, by reason.
struct PoolDrops {
    uint64_t unknownSender = 0;  // from nobody in a room, and not a well-formed Hello or Auth
    uint64_t unknownTicket = 0;  // a Hello or Auth whose ticket no table of the host holds
    uint64_t elsewhere = 0;      // an Auth for a ticket of another pool's room
    uint64_t inboxFull = 0;      // the room's inbox held a thousand unread datagrams
};

struct PoolReport {
    std::string label;
    unsigned port = 0;
    unsigned maxRooms = 0;
    std::vector<RoomReport> rooms;
    PoolDrops drops;
    double updateP99Ms = 0;  // room updates since start (or the last clearTimes)
    double latenessP99Ms = 0;
    uint64_t updates = 0;
    uint64_t opened = 0, closed = 0;
    // Datagrams through the port since start, and what the rooms (closed ones too) counted.
    uint64_t received = 0, sent = 0;
    net::Server::Counters counters;
};

// The rooms of one kind behind its one UDP port. The pool reads every datagram and hands it to
// the room that holds its sender; a Hello or Auth from anyone else goes to the room whose
// table holds its ticket, and a Hello first moves an unused ticket to the room that should
// seat it: the room with the most players that still has a place for one (a waiting duellist
// meets the next; ranked players wait in a room free to plan the next match). Rooms open when
// every one is full and close after closeAfter seconds without anyone; one always stays.
// Ranked queues move on to a room that can plan as soon as their room's match starts, and two
// lone duellists are brought together.
class RoomPool {
  public:
    static constexpr size_t rankedQueueCapacity = 56;
    static constexpr double upkeepPause = 0.1;

    // Throws std::runtime_error when the port cannot be bound, and what net::Server throws.
    RoomPool(PoolSettings settings, TicketBook& book, TickPool& threads, Log& log);
    ~RoomPool();
    RoomPool(const RoomPool&) = delete;
    RoomPool& operator=(const RoomPool&) = delete;

    unsigned port() const { return port_; }
    const std::string& label() const { return settings_.label; }
    RoomKind kind() const { return settings_.kind; }

    // The table for a new player ticket: the room placement chooses now, opened if need be;
    // null when every room is full and no more may open.
    std::shared_ptr<accounts::Tickets> placeLogin();
    // Ranked: what the queue of the room holding this ticket table waits for; nothing when no
    // ranked room of this pool holds it.
    std::optional<RankedWait> rankedWait(uint64_t table);
    PoolReport report();
    void clearTimes() { times_.clear(); }
    // Rooms (and players in them) right now.
    size_t rooms();
    size_t players();

    // Shutdown, once the threads have stopped updating: stop reading, then goodbyes (one copy
    // per call to every room, side by side), then close every room with a line of log.
    void stopReceiving();
    void goodbye();
    void closeAll();

  private:
    using RoomPtr = std::shared_ptr<Room>;

    void receiveLoop();
    void route(const net::Address& from, net::bytes& datagram);
    RoomPtr roomOfTicket(uint64_t ticket, bool hello);
    RoomPtr roomOfTable(uint64_t table);
    RoomPtr place(const RoomPtr& keep, uint64_t ticket);
    bool takes(Room& room, int load, bool second) const;
    int load(Room& room, uint64_t ticket, bool exact);
    RoomPtr open();
    void deliver(const RoomPtr& room, const net::Address& from, net::bytes& datagram);
    void reroute(const RoomPtr& room, const std::vector<net::Address>& gone,
                 const std::vector<net::Address>& came);
    double upkeep(double due);
    void closeIdle(double now);
    void finishFailed();
    void balanceQueues();
    void moveQueue(const RoomPtr& from, const RoomPtr& to);
    void bringDuellistsTogether();
    void close(const RoomPtr& room, const std::string& why);
    // A closing room's counts stay in the pool's totals.
    void retire(Room& room);
    size_t players(Room& room) const;
    std::vector<RoomPtr> snapshot();
    std::string census();

    PoolSettings settings_;
    TicketBook& book_;
    TickPool& threads_;
    Log& log_;
    net::Socket socket_;
    unsigned port_ = 0;
    UpdateTimes times_;

    std::mutex placing_;  // one placement (and room opening) at a time
    std::mutex roomsMutex_;
    std::vector<RoomPtr> rooms_;
    struct Failing {
        RoomPtr room;
        int goodbyes = 0;
        size_t told = 0;
    };
    std::vector<Failing> failing_;  // failed rooms saying goodbye, upkeep by upkeep
    std::map<int, size_t> told_;    // shutdown: players each room said goodbye to

    std::mutex routesMutex_;
    std::unordered_map<uint64_t, RoomPtr> routes_;

    std::atomic<uint64_t> unknownSender_{0}, unknownTicket_{0}, elsewhere_{0}, inboxFull_{0};
    std::atomic<uint64_t> opened_{0}, closed_{0};
    std::atomic<uint64_t> received_{0}, sent_{0};
    std::mutex retiredMutex_;
    net::Server::Counters retired_;
    uint64_t upkeepJob_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread receiver_;
};

}  // namespace vs3::host
