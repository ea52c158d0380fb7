#pragma once

#include <array>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "app/replays/replay_files.hpp"
#include "render/view/race_ghost_view.hpp"

namespace vs3 {

// The speed race's route through an arena: how many navigation cells each free cell lies from
// the finish, and three split points where a quarter, a half and three quarters of the way
// from the start have been flown. Defined by the arena alone, so every run of an arena and its
// best run are timed at the same places whatever line they fly.
struct RaceRoute {
    int columns = 0;
    int rows = 0;
    std::vector<int> distance;  // -1: blocked or cut off from the finish
    int startDistance = 0;
    std::array<int, 3> thresholds{};
    std::array<Vec2, 3> checkpoints{};
    int count = 0;  // split points: 3, or 0 when the arena has no route
};
RaceRoute raceRoute(const Game& game);
// The split points passed by a racer at `position` who had passed `passed` before.
int routeProgress(const RaceRoute& route, Vec2 position, int passed);

// The personal best as it flew: its pose at every tick of race time, its race time at each
// split point (negative: never passed) and at the finish.
struct GhostPose {
    Vec2 position;
    float angle = 0;
    bool thrusting = false;
};
struct GhostTrack {
    std::string path;
    std::vector<GhostPose> poses;  // index: race time in ticks
    std::array<float, 3> splits{-1, -1, -1};
    float finish = 0;
};
// Runs a recorded race; none when it does not play or does not finish.
std::optional<GhostTrack> ghostTrack(std::shared_ptr<const Replay> replay, const RaceRoute& route);

// The ghost key of the race `game` holds (its arena or custom arena and its fuel), if it has one.
std::optional<GhostKey> liveGhostKey(const Game& game, const std::string& customMap);

// The racer's personal best flying along: looked up when the racer leaves the start bay (the
// fuel is then fixed), built on a thread while the countdown runs, timed at the split points.
class RaceGhost {
  public:
    // A new run is about to start: its splits are forgotten (the ghost may be replaced).
    void newRun();
    // After each frame of a local speed race.
    void follow(const Game& game, const std::string& folder, const std::string& customMap,
                bool enabled);
    RaceGhostView view(const Game& game) const;

  private:
    void launch(const Game& game, const std::string& folder, const std::string& customMap);
    void timeSplits(const Game& game);

    bool launched_ = false;
    RaceRoute route_;
    std::future<std::optional<GhostTrack>> pending_;
    std::optional<GhostTrack> track_;
    int passed_ = 0;
    std::string split_;
    bool splitAhead_ = false;
    float splitAt_ = 0;
};

}  // namespace vs3
