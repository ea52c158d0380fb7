#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "game/replay_run.hpp"
#include "render/screens/replay_screens.hpp"
#include "render/view/camera.hpp"

namespace vs3 {

// Plays a replay as the match was: pause, speeds from a quarter to eight times, skips of ten
// seconds either way, and a view that follows any pilot or shows the whole arena. A thread of
// its own runs the replay ahead once, keyframing it, so that any skip lands at once.
class ReplayViewer {
  public:
    static constexpr std::array<float, 6> speeds{0.25f, 0.5f, 1, 2, 4, 8};
    static constexpr uint32_t skipTicks = 10 * 120;

    // `title` goes in the status strip (the replay's date and arena, or its match).
    ReplayViewer(std::shared_ptr<const Replay> replay, std::string title);
    ~ReplayViewer();
    ReplayViewer(const ReplayViewer&) = delete;
    ReplayViewer& operator=(const ReplayViewer&) = delete;

    // False when the replay's start cannot be built; nothing is shown then.
    bool ok() const { return run_.ok(); }
    // Plays on by a frame of `dt` seconds at the chosen speed.
    void update(double dt);
    // SPACE or RETURN pause, LEFT / RIGHT skip, UP / DOWN speed, 1-8 follow a pilot, 0 the whole
    // arena, HOME back to the start. False for keys it does not take.
    bool key(int scancode);

    const Game& game() const { return run_.game(); }
    MatchMode mode() const { return run_.replay().start.mode; }
    uint32_t tick() const { return run_.tick(); }
    float speed() const { return speeds[static_cast<size_t>(speed_)]; }
    bool paused() const { return paused_; }
    int followed() const { return followed_; }
    Camera& camera() { return camera_; }
    ReplayBarView bar() const;
    // Jumps to a tick (clamped); the view catches up without sliding across the arena.
    void seek(uint32_t tick);
    // Waits for the keyframes of the whole replay (tests and benchmarks).
    void waitForIndex();

  private:
    std::shared_ptr<const Replay> replay_;
    ReplayRun run_;
    ReplayIndex index_;
    std::atomic<bool> stop_{false};
    std::thread indexer_;
    double owed_ = 0;  // ticks to step, carried between frames
    int speed_ = 2;
    bool paused_ = false;
    int followed_ = 0;
    Camera camera_;
    std::string title_;
};

}  // namespace vs3
