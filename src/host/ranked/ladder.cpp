/*
 * Builds the ranked ladder's hooks. The planner fills a match with waiting pilots and CPU
 * profiles, start records the match in storage and returns its id, finish turns places and combat
 * counts into a deferred rating write, and recorded stores the match's replay. finish and recorded
 * share one ResultQueue per hooks object, so a replay submitted after its result is written after
 * it. Time comes from options.wallClock when set, otherwise from std::time.
 */
#include "host/ranked/ladder.hpp"

#include <ctime>

#include "game/game.hpp"
#include "host/log.hpp"
#include "host/ranked/ratings.hpp"
#include "host/ranked/result_queue.hpp"
#include "host/ranked/seasons.hpp"
#include "host/storage/storage.hpp"

namespace vs3::host {

namespace {

// The wallClock option replaces the system clock, which is in seconds.
int64_t wallNow(const LadderOptions& options) {
    return options.wallClock ? options.wallClock() : static_cast<int64_t>(std::time(nullptr));
}

// Keeps the players' order, so entry i lines up with places[i] and combats[i].
std::vector<MatchPlayer> matchPlayers(const std::vector<ranked::Player>& players) {
    std::vector<MatchPlayer> out;
    for (const ranked::Player& p : players)
        out.push_back({p.identity, p.name, p.cpu});
    return out;
}

// Each pilot's result and new rating from the ratings they hold when the match is stored.
RateMatch ratePlaces(std::vector<uint32_t> places,
                     std::vector<std::optional<ranked::Combat>> combats) {
    // places and combats are moved into the closure, which storage calls later with the ratings it
    // reads inside its transaction, in match order.
    return [places = std::move(places),
            combats = std::move(combats)](const std::vector<Rating>& before) {
        std::vector<Skill> skills;
        for (const Rating& r : before)
            skills.push_back({r.mu, r.sigma});
        const std::vector<Skill> after = rateMatch(skills, places);
        std::vector<MatchOutcome> outcomes(before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            MatchOutcome& o = outcomes[i];
            o.place = places[i];
            // A pilot without combat data counts 0 kills and 0 deaths.
            o.kills = combats[i] ? combats[i]->kills : 0;
            o.deaths = combats[i] ? combats[i]->deaths : 0;
            o.before = before[i];
            // after starts as a copy of before so the fields not touched here carry over; only mu
            // and sigma are replaced and the counters raised.
            o.after = before[i];
            o.after.mu = after[i].mu;
            o.after.sigma = after[i].sigma;
            o.after.matches += 1;
            // Place 1 adds a win and a podium, places 2 and 3 only a podium, and place 4 or lower
            // neither.
            o.after.wins += o.place == 1 ? 1 : 0;
            o.after.podiums += o.place <= 3 ? 1 : 0;
            o.after.kills += static_cast<int64_t>(o.kills);
            o.after.deaths += static_cast<int64_t>(o.deaths);
        }
        return outcomes;
    };
}

// The result goes into storage in one transaction that reads and writes the pilots' ratings,
// so matches finishing at once on several hosts all count; while the database is away it waits
// in the queue.
void finishLadderMatch(Storage& storage, Log& log, ResultQueue& queue, const LadderOptions& options,
                       const ranked::Match& match, const std::vector<uint32_t>& places,
                       const std::vector<std::optional<ranked::Combat>>& combats) {
    // The time is taken when the match finishes, not when the queued write runs. The season is
    // then derived from it, so a write delayed past a season boundary still counts in the season
    // the match ended in.
    const int64_t now = wallNow(options);
    // The id is the decimal text that the start hook returned.
    const int64_t id = std::stoll(match.id);
    std::string summary;
    for (size_t i = 0; i < match.players.size(); ++i)
        summary += " " + std::to_string(places[i]) + "." + printable(match.players[i].name);
    // storage and log are captured by reference and must outlive every queued write; everything
    // else is captured by value.
    auto write = [&storage, &log, options, now, id, summary, players = matchPlayers(match.players),
                  rate = ratePlaces(places, combats)] {
        const int64_t season = seasonAt(options.seasonStart, now);
        // Seasons that ended are frozen before the result lands, and the finish is logged only
        // when finishMatch reports success.
        storage.freezeSeasons(season, options.seasonStart, seasonLength);
        if (storage.finishMatch(id, season, now, players, rate))
            log.event("match_finished",
                      "ranked match " + std::to_string(id) + " finished:" + summary,
                      {{"match", id}, {"players", players.size()}});
    };
    queue.submit("ranked match " + match.id, std::move(write));
}

}  // namespace

// Takes up to playerCount entrants in their given order. It plans only when that fills the match,
// or when CPUs are allowed and the front entrant has waited fillAfterSeconds. Free seats go to
// cpu-profile:1, 2 and so on: with 4 seats and 2 pilots waiting 40 s against a 30 s threshold,
// cpu-profile:1 and cpu-profile:2 join. An empty plan means keep waiting.
ranked::matchmaking::Plan planLadderMatch(const std::vector<ranked::MatchmakingEntrant>& entrants,
                                          double now, const LadderOptions& options) {
    ranked::matchmaking::Plan plan;
    size_t humans = std::min<size_t>(entrants.size(), options.playerCount);
    if (humans == 0) return plan;
    bool full = humans == options.playerCount;
    bool waitedEnough = now - entrants.front().waitingSince >= options.fillAfterSeconds;
    if (!full && !(options.allowCpus && waitedEnough)) return plan;
    for (size_t i = 0; i < humans; ++i)
        plan.selections.push_back({entrants[i].identity, entrants[i].name, false});
    for (uint32_t profile = 1; plan.selections.size() < options.playerCount; ++profile)
        plan.selections.push_back(
            {"cpu-profile:" + std::to_string(profile), cpuName(static_cast<int>(profile)), true});
    return plan;
}

// storage and log are captured by reference, so they must outlive the returned hooks; options is
// copied into each closure.
std::shared_ptr<ranked::Hooks> makeLadderHooks(Storage& storage, Log& log, LadderOptions options) {
    auto hooks = std::make_shared<ranked::Hooks>();
    hooks->playerCount = options.playerCount;
    hooks->allowCpus = options.allowCpus;
    hooks->planner = [options](const std::vector<ranked::MatchmakingEntrant>& entrants,
                               double now) { return planLadderMatch(entrants, now, options); };
    hooks->start = [&storage, &log, options](const std::vector<ranked::Player>& players) {
        int64_t now = wallNow(options);
        int64_t id = 0;
        try {
            id = storage.startMatch("ranked", seasonAt(options.seasonStart, now), now,
                                    matchPlayers(players));
        } catch (const StorageUnavailable&) {
            // The pilots keep waiting in the queue and the room asks again shortly; the outage
            // itself is logged once by the storage.
            throw ranked::ReservationConflict("database unreachable");
        }
        log.event("match_started",
                  "ranked match " + std::to_string(id) + " started with " +
                      std::to_string(players.size()) + " pilots",
                  {{"match", id}, {"players", players.size()}});
        return std::to_string(id);
    };
    // Held through shared_ptr by both finish and recorded, so the queue lives as long as either
    // closure.
    auto queue = std::make_shared<ResultQueue>(log, options.resultsInBackground);
    hooks->finish = [&storage, &log, options, queue](
                        const ranked::Match& match, const std::vector<uint32_t>& places,
                        const std::vector<std::optional<ranked::Combat>>& combats) {
        finishLadderMatch(storage, log, *queue, options, match, places, combats);
    };
    // The recording follows its result through the same queue, so it lands after the match.
    hooks->recorded = [&storage, options, queue](const std::string& matchId,
                                                 std::vector<uint8_t> replay) {
        // The replay is stamped with the time it arrives, not when its queued write runs.
        const int64_t id = std::stoll(matchId);
        const int64_t now = wallNow(options);
        auto write = [&storage, id, now, file = std::move(replay)] {
            storage.storeReplay(id, now, file);
        };
        queue->submit("replay of ranked match " + matchId, std::move(write));
    };
    return hooks;
}

}  // namespace vs3::host
