#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "game/replay.hpp"

namespace vs3 {

// The terrain of one arena build, shared by every keyframe taken while it was in play: the
// walls and navigation grid as they are, the pixel grid as runs of alternating empty and solid
// pixels (a battle world's 14.7 MB grid packs into a few hundred kilobytes).
struct ReplayTerrain {
    uint64_t revision = 0;
    std::vector<Wall> walls;
    std::vector<bool> navBlocked;
    std::vector<uint32_t> runs;  // empty first, then solid, ... lengths summing to the grid size
    size_t cells = 0;
};

// The whole state of a replayed game at one tick, without its terrain, which it shares.
struct ReplayKeyframe {
    uint32_t tick;
    size_t nextEvent;
    Game state;
    std::shared_ptr<const ReplayTerrain> terrain;
};

// A game driven by a replay, one tick at a time, exactly as it was played.
class ReplayRun {
  public:
    // Builds the starting game; ok() is false when the start cannot be built.
    explicit ReplayRun(std::shared_ptr<const Replay> replay);

    bool ok() const { return ok_; }
    const Game& game() const { return game_; }
    const Replay& replay() const { return *replay_; }
    const std::shared_ptr<const Replay>& shared() const { return replay_; }
    uint32_t tick() const { return tick_; }
    uint32_t length() const { return static_cast<uint32_t>(replay_->ticks.size()); }
    bool finished() const { return tick_ >= length(); }
    // One tick: the changes due before it, the CPU decisions asked for, the step. At the end the
    // changes recorded after the last tick are applied too.
    void step();
    // At the end: the game is in the state the recording ended in.
    bool matchesEnd() const;

    // The state now; the terrain is shared with `previous` when it has not been rebuilt since.
    std::shared_ptr<const ReplayKeyframe> keyframe(
        const std::shared_ptr<const ReplayTerrain>& previous = nullptr);
    // Back (or forward) to a keyframe of this replay.
    void restore(const ReplayKeyframe& keyframe);

  private:
    void applyDueEvents();

    std::shared_ptr<const Replay> replay_;
    bool ok_ = false;
    Game game_;
    uint32_t tick_ = 0;
    size_t nextEvent_ = 0;
};

// Keyframes of one replay, filled by an indexing thread while the player reads them.
class ReplayIndex {
  public:
    void add(std::shared_ptr<const ReplayKeyframe> keyframe);
    // The last keyframe at or before `tick`, or none.
    std::shared_ptr<const ReplayKeyframe> before(uint32_t tick) const;
    void complete(bool endMatches);
    bool completed() const { return completed_; }
    // Whether the indexed run ended in the recorded state (valid once completed).
    bool endMatches() const { return endMatches_; }
    size_t size() const;
    // Memory held by the keyframes and their terrains, in bytes (an estimate of the heap).
    size_t bytes() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const ReplayKeyframe>> keyframes_;
    std::atomic<bool> completed_{false};
    std::atomic<bool> endMatches_{false};
};

// Keyframes every this many ticks: at most this many steps stand between a seek and its target.
inline constexpr uint32_t keyframeInterval = 2 * 120;

// Runs a fresh copy of the replay to its end, keyframing as it goes, until `stop` is set.
void indexReplay(std::shared_ptr<const Replay> replay, ReplayIndex& index,
                 const std::atomic<bool>& stop, uint32_t interval = keyframeInterval);

// Moves `run` to `target` (clamped to the replay's length): from the nearest keyframe when that
// is closer than stepping from where it is.
void seekReplay(ReplayRun& run, const ReplayIndex& index, uint32_t target);

}  // namespace vs3
