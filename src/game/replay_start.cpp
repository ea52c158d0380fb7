/*
 * Turns a game into a ReplayStart and back. replayStartOf captures settings, rankings, random
 * engines and each seat's carried stats at the moment a match or round opens. replayStartGame
 * checks every field against fixed ranges, then rebuilds the Game through build, either as a new
 * match or as the round that follows, and turns any exception into an empty result. build sets the
 * recorded engines before the reset calls that use them, so the rebuilt game goes through the same
 * opening as the recorded one.
 */
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "game/replay.hpp"
#include "game/simulation.hpp"

namespace vs3 {

namespace {

// Only a next-round opening of a RandomFrontier speed race without a custom map stores the engine
// that built the terrain. replayStartInRange requires buildRng to be present in exactly this case.
bool keepsBuildRng(const ReplayStart& start) {
    return start.opening == ReplayOpening::NextRound && start.mode == MatchMode::SpeedRace &&
           start.arena == ArenaId::RandomFrontier && start.customMap.empty();
}

bool validRanking(const Ranking& ranking) {
    for (const float t : ranking.bestRaceTimes)
        if (!std::isfinite(t) || t < 0 || t > 180) return false;
    for (const int32_t score : ranking.duelScores)
        if (score < 0 || score > 100000000) return false;
    return true;
}

bool validCarried(const ReplayCarried& c) {
    constexpr int32_t most = 100000000;
    const auto counter = [](int32_t v) { return v >= 0 && v <= most; };
    // Lives are limited to 0..5, counters to 0..100000000, and alive time to a finite 0..1e7.
    return c.lives >= 0 && c.lives <= 5 && counter(c.score) && counter(c.shotsFired) &&
           counter(c.hits) && counter(c.kills) && counter(c.deaths) && std::isfinite(c.aliveTime) &&
           c.aliveTime >= 0 && c.aliveTime <= 1e7f;
}

// The CPU pilots within the ranges a profile file may give them.
bool validProfiles(const std::array<CpuProfile, 8>& profiles) {
    // validateCpuProfile reports an out-of-range profile by throwing std::invalid_argument, which
    // becomes false here.
    try {
        for (const CpuProfile& profile : profiles)
            validateCpuProfile(profile);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

}  // namespace

// Bounds every field build reads before any of it is used: for example, seat profile indices must
// be 0..7.
bool replayStartInRange(const ReplayStart& s) {
    const auto arena = static_cast<int>(s.arena);
    const auto rules = static_cast<int>(s.rules);
    const auto mode = static_cast<int>(s.mode);
    if (arena < 0 || arena >= arenaCount || rules < 0 || rules > 2 || mode < 0 || mode > 6)
        return false;
    if (s.raceFuel < 10 || s.raceFuel > 182 || s.waitingSeats > 0xFF) return false;
    if (s.customMap.size() > maxReplayMapBytes || !validRanking(s.ranking) ||
        !validProfiles(s.cpuProfiles))
        return false;
    for (int seat = 0; seat < maxSeats; ++seat) {
        if (s.seatProfiles[seat] < 0 || s.seatProfiles[seat] > 7) return false;
        if (s.names[seat].size() > maxReplayNameBytes || !validCarried(s.carried[seat]))
            return false;
    }
    if (s.buildRng.has_value() != keepsBuildRng(s)) return false;
    // Each roster kind allows only its own data: None allows neither seats nor profiles, Seats
    // allows no profiles, Profiles allows no seats and at most 8 profiles.
    switch (s.roster) {
        case ReplayRoster::None:
            return s.rosterSeats == 0 && s.rosterProfiles.empty();
        case ReplayRoster::Seats:
            return s.rosterProfiles.empty();
        case ReplayRoster::Profiles:
            return s.rosterSeats == 0 && s.rosterProfiles.size() <= 8;
    }
    // Reached only for a roster value outside the enum.
    return false;
}

namespace {

void setEngines(Game& game, const ReplayEngines& engines) {
    game.rng = engines.rng;
    game.arenaRng = engines.arenaRng;
    game.pickupRng = engines.pickupRng;
}

// The Game of the start, or an exception from the simulation's own checks.
void build(const ReplayStart& s, Game& g) {
    g.setCpuProfiles(s.cpuProfiles);
    g.battleRules = s.rules;
    if (!s.customMap.empty()) {
        CustomArena arena;
        std::istringstream in(s.customMap);
        if (!readCustomArena(in, arena) || arena.spawnCount < g.seatCount())
            throw std::invalid_argument("replay custom arena");
        g.customSpawnCount = arena.spawnCount;
        g.customWalls = std::move(arena.walls);
        g.customSpawns = arena.spawns;
    }
    g.arena = s.arena;
    g.mode = s.mode;
    g.raceFuel = s.raceFuel;
    // Assigns only the Ranking base of the game.
    static_cast<Ranking&>(g) = s.ranking;
    g.seatProfiles = s.seatProfiles;
    if (s.opening == ReplayOpening::NewMatch) {
        // Engines are set before resetMatch, so the reset draws from the recorded engines.
        setEngines(g, s.engines);
        g.resetMatch();
    } else {
        // The terrain in play first, then the round that follows it.
        if (s.buildRng) g.arenaRng = *s.buildRng;
        g.resetMatch();
        // Overwrites the stats resetMatch reset with those carried into the round.
        for (int seat = 0; seat < maxSeats; ++seat) {
            Ship& ship = g.ships[seat];
            const ReplayCarried& c = s.carried[seat];
            ship.lives = c.lives;
            ship.score = c.score;
            ship.shotsFired = c.shotsFired;
            ship.hits = c.hits;
            ship.kills = c.kills;
            ship.deaths = c.deaths;
            ship.aliveTime = c.aliveTime;
        }
        setEngines(g, s.engines);
        // The phase startNextRound is entered from: MatchOver for a speed race, RoundOver
        // otherwise.
        g.phase = s.mode == MatchMode::SpeedRace ? MatchOver : RoundOver;
        g.startNextRound();
    }
    // Checked only after the build, since the walls exist only once the arena has been built.
    if (g.hasCustomArena() && g.walls.size() > maxCompactedWalls)
        throw std::invalid_argument("replay custom arena");
    // Roster, names and waiting seats are applied last, so the resets above cannot overwrite them.
    if (s.roster == ReplayRoster::Seats) g.rankedRoster(s.rosterSeats);
    if (s.roster == ReplayRoster::Profiles) g.rankedProfileRoster(s.rosterProfiles);
    g.pilotNames = s.names;
    g.waitingSeats = s.waitingSeats;
}

}  // namespace

ReplayEngines enginesOf(const Game& game) {
    return {game.rng, game.arenaRng, game.pickupRng};
}

// build sets `before` ahead of rerunning the opening, so it must hold the engines as they stood
// before the opening drew from them.
ReplayStart replayStartOf(const Game& game, const ReplayEngines& before, ReplayOpening opening,
                          const std::optional<RandomEngine>& buildRng, std::string customMap) {
    ReplayStart s;
    s.arena = game.arena;
    s.rules = game.battleRules;
    s.mode = game.mode;
    s.raceFuel = game.raceFuel;
    s.customMap = std::move(customMap);
    s.cpuProfiles = game.cpuProfiles;
    s.seatProfiles = game.seatProfiles;
    s.ranking = static_cast<const Ranking&>(game);
    s.names = game.pilotNames;
    s.waitingSeats = game.waitingSeats;
    s.opening = opening;
    s.engines = before;
    // buildRng is kept only where keepsBuildRng holds, because replayStartInRange rejects it
    // anywhere else.
    if (keepsBuildRng(s) && buildRng) s.buildRng = *buildRng;
    for (int seat = 0; seat < maxSeats; ++seat) {
        const Ship& ship = game.ships[seat];
        s.carried[seat] = {ship.lives, ship.score,  ship.shotsFired, ship.hits,
                           ship.kills, ship.deaths, ship.aliveTime};
    }
    return s;
}

std::optional<Game> replayStartGame(const ReplayStart& start) {
    if (!replayStartInRange(start)) return std::nullopt;
    try {
        std::optional<Game> game(std::in_place, 1u);
        build(start, *game);
        return game;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace vs3
