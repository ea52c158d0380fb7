#pragma once

namespace vs3::host {

// What a pilot in a ranked queue waits for, as the host's ranked rooms see it. A queue waits
// for a running match only when no room can plan the next one: every ranked room has a match
// under way and no more may open (otherwise the pool moves the queue to a room that can).
struct RankedWait {
    int queued = 1;          // pilots in the player's queue, the player included
    bool roomsBusy = false;  // every ranked room has a match under way and no more may open
    double busyFor = 0;      // with roomsBusy: seconds the longest-running of those has run
};

}  // namespace vs3::host
