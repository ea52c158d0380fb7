#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vs3::ranked {

// One place in a ranked match. Humans are "human:" and the account number; CPUs are
// "cpu-profile:" and one digit from 1 to 7.
struct Player {
    std::string identity;
    std::string name;
    bool cpu = false;
};

// A queued human offered to the planner.
struct MatchmakingEntrant {
    std::string identity;
    std::string name;
    bool cpu = false;
    double waitingSince = 0;
};

namespace matchmaking {

// The planner's choice: selection k takes seat k. Only identity and cpu are read.
struct Plan {
    std::vector<Player> selections;
};

}  // namespace matchmaking

struct PlannedRoster {
    std::vector<Player> players;                  // index = seat
    std::vector<unsigned> profiles;               // CPU profile 1..7, 0 for a human
    std::vector<std::optional<size_t>> entrants;  // the entrant a human came from

    bool empty() const { return players.empty(); }
};

struct Combat {
    uint64_t kills = 0;
    uint64_t deaths = 0;
};

struct Match;

// What the host lends a ranked server: the planner and the ranking service's start and finish.
struct Hooks {
    uint32_t playerCount = 8;
    bool allowCpus = false;
    bool directStart = false;
    std::function<matchmaking::Plan(const std::vector<MatchmakingEntrant>&, double)> planner;
    // Registers a match and returns its id; an empty id means it could not.
    std::function<std::string(const std::vector<Player>&)> start;
    std::function<void(const Match&, const std::vector<uint32_t>&,
                       const std::vector<std::optional<Combat>>&)>
        finish;
    // Optional: the recording of a match just finished (a replay file), told after finish.
    std::function<void(const std::string& id, std::vector<uint8_t> replay)> recorded;
};

// A hook may throw this when the ranking service holds a conflicting reservation; the server
// then abandons the attempt and tries again later.
class ReservationConflict : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Checks the staged roster just before the match starts; false = the selection is stale.
using AdmissionGuard = std::function<bool(const PlannedRoster&)>;

struct Match {
    std::string id;  // empty = no match active
    std::vector<Player> players;
    std::vector<uint32_t> placements;  // 0 = still in play, 1 = winner

    bool active() const { return !id.empty(); }

    // One planning attempt: ask the planner, then startPlan.
    PlannedRoster schedule(const Hooks& hooks, const std::vector<MatchmakingEntrant>& entrants,
                           double now, const AdmissionGuard& guard);
    PlannedRoster startPlan(const Hooks& hooks, const matchmaking::Plan& plan,
                            const std::vector<MatchmakingEntrant>& entrants,
                            const AdmissionGuard& guard);
    void start(const Hooks& hooks, const std::vector<Player>& roster);
    // Reports the result; survivors share first place. Clears the id.
    void finish(const Hooks& hooks, const std::vector<std::optional<Combat>>& combats);
};

// Checks a plan against the entrants and turns it into seats. Throws std::invalid_argument.
PlannedRoster materializePlan(const matchmaking::Plan& plan,
                              const std::vector<MatchmakingEntrant>& entrants);

inline constexpr std::string_view humanPrefix = "human:";
inline constexpr std::string_view cpuPrefix = "cpu-profile:";

}  // namespace vs3::ranked
