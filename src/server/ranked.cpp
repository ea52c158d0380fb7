/*
 * Turns a matchmaking plan into a seated roster and drives a ranked match through its lifecycle.
 * materializePlan checks the entrants and the planner's selections and builds parallel per-seat
 * vectors. schedule asks the planner, then startPlan adds room limits and the admission guard
 * before start registers the match through the start hook. A Match is active while its id is
 * nonempty. start sets the id and finish clears it, and each entry point throws std::logic_error
 * when called in the wrong state.
 */
#include "server/ranked.hpp"

#include <charconv>
#include <set>

#include "game/game.hpp"

namespace vs3::ranked {

namespace {

// An empty tail fails here, so a bare "human:" is rejected.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// "human:" and the account number, at least 1, no sign and no leading zeros.
void checkEntrants(const std::vector<MatchmakingEntrant>& entrants) {
    // Entrants must be humans with a digit tail and no repeated identity, or the whole plan is
    // refused.
    if (entrants.size() > 64) throw std::invalid_argument("Ranked queue bound");
    std::set<std::string> seen;
    for (const MatchmakingEntrant& entrant : entrants) {
        std::string_view id = entrant.identity;
        if (entrant.cpu || !id.starts_with(humanPrefix) ||
            !allDigits(id.substr(humanPrefix.size())) || !seen.insert(entrant.identity).second)
            throw std::invalid_argument("Ranked human identity");
        std::string_view digits = id.substr(humanPrefix.size());
        uint64_t number = 0;
        // from_chars fails on values past uint64_t. The round trip through to_string rejects
        // leading zeros: "human:007" parses to 7, and "7" differs from "007". The number < 1 test
        // rejects "human:0".
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error != std::errc() || end != digits.data() + digits.size() || number < 1 ||
            std::to_string(number) != digits)
            throw std::invalid_argument("Ranked canonical human");
    }
}

unsigned cpuProfileOf(std::string_view identity) {
    // The identity must be the prefix plus exactly one character. "cpu-profile:3" yields 3, while
    // "cpu-profile:0" and "cpu-profile:12" throw.
    if (identity.size() != cpuPrefix.size() + 1 || !identity.starts_with(cpuPrefix))
        throw std::invalid_argument("Ranked canonical CPU");
    char digit = identity.back();
    if (digit < '1' || digit > '7') throw std::invalid_argument("Ranked canonical CPU");
    return static_cast<unsigned>(digit - '0');
}

}  // namespace

PlannedRoster materializePlan(const matchmaking::Plan& plan,
                              const std::vector<MatchmakingEntrant>& entrants) {
    // Entrants are checked even when the plan is empty, so a bad queue throws before any "no
    // match" result.
    checkEntrants(entrants);
    PlannedRoster roster;
    if (plan.selections.empty()) return roster;
    // A nonempty plan must fill 4 to 8 seats.
    if (plan.selections.size() < 4 || plan.selections.size() > 8)
        throw std::invalid_argument("Ranked plan size");
    std::set<std::string> seen;
    bool human = false;
    for (const Player& selection : plan.selections) {
        if (!seen.insert(selection.identity).second)
            throw std::invalid_argument("Ranked duplicate selection");
        // players, profiles and entrants grow together, one element per seat, so every index names
        // the same seat in all three.
        if (selection.cpu) {
            unsigned profile = cpuProfileOf(selection.identity);
            roster.players.push_back(
                {selection.identity, cpuName(static_cast<int>(profile)), true});
            roster.profiles.push_back(profile);
            roster.entrants.push_back(std::nullopt);
            continue;
        }
        // A human must still be among the entrants. The seat takes the entrant's identity and
        // name, not the planner's copy.
        size_t index = 0;
        while (index < entrants.size() && entrants[index].identity != selection.identity)
            ++index;
        if (index == entrants.size()) throw std::invalid_argument("Ranked stale human selection");
        roster.players.push_back({entrants[index].identity, entrants[index].name, false});
        roster.profiles.push_back(0);
        roster.entrants.push_back(index);
        human = true;
    }
    // A plan made only of CPUs is refused.
    if (!human) throw std::invalid_argument("Ranked plan requires human");
    return roster;
}

PlannedRoster Match::schedule(const Hooks& hooks, const std::vector<MatchmakingEntrant>& entrants,
                              double now, const AdmissionGuard& guard) {
    if (active()) throw std::logic_error("Ranked match already active");
    // The hooks are checked before the planner is called, so a missing hook never leaves a plan
    // half used.
    if (!hooks.planner) throw std::logic_error("Ranked planner unavailable");
    if (!hooks.start || !hooks.finish) throw std::logic_error("Ranked lifecycle unavailable");
    if (!guard) throw std::logic_error("Ranked admission guard unavailable");
    matchmaking::Plan plan = hooks.planner(entrants, now);
    return startPlan(hooks, plan, entrants, guard);
}

PlannedRoster Match::startPlan(const Hooks& hooks, const matchmaking::Plan& plan,
                               const std::vector<MatchmakingEntrant>& entrants,
                               const AdmissionGuard& guard) {
    if (active()) throw std::logic_error("Ranked match already active");
    PlannedRoster roster = materializePlan(plan, entrants);
    // An empty plan starts nothing, and the caller gets the empty roster back.
    if (roster.empty()) return roster;
    if (roster.players.size() > hooks.playerCount)
        throw std::invalid_argument("Ranked plan exceeds room capacity");
    if (!hooks.allowCpus)
        for (const Player& player : roster.players)
            if (player.cpu) throw std::invalid_argument("Ranked CPU admission disabled");
    // The guard runs last, on a roster that already passed capacity and CPU checks. If it fails,
    // no state has changed.
    if (!guard(roster)) throw std::runtime_error("Ranked selection no longer authorized");
    start(hooks, roster.players);
    return roster;
}

void Match::start(const Hooks& hooks, const std::vector<Player>& roster) {
    if (active()) throw std::logic_error("Ranked match already active");
    // If the start hook throws or returns an empty id, the Match stays inactive and unchanged.
    std::string matchId = hooks.start(roster);
    if (matchId.empty()) throw std::runtime_error("Ranked admission returned no match ID");
    id = std::move(matchId);
    players = roster;
    placements.assign(roster.size(), 0);
}

void Match::finish(const Hooks& hooks, const std::vector<std::optional<Combat>>& combats) {
    if (!active()) throw std::logic_error("Ranked match is not active");
    if (combats.size() != players.size())
        throw std::invalid_argument("Ranked combat roster mismatch");
    // Survivors still at 0 share first place: {0,3,0,2} becomes {1,3,1,2}. The hook sees the match
    // still active with its old placements. If the hook throws, the id is kept and the match stays
    // active.
    std::vector<uint32_t> final = placements;
    for (uint32_t& place : final)
        if (place == 0) place = 1;
    hooks.finish(*this, final, combats);
    placements = std::move(final);
    id.clear();
}

}  // namespace vs3::ranked
