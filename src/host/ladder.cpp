/*
 * Builds the ranked hooks that tie the match engine to storage. The planner decides when queued
 * entrants become a match and fills empty seats with CPU pilots. The start hook records a new
 * match and hands its numeric id back as a string. The finish hook rates the result and stores
 * each pilot's outcome. The finish hook parses the id the start hook returned, so a match must be
 * started through these hooks before it can be finished. Both stored hooks read the clock through
 * wallNow, so a test clock in the options sets season and time stamps alike.
 */
#include "host/ladder.hpp"

#include <ctime>

#include "game/game.hpp"
#include "host/log.hpp"
#include "host/ratings.hpp"
#include "host/seasons.hpp"
#include "host/storage.hpp"

namespace vs3::host {

namespace {

// Seconds since the epoch; options.wallClock, when set, replaces the system clock so tests can
// pick the season and time stamps.
int64_t wallNow(const LadderOptions& options) {
    return options.wallClock ? options.wallClock() : static_cast<int64_t>(std::time(nullptr));
}

// Keeps the players' order; the finish step pairs the i-th rating read with these with the i-th
// place and combat.
std::vector<MatchPlayer> matchPlayers(const std::vector<ranked::Player>& players) {
    std::vector<MatchPlayer> out;
    for (const ranked::Player& p : players)
        out.push_back({p.identity, p.name, p.cpu});
    return out;
}

void finishLadderMatch(Storage& storage, Log& log, const LadderOptions& options,
                       const ranked::Match& match, const std::vector<uint32_t>& places,
                       const std::vector<std::optional<ranked::Combat>>& combats) {
    // One clock reading serves both the season choice and the finish time stamp, so the two agree
    // even at a season boundary.
    int64_t now = wallNow(options);
    int64_t season = seasonAt(options.seasonStart, now);
    storage.freezeSeasons(season, options.seasonStart, seasonLength);
    std::vector<Rating> before = storage.ratings(season, matchPlayers(match.players));
    std::vector<Skill> skills;
    for (const Rating& r : before)
        skills.push_back({r.mu, r.sigma});
    // Skills and places go in player order, so after[i] belongs to before[i].
    std::vector<Skill> after = rateMatch(skills, places);
    std::vector<MatchOutcome> outcomes(before.size());
    std::string summary;
    // places and combats need at least one entry per stored rating, since they are indexed
    // alongside it. Example: place 2 with 3 kills and 1 death adds one match, no win, one podium,
    // 3 kills and 1 death to the copied totals.
    for (size_t i = 0; i < before.size(); ++i) {
        MatchOutcome& o = outcomes[i];
        o.place = places[i];
        // A pilot without combat figures counts 0 kills and 0 deaths.
        o.kills = combats[i] ? combats[i]->kills : 0;
        o.deaths = combats[i] ? combats[i]->deaths : 0;
        o.before = before[i];
        // after starts as a copy of before, so the name and every field not updated below carry
        // over unchanged.
        o.after = before[i];
        o.after.mu = after[i].mu;
        o.after.sigma = after[i].sigma;
        o.after.matches += 1;
        o.after.wins += o.place == 1 ? 1 : 0;
        o.after.podiums += o.place <= 3 ? 1 : 0;
        o.after.kills += static_cast<int64_t>(o.kills);
        o.after.deaths += static_cast<int64_t>(o.deaths);
        summary += " " + std::to_string(o.place) + "." + printable(before[i].name);
    }
    // match.id is the decimal text the start hook produced, read back into the stored id.
    int64_t id = std::stoll(match.id);
    storage.finishMatch(id, season, now, outcomes);
    log.line("ranked match " + match.id + " finished:" + summary);
}

}  // namespace

ranked::matchmaking::Plan planLadderMatch(const std::vector<ranked::MatchmakingEntrant>& entrants,
                                          double now, const LadderOptions& options) {
    ranked::matchmaking::Plan plan;
    // At most playerCount entrants take seats, taken from the front of the list; the rest wait for
    // a later plan.
    size_t humans = std::min<size_t>(entrants.size(), options.playerCount);
    if (humans == 0) return plan;
    bool full = humans == options.playerCount;
    // Only the first entrant's waiting time decides whether the wait has been long enough.
    bool waitedEnough = now - entrants.front().waitingSince >= options.fillAfterSeconds;
    // An empty plan means no match yet. Example: playerCount 4 with 2 entrants starts only if CPUs
    // are allowed and the first entrant has waited fillAfterSeconds.
    if (!full && !(options.allowCpus && waitedEnough)) return plan;
    for (size_t i = 0; i < humans; ++i)
        plan.selections.push_back({entrants[i].identity, entrants[i].name, false});
    // Remaining seats get CPU pilots with profiles counted from 1; in the example above they
    // become cpu-profile:1 and cpu-profile:2.
    for (uint32_t profile = 1; plan.selections.size() < options.playerCount; ++profile)
        plan.selections.push_back(
            {"cpu-profile:" + std::to_string(profile), cpuName(static_cast<int>(profile)), true});
    return plan;
}

std::shared_ptr<ranked::Hooks> makeLadderHooks(Storage& storage, Log& log, LadderOptions options) {
    auto hooks = std::make_shared<ranked::Hooks>();
    hooks->playerCount = options.playerCount;
    hooks->allowCpus = options.allowCpus;
    // Each lambda holds its own copy of options.
    hooks->planner = [options](const std::vector<ranked::MatchmakingEntrant>& entrants,
                               double now) { return planLadderMatch(entrants, now, options); };
    // storage and log are captured by reference, so both must outlive the hooks.
    hooks->start = [&storage, &log, options](const std::vector<ranked::Player>& players) {
        int64_t now = wallNow(options);
        int64_t id = storage.startMatch("ranked", seasonAt(options.seasonStart, now), now,
                                        matchPlayers(players));
        log.line("ranked match " + std::to_string(id) + " started with " +
                 std::to_string(players.size()) + " pilots");
        // The id goes back as text; finishLadderMatch parses it with std::stoll.
        return std::to_string(id);
    };
    hooks->finish = [&storage, &log, options](
                        const ranked::Match& match, const std::vector<uint32_t>& places,
                        const std::vector<std::optional<ranked::Combat>>& combats) {
        finishLadderMatch(storage, log, options, match, places, combats);
    };
    return hooks;
}

}  // namespace vs3::host
