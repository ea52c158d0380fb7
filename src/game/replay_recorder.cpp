/*
 * Builds a Replay while a match runs. begin resets it from the opening. tick appends one packed
 * input record per game step. nextRound and forfeit log events stamped with the current tick
 * count. snapshot and finish fill in the summary and end hash from the live game. Callers do not
 * report pilot names or waiting seats; followChanges compares them with the last values written
 * and emits Name or WaitingSeats events when they differ. snapshot works on copies so recording
 * can go on, while finish snapshots, then stops and clears.
 */
#include "game/replay_recorder.hpp"

#include <string_view>

namespace vs3 {

// Discards any earlier recording. names_ and waiting_ start from the opening's values, so only
// later changes become events.
void ReplayRecorder::begin(ReplayStart start, int64_t date, std::string matchId) {
    replay_ = Replay{};
    replay_.start = std::move(start);
    replay_.summary.date = date;
    replay_.summary.matchId = std::move(matchId);
    names_ = replay_.start.names;
    waiting_ = replay_.start.waitingSeats;
    forfeited_ = 0;
    // Ten minutes of play without moving the ticks in the middle of one.
    replay_.ticks.reserve(600 * 120);
    active_ = true;
}

// Takes the replay and the last-seen values as parameters so snapshot can run it on copies while
// tick runs it on the members. Events are stamped with the count of ticks already recorded, which
// is the index of the tick they precede. Names are cut to maxReplayNameBytes before comparing, so
// a change past the cut emits nothing.
void ReplayRecorder::followChanges(const Game& game, Replay& replay,
                                   std::array<std::string, 8>& names, uint32_t& waiting) const {
    const auto now = static_cast<uint32_t>(replay.ticks.size());
    for (int seat = 0; seat < maxSeats; ++seat) {
        const std::string_view name =
            std::string_view(game.pilotNames[seat]).substr(0, maxReplayNameBytes);
        if (name == names[seat]) continue;
        names[seat] = name;
        replay.events.push_back(
            {now, ReplayEvent::Kind::Name, static_cast<uint8_t>(seat), names[seat]});
    }
    if (game.waitingSeats != waiting) {
        // Masked to 8 bits because the event carries the value as a uint8_t.
        waiting = game.waitingSeats & 0xFFu;
        replay.events.push_back(
            {now, ReplayEvent::Kind::WaitingSeats, static_cast<uint8_t>(waiting), {}});
    }
}

void ReplayRecorder::tick(const Game& game, const std::array<InputState, 8>& inputs,
                          uint8_t cpuCalls) {
    // At maxReplayTicks the call returns at once, so the tick list stops growing and later name or
    // seat changes are not followed.
    if (!active_ || replay_.ticks.size() >= maxReplayTicks) return;
    // Changes are logged before the tick is appended, so a replay applies them before stepping
    // this tick.
    followChanges(game, replay_, names_, waiting_);
    ReplayTick t;
    for (int seat = 0; seat < maxSeats; ++seat)
        t.inputs[seat] = packReplayInput(inputs[seat]);
    t.cpuCalls = cpuCalls;
    replay_.ticks.push_back(t);
}

void ReplayRecorder::nextRound() {
    if (!active_) return;
    replay_.events.push_back({ticks(), ReplayEvent::Kind::NextRound, 0, {}});
}

void ReplayRecorder::forfeit(int seat) {
    // forfeited_ holds one bit per seat (seat 3 is 0b1000). A seat whose bit is already set
    // returns early, so each seat forfeits at most once in a recording.
    if (!active_ || seat < 0 || seat >= maxSeats || (forfeited_ >> seat & 1u) != 0) return;
    forfeited_ |= static_cast<uint8_t>(1u << seat);
    replay_.events.push_back({ticks(), ReplayEvent::Kind::Forfeit, static_cast<uint8_t>(seat), {}});
}

Replay ReplayRecorder::snapshot(const Game& game) const {
    Replay replay = replay_;
    std::array<std::string, 8> names = names_;
    uint32_t waiting = waiting_;
    followChanges(game, replay, names, waiting);
    ReplaySummary& s = replay.summary;
    const ReplayStart& start = replay.start;
    s.mode = start.mode;
    s.arena = start.arena;
    s.rules = start.rules;
    s.customMap = !start.customMap.empty();
    // A replay without a custom map gets a digest of 0.
    s.mapDigest = s.customMap ? fnv1a64(start.customMap.data(), start.customMap.size()) : 0;
    s.raceFuel = game.raceFuel;
    s.ticks = static_cast<uint32_t>(replay.ticks.size());
    s.ended = game.phase == MatchOver;
    // The winner is only reported once the match is over; otherwise it is -1.
    s.winner = s.ended ? game.roundWinner : -1;
    s.raceFinished = game.raceFinished;
    s.raceTime = game.raceTime;
    for (int seat = 0; seat < maxSeats; ++seat) {
        s.scores[seat] = game.ships[seat].score;
        s.names[seat] = names[seat];
    }
    replay.endHash = gameStateHash(game);
    return replay;
}

Replay ReplayRecorder::finish(const Game& game) {
    Replay replay = snapshot(game);
    // Resetting replay_ frees the tick storage; tick() then returns early until begin() is called
    // again.
    active_ = false;
    replay_ = Replay{};
    return replay;
}

}  // namespace vs3
