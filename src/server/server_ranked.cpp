/*
 * Ties the room to ranked matchmaking. It gathers eligible humans as entrants, lets the match
 * planner pick a roster, and stages the new seats, a game copy and the map aside, so a rejected
 * ticket admission or a reservation conflict leaves the room as it was. In direct mode directStart
 * admits whoever is seated instead. While a match runs, rankedDepartures forfeits humans who are
 * gone or silent, and rankedPlacements assigns finishing places and reports the result at match
 * over. refillQueue sends everyone back to the queue in planner mode.
 */
#include <algorithm>

#include "net/replication.hpp"
#include "server/server.hpp"

namespace vs3::net {

namespace {

// Scheduling is tried at most every 0.25 s. A human who is still alive forfeits after 30 s without
// input.
constexpr double scheduleGap = 0.25;
constexpr double forfeitSilence = 30;

// The identity that lets roster entries be matched back to queued peers.
std::string humanIdentity(int64_t accountId) {
    return std::string(ranked::humanPrefix) + std::to_string(accountId);
}

}  // namespace

// The hook wrapper's way of saying the ticket check refused the selection.
class Server::AdmissionRejected : public std::runtime_error {
  public:
    // Thrown from the wrapped start hook to unwind the planner's schedule call; scheduleRanked
    // catches it and commits nothing.
    AdmissionRejected() : std::runtime_error("Ranked admission rejected") {}
};

// Everything a scheduled match would change, built aside and committed only on success.
struct Server::Staging {
    std::deque<Peer> queue;
    std::array<Peer, 8> seats;
    std::vector<accounts::Tickets::RankedAdmission> admissions;
    std::optional<Game> game;
    ReplayEngines engines;
    std::array<int32_t, 8> profiles{};
    bytes map;
};

std::vector<ranked::MatchmakingEntrant> Server::matchmakingEntrants(double t) {
    std::vector<ranked::MatchmakingEntrant> entrants;
    // No entrants are offered while a match is active.
    if (match.active()) return entrants;
    auto offer = [&](const Peer& peer) {
        // CPU clients, peers without an account, silent peers and peers with inactive tickets are
        // left out.
        if (!peer.connected || peer.cpuClient || peer.accountId <= 0 ||
            t - peer.lastHeard > silenceLimit || !ticketActive(peer.ticket))
            return;
        entrants.push_back({humanIdentity(peer.accountId), peer.name, false, peer.admittedAt});
    };
    for (const Peer& peer : seats)
        offer(peer);
    for (const Peer& peer : queue)
        offer(peer);
    // Oldest waiting first; the stable sort keeps seats ahead of queued peers when their times are
    // equal.
    std::stable_sort(entrants.begin(), entrants.end(),
                     [](const auto& a, const auto& b) { return a.waitingSince < b.waitingSince; });
    return entrants;
}

void Server::scheduleRanked(double t) {
    if (!plannerMode() || match.active() || game.phase != Playing || t < nextScheduleAt) return;
    // The rate limit is set before the empty check, so an empty pool also waits for the next slot.
    nextScheduleAt = t + scheduleGap;
    std::vector<ranked::MatchmakingEntrant> entrants = matchmakingEntrants(t);
    if (entrants.empty()) return;

    Staging staging;
    staging.queue = queue;
    ranked::Hooks hooks = *options.hooks;
    // Wraps the real start hook in the ticket admission of the staged humans; a refusal throws
    // instead of returning an id.
    hooks.start = [this, &staging](const std::vector<ranked::Player>& players) {
        std::string id;
        auto start = [&] { id = options.hooks->start(players); };
        if (!options.tickets->admitRanked(staging.admissions, start)) throw AdmissionRejected();
        return id;
    };
    // Moves each roster human from the staged queue into staged seat i. It returns false when that
    // human is no longer queued or has gone silent.
    auto guard = [this, &staging, t](const ranked::PlannedRoster& roster) {
        // The staged map uses mapRevision + 1, so the revision must have room to advance.
        if (mapRevision == 0xFFFFFFFF) throw std::runtime_error("Ranked epoch exhausted");
        for (size_t i = 0; i < roster.players.size(); ++i) {
            if (roster.players[i].cpu) continue;
            auto it = std::find_if(staging.queue.begin(), staging.queue.end(), [&](const Peer& p) {
                return humanIdentity(p.accountId) == roster.players[i].identity;
            });
            if (it == staging.queue.end() || t - it->lastHeard > silenceLimit) return false;
            Peer& seat = staging.seats[i];
            seat = std::move(*it);
            staging.queue.erase(it);
            staging.admissions.push_back({seat.ticket, seat.accountId});
            // A new session per scheduled seat; streamMaps keeps resending the welcome until the
            // map lands.
            seat.session = randomToken();
            clearMapStream(seat);
            seat.missedTicks = 0;
            seat.lastInputAt = t;
        }
        // The engines and profiles are captured before the reset as the recording's opening state.
        staging.game.emplace(game);
        staging.engines = enginesOf(*staging.game);
        staging.profiles = staging.game->seatProfiles;
        staging.game->resetMatch();
        staging.game->rankedProfileRoster(roster.profiles);
        staging.map = mapData(*staging.game, mapRevision + 1);
        return true;
    };

    try {
        ranked::PlannedRoster roster = match.schedule(hooks, entrants, t, guard);
        // An empty roster commits nothing.
        if (roster.empty()) return;
        game = std::move(*staging.game);
        seats = std::move(staging.seats);
        queue = std::move(staging.queue);
        mapPayload = std::move(staging.map);
        ++mapRevision;
        rankedSeatCount = static_cast<uint32_t>(roster.players.size());
        openingEngines = staging.engines;
        openingProfiles = staging.profiles;
        openingRoster = ReplayRoster::Profiles;
        openingRosterProfiles = roster.profiles;
        openingRosterSeats = 0;
        beginRecording();
        running = false;
        cpuIntents.fill({});
        cpuThinkAt.fill(0);
        // Seated peers are welcomed with their new sessions.
        for (int s = 0; s < seatCount(); ++s)
            if (seats[s].connected) welcome(seats[s], s);
    } catch (const AdmissionRejected&) {
    } catch (const ranked::ReservationConflict&) {
    }
}

// Starts a ranked match from whoever sits in the seats (direct mode).
bool Server::directStart() {
    std::vector<ranked::Player> players;
    std::vector<accounts::Tickets::RankedAdmission> admissions;
    for (int s = 0; s < seatCount(); ++s) {
        const Peer& peer = seats[s];
        if (!peer.connected || peer.cpuClient) {
            // Empty and CPU seats enter as CPU players identified by their seat profile.
            const int profile = game.seatProfiles[s];
            const int id = static_cast<int>(game.cpuProfiles[std::clamp(profile, 0, 7)].id);
            players.push_back(
                {std::string(ranked::cpuPrefix) + std::to_string(profile), cpuName(id), true});
            continue;
        }
        players.push_back({humanIdentity(peer.accountId), peer.name, false});
        admissions.push_back({peer.ticket, peer.accountId});
    }
    if (admissions.empty()) {
        // A match without humans is allowed only with a directStart hook.
        if (!options.hooks->directStart) throw std::logic_error("Ranked human admission required");
        match.start(*options.hooks, players);
        return true;
    }
    // Returns whether the ticket admission accepted the seated humans around the start.
    return options.tickets->admitRanked(admissions, [&] { match.start(*options.hooks, players); });
}

void Server::rankedDepartures(double t) {
    if (!match.active()) return;
    // Player k sits in seat k.
    for (size_t k = 0; k < match.players.size() && k < seats.size(); ++k) {
        if (match.players[k].cpu) continue;
        const Peer& peer = seats[k];
        // Silence counts only while the seat's ship is alive.
        const bool silent = t - peer.lastInputAt > forfeitSilence && game.ships[k].alive;
        if (!peer.connected || silent) {
            game.rankedForfeit(static_cast<int>(k));
            recorder.forfeit(static_cast<int>(k));
        }
    }
}

void Server::rankedPlacements(double t) {
    const size_t count = std::min(match.players.size(), seats.size());
    uint32_t remaining = 0;
    // With two ships alive and unplaced and one just out, remaining is 2 and the one out gets
    // place 3; ships lost in the same tick share a place.
    for (size_t k = 0; k < count; ++k)
        if (match.placements[k] == 0 && game.ships[k].lives > 0) ++remaining;
    for (size_t k = 0; k < count; ++k)
        if (match.placements[k] == 0 && game.ships[k].lives <= 0)
            match.placements[k] = remaining + 1;
    if (game.phase != MatchOver) return;
    std::vector<std::optional<ranked::Combat>> combats;
    for (size_t k = 0; k < match.players.size(); ++k) {
        // Negative kill and death counts are reported as 0.
        const Ship& ship = game.ships[std::min(k, seats.size() - 1)];
        combats.push_back(ranked::Combat{static_cast<uint64_t>(std::max(ship.kills, 0)),
                                         static_cast<uint64_t>(std::max(ship.deaths, 0))});
    }
    const std::string id = match.id;
    match.finish(*options.hooks, combats);
    finishRecording(id);
    // Resets the silence clock so the finished match does not count toward a forfeit.
    for (Peer& peer : seats)
        if (peer.connected) peer.lastInputAt = t;
}

// Planner mode, end of a match: everyone goes back to the queue for the next one.
void Server::refillQueue() {
    for (int s = 0; s < maxSeats; ++s) {
        // Every seat is cleared, including empty ones.
        if (seats[s].connected) queue.push_back(std::move(seats[s]));
        clearSeat(s, "back to the queue");
    }
    for (Peer& peer : queue)
        queueNotice(peer);
}

}  // namespace vs3::net
