/*
 * Renders a HostReport twice: statusText as readable lines per pool and room followed by host
 * totals, and figuresText as "name value" lines for tools. Both count a room's players as seated
 * plus queued, leaving out arrivals. Both add up the four PoolDrops counters as the datagrams
 * dropped before any room.
 */
#include "host/ops/status_text.hpp"

#include <algorithm>

namespace vs3::host {

namespace {

// count(1, "room", "rooms") gives "1 room"; 0 and 2 take the plural, as in "0 rooms".
std::string count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// {"A", "B"} gives "A, B"; an empty list gives "".
std::string names(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& name : list)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

// Example: two seated pilots in a running unranked room give "  room 3: 2 players, playing;
// seated: A, B". A ranked match is named in place of "playing".
std::string roomLine(const RoomReport& room) {
    std::string line = "  room " + std::to_string(room.number) + ": ";
    const size_t players = room.seated.size() + room.queued.size();
    line += players == 0 ? "empty" : count(players, "player", "players");
    if (room.rankedMatch)
        line += ", ranked match";
    else if (room.running)
        line += ", playing";
    if (!room.seated.empty()) line += "; seated: " + names(room.seated);
    if (!room.queued.empty()) line += "; queued: " + names(room.queued);
    // The word is the same in both forms: "1 arriving", "3 arriving".
    if (room.arriving > 0)
        line += "; " + count(static_cast<size_t>(room.arriving), "arriving", "arriving");
    return line + "\n";
}

}  // namespace

std::string statusText(const HostReport& report) {
    std::string text;
    size_t rooms = 0, players = 0;
    for (const PoolReport& pool : report.pools) {
        text += pool.label + " rooms on UDP " + std::to_string(pool.port) + ": " +
                std::to_string(pool.rooms.size()) + " of at most " + std::to_string(pool.maxRooms) +
                " open\n";
        for (const RoomReport& room : pool.rooms) {
            text += roomLine(room);
            players += room.seated.size() + room.queued.size();
        }
        rooms += pool.rooms.size();
        const PoolDrops& d = pool.drops;
        // The breakdown line appears only when at least one counter is nonzero.
        const uint64_t dropped = d.unknownSender + d.unknownTicket + d.elsewhere + d.inboxFull;
        if (dropped > 0)
            text += "  dropped before any room: " + std::to_string(d.unknownSender) +
                    " from strangers, " + std::to_string(d.unknownTicket) + " unknown tickets, " +
                    std::to_string(d.elsewhere) + " for other rooms, " +
                    std::to_string(d.inboxFull) + " with a full room\n";
    }
    // Players and rooms are summed over all pools; maxPlayers is the host-wide limit.
    text += "host: " + count(players, "player", "players") + " in " +
            count(rooms, "room", "rooms") + " (at most " + std::to_string(report.maxPlayers) +
            " players), " + count(report.threads, "room thread", "room threads") + "\n";
    return text;
}

// Each pool's lines carry its label and "_" as prefix, so a label L gives "L_rooms", "L_players"
// and so on.
std::string figuresText(const HostReport& report) {
    std::string text;
    size_t players = 0;
    uint64_t updates = 0;
    double updateP99 = 0, lateP99 = 0;
    for (const PoolReport& pool : report.pools) {
        size_t poolPlayers = 0;
        for (const RoomReport& room : pool.rooms)
            poolPlayers += room.seated.size() + room.queued.size();
        players += poolPlayers;
        const PoolDrops& d = pool.drops;
        const std::string p = pool.label + "_";
        text += p + "rooms " + std::to_string(pool.rooms.size()) + "\n" + p + "players " +
                std::to_string(poolPlayers) + "\n" + p + "opened " + std::to_string(pool.opened) +
                "\n" + p + "closed " + std::to_string(pool.closed) + "\n" + p + "dropped " +
                std::to_string(d.unknownSender + d.unknownTicket + d.elsewhere + d.inboxFull) +
                "\n";
        updates += pool.updates;
        // The p99 figures are the highest of the pools' own quantiles, not a quantile over all
        // updates; std::to_string prints them with six decimals.
        updateP99 = std::max(updateP99, pool.updateP99Ms);
        lateP99 = std::max(lateP99, pool.latenessP99Ms);
    }
    text += "players " + std::to_string(players) + "\nroom_updates " + std::to_string(updates) +
            "\nupdate_p99_ms " + std::to_string(updateP99) + "\nlate_p99_ms " +
            std::to_string(lateP99) + "\nroom_threads " + std::to_string(report.threads) + "\n";
    return text;
}

}  // namespace vs3::host
