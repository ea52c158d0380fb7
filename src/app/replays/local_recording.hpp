#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/replays/replay_files.hpp"
#include "game/replay_recorder.hpp"

namespace vs3 {

// The recording of local play: one file per match (per run in the speed race), saved when the
// match or run ends, every minute while it goes on, and when the player leaves or quits, so a
// match cut short still leaves a replay up to its last tick. Old files are pruned to the caps
// after each finished recording.
class LocalRecording {
  public:
    // Where files go (empty: nothing is recorded) and the custom arena's text, if one is loaded.
    void configure(std::string folder, std::string customMap);
    void setCaps(const ReplayCaps& caps) { caps_ = caps; }
    // UTC seconds for the files' dates; the system clock unless a test sets one.
    void setClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }

    bool recording() const { return recorder_.recording(); }
    const std::string& customMap() const { return customMap_; }
    // The opening (startMatch, resetMatch or a speed race's retry) has just been applied to
    // `game`; `before` are its engines as they were before it. The previous recording must have
    // been ended before the opening changed the game.
    void begin(const Game& game, const ReplayEngines& before, ReplayOpening opening);
    // Just before each step.
    void tick(const Game& game, const std::array<InputState, 8>& inputs, uint8_t cpuCalls) {
        recorder_.tick(game, inputs, cpuCalls);
    }
    // A round ended and the next began (the recording goes on).
    void nextRound() { recorder_.nextRound(); }
    // Just after each step: saves when a round or match has just ended, and every minute.
    void afterStep(const Game& game, bool phaseEnded);
    // The match is left, or a new one begins: the file is saved for good and old ones pruned.
    void end(const Game& game);
    // The file of the last recording saved (empty before any).
    const std::string& lastSaved() const { return lastSaved_; }

  private:
    void save(const Game& game);

    ReplayRecorder recorder_;
    std::string folder_;
    std::string customMap_;
    std::string path_;
    std::string lastSaved_;
    std::optional<RandomEngine> buildRng_;
    ReplayCaps caps_;
    std::function<int64_t()> clock_;
    uint32_t savedAt_ = 0;
};

}  // namespace vs3
