#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/replay.hpp"

namespace vs3 {

// Records one match as it is played: whoever steps the game tells it each tick's inputs (just
// before the step) and the few changes made between ticks. Names and the waiting seats are
// followed by themselves. A tick costs a vector append and a look at eight names.
class ReplayRecorder {
  public:
    bool recording() const { return active_; }
    uint32_t ticks() const { return static_cast<uint32_t>(replay_.ticks.size()); }
    const ReplayStart& start() const { return replay_.start; }

    // Starts recording the match the game holds now (its opening just applied); date in UTC
    // seconds, matchId the server's id of a ranked match.
    void begin(ReplayStart start, int64_t date, std::string matchId = {});
    // The inputs `game` is about to be stepped with, and the seats whose CPU pilot was asked
    // for a decision (Game::cpuInput) just before, in seat order.
    void tick(const Game& game, const std::array<InputState, 8>& inputs, uint8_t cpuCalls);
    // startNextRound() was applied since the last tick.
    void nextRound();
    // rankedForfeit(seat) was applied since the last tick (repeats are dropped).
    void forfeit(int seat);
    // The recording so far, as a file would hold it after `game`'s last step; recording goes on.
    Replay snapshot(const Game& game) const;
    // The whole recording; the recorder stops.
    Replay finish(const Game& game);
    void cancel() { active_ = false; }

  private:
    void followChanges(const Game& game, Replay& replay, std::array<std::string, 8>& names,
                       uint32_t& waiting) const;

    bool active_ = false;
    Replay replay_;
    std::array<std::string, 8> names_;
    uint32_t waiting_ = 0;
    uint8_t forfeited_ = 0;
};

}  // namespace vs3
