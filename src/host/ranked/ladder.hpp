#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/ranked.hpp"

namespace vs3::host {

class Log;
class Storage;

// The host's side of ranked play: the planner that forms matches from the longest-waiting
// pilots, and the start and finish hooks that record matches and move the Weng-Lin ratings.
// While the database is unreachable a match cannot start (its pilots keep waiting) and the
// results of matches that end wait in a queue of their own (ResultQueue).
struct LadderOptions {
    uint32_t playerCount = 8;
    bool allowCpus = true;
    // How long the longest-waiting pilot waits for a full room before CPU pilots fill it.
    double fillAfterSeconds = 20;
    int64_t seasonStart = 0;
    std::function<int64_t()> wallClock;  // UTC seconds; empty = the system clock
    // Results are written by a thread of their own, so the room never waits for the database;
    // off, each is written before the finish hook returns while the database answers.
    bool resultsInBackground = false;
};

std::shared_ptr<ranked::Hooks> makeLadderHooks(Storage& storage, Log& log, LadderOptions options);

// The plan for these entrants (sorted by waiting time, oldest first): up to playerCount of the
// longest-waiting humans; CPU pilots fill the rest once the oldest has waited long enough (or
// never, without allowCpus). Empty while the match cannot start yet.
ranked::matchmaking::Plan planLadderMatch(const std::vector<ranked::MatchmakingEntrant>& entrants,
                                          double now, const LadderOptions& options);

}  // namespace vs3::host
