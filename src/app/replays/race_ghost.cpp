/*
 * Builds a route for the speed race and a ghost of the best saved run to race against. raceRoute
 * runs a breadth-first search over the game's navigation grid outward from the finish, giving each
 * reachable cell its step count. It then places three split checkpoints at three quarters, half
 * and a quarter of the start's distance. ghostTrack replays a saved race, recording the ship's
 * pose per 1/120 s of race time and the time each split was passed. RaceGhost ties these together:
 * launch loads the best matching replay on a background task, follow collects it and times splits,
 * and view gives the pose and split texts for the current race time.
 */
#include "app/replays/race_ghost.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>

#include "game/replay_run.hpp"

namespace vs3 {

namespace {

// Cell index is row * columns + column, or -1 outside the grid; writing the tests as !(p.x >= 0)
// also rejects NaN coordinates.
int cellOf(const RaceRoute& route, Vec2 p) {
    const int column = static_cast<int>(std::floor(p.x / navCellSize));
    const int row = static_cast<int>(std::floor(p.y / navCellSize));
    if (!(p.x >= 0) || !(p.y >= 0) || column >= route.columns || row >= route.rows) return -1;
    return row * route.columns + column;
}

Vec2 centreOf(const RaceRoute& route, int cell) {
    // Centre of a cell in world units, half a cell in from its corner.
    return {static_cast<float>(cell % route.columns * navCellSize + navCellSize / 2),
            static_cast<float>(cell / route.columns * navCellSize + navCellSize / 2)};
}

// The cell nearest the finish among the point's cell and its neighbours: a ship close to a
// wall sits in a blocked cell. -1 when none is reachable.
int bestCellAt(const RaceRoute& route, Vec2 p) {
    const int cell = cellOf(route, p);
    if (cell < 0) return -1;
    // Unreachable and blocked cells hold -1; among the eight neighbours the smallest distance
    // wins, ties going to the first in row-major scan order.
    if (route.distance[static_cast<size_t>(cell)] >= 0) return cell;
    int best = -1;
    const int column = cell % route.columns;
    const int row = cell / route.columns;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int c = column + dx;
            const int r = row + dy;
            if (c < 0 || r < 0 || c >= route.columns || r >= route.rows) continue;
            const int n = r * route.columns + c;
            const int d = route.distance[static_cast<size_t>(n)];
            if (d >= 0 && (best < 0 || d < route.distance[static_cast<size_t>(best)])) best = n;
        }
    return best;
}

int distanceAt(const RaceRoute& route, Vec2 p) {
    const int cell = bestCellAt(route, p);
    return cell < 0 ? -1 : route.distance[static_cast<size_t>(cell)];
}

std::string signedSeconds(float seconds) {
    char text[32];
    // The + flag always prints a sign: -1.5 gives "-1.50" and 0.3 gives "+0.30".
    std::snprintf(text, sizeof text, "%+.2f", static_cast<double>(seconds));
    return text;
}

}  // namespace

RaceRoute raceRoute(const Game& game) {
    RaceRoute route;
    route.columns = game.navColumns();
    route.rows = game.navRows();
    const size_t cells = static_cast<size_t>(route.columns) * static_cast<size_t>(route.rows);
    // A blocked grid whose size doesn't match columns × rows leaves distance empty and count 0, so
    // routeProgress and split timing do nothing.
    if (game.navBlocked.size() != cells) return route;
    route.distance.assign(cells, -1);
    // The finish is taken from spawnPoints[1]; the start, below, from spawnPoints[0].
    const int finish = cellOf(route, game.spawnPoints[1]);
    if (finish < 0) return route;
    // The finish bay's own cell is blocked by its platform: start from the free cells around it.
    std::deque<int> queue;
    const int fc = finish % route.columns;
    const int fr = finish / route.columns;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int c = fc + dx;
            const int r = fr + dy;
            if (c < 0 || r < 0 || c >= route.columns || r >= route.rows) continue;
            const size_t cell = static_cast<size_t>(r * route.columns + c);
            if (game.navBlocked[cell]) continue;
            route.distance[cell] = 0;
            queue.push_back(static_cast<int>(cell));
        }
    // Breadth-first order over four-way moves sets each cell once, with its fewest steps to a seed
    // cell; blocked cells stay -1.
    while (!queue.empty()) {
        const int cell = queue.front();
        queue.pop_front();
        const int c = cell % route.columns;
        const int r = cell / route.columns;
        const int next[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
        for (const auto& step : next) {
            const int nc = c + step[0];
            const int nr = r + step[1];
            if (nc < 0 || nr < 0 || nc >= route.columns || nr >= route.rows) continue;
            const size_t n = static_cast<size_t>(nr * route.columns + nc);
            if (game.navBlocked[n] || route.distance[n] >= 0) continue;
            route.distance[n] = route.distance[static_cast<size_t>(cell)] + 1;
            queue.push_back(static_cast<int>(n));
        }
    }
    route.startDistance = distanceAt(route, game.spawnPoints[0]);
    // A start fewer than four steps away gets no checkpoints, with count left at 0.
    if (route.startDistance < 4) return route;
    // Integer shares of the start distance: for 10 the thresholds are 10*3/4 = 7, 10*2/4 = 5 and
    // 10/4 = 2.
    for (int k = 0; k < 3; ++k)
        route.thresholds[k] = route.startDistance * (3 - k) / 4;
    // Down the distances from the start: each split point is the first cell within its share.
    int cell = bestCellAt(route, game.spawnPoints[0]);
    int at = route.startDistance;
    for (int k = 0; k < 3; ++k) {
        // Greedy walk down the distance field: each move goes to the neighbour, diagonals
        // included, with the smallest distance below the current one, until at or under the
        // threshold; from 10 toward 7 it stops at the first cell at 7 or less.
        while (at > route.thresholds[k]) {
            int best = -1;
            const int c = cell % route.columns;
            const int r = cell / route.columns;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nc = c + dx;
                    const int nr = r + dy;
                    if (nc < 0 || nr < 0 || nc >= route.columns || nr >= route.rows) continue;
                    const int n = nr * route.columns + nc;
                    const int d = route.distance[static_cast<size_t>(n)];
                    if (d >= 0 && d < at &&
                        (best < 0 || d < route.distance[static_cast<size_t>(best)]))
                        best = n;
                }
            // A dead end returns with count 0, so no checkpoints are shown even though the
            // thresholds are set.
            if (best < 0) return route;
            cell = best;
            at = route.distance[static_cast<size_t>(cell)];
        }
        route.checkpoints[k] = centreOf(route, cell);
    }
    route.count = 3;
    return route;
}

// Counts the thresholds, in order, that the position's distance is at or below, never going below
// `passed`: with thresholds 7, 5, 2 a distance of 4 gives 2, and an unreachable position keeps
// `passed`.
int routeProgress(const RaceRoute& route, Vec2 position, int passed) {
    if (route.count == 0) return passed;
    const int d = distanceAt(route, position);
    if (d < 0) return passed;
    int reached = 0;
    while (reached < route.count && d <= route.thresholds[reached])
        ++reached;
    return std::max(passed, reached);
}

std::optional<GhostTrack> ghostTrack(std::shared_ptr<const Replay> replay, const RaceRoute& route) {
    ReplayRun run(std::move(replay));
    // A replay that fails to start or isn't a speed race gives no ghost.
    if (!run.ok() || run.game().mode != MatchMode::SpeedRace) return std::nullopt;
    GhostTrack track;
    const auto pose = [&] {
        const Ship& ship = run.game().ships[0];
        return GhostPose{ship.position, ship.angle, ship.thrusting};
    };
    track.poses.push_back(pose());
    int passed = 0;
    while (!run.finished()) {
        run.step();
        const Game& game = run.game();
        // Before the clock starts the first pose is overwritten, so the ghost waits at its last
        // pre-start pose.
        if (game.raceTime <= 0) {
            track.poses[0] = pose();
            continue;
        }
        // Poses are indexed by race time at 120 per second, 1.5 s giving 180; indices skipped
        // between steps are filled by resize with the current pose.
        const auto index = static_cast<size_t>(std::lround(game.raceTime * 120));
        if (index >= track.poses.size()) track.poses.resize(index + 1, pose());
        track.poses[index] = pose();
        const int now = routeProgress(route, game.ships[0].position, passed);
        // Each split newly passed takes the current race time; timeSplits ignores splits left
        // negative.
        for (int k = passed; k < now; ++k)
            track.splits[static_cast<size_t>(k)] = game.raceTime;
        passed = now;
        if (game.raceFinished) {
            track.finish = game.raceTime;
            return track;
        }
    }
    // A replay that ends before its race finishes gives no ghost.
    return std::nullopt;
}

std::optional<GhostKey> liveGhostKey(const Game& game, const std::string& customMap) {
    ReplaySummary s;
    s.mode = game.mode;
    s.arena = game.arena;
    s.customMap = game.hasCustomArena();
    // The map text is hashed with fnv1a64 only for a custom arena; otherwise the digest is 0.
    s.mapDigest = s.customMap ? fnv1a64(customMap.data(), customMap.size()) : 0;
    s.raceFuel = game.raceFuel;
    return ghostKey(s);
}

void RaceGhost::newRun() {
    // Clears per-run state but keeps the loaded track so the next launch can reuse it.
    launched_ = false;
    passed_ = 0;
    split_.clear();
}

void RaceGhost::launch(const Game& game, const std::string& folder, const std::string& customMap) {
    launched_ = true;
    // The route is rebuilt on every launch, from the current game's grid.
    route_ = raceRoute(game);
    const std::optional<GhostKey> key = liveGhostKey(game, customMap);
    // With no key or no folder the track is dropped and no task starts, so no ghost shows.
    if (!key || folder.empty()) {
        track_.reset();
        return;
    }
    const std::string known = track_ ? track_->path : std::string();
    // The track moves into the task and is cleared here, so view shows nothing until pending_
    // delivers; when the best replay is still the known file, the task hands the kept track back
    // without reading it again.
    std::optional<GhostTrack> kept = std::move(track_);
    track_.reset();
    // Every value the task needs is captured by copy or move, so the task reads no member of
    // RaceGhost.
    pending_ = std::async(std::launch::async, [folder, key = *key, route = route_, known,
                                               kept = std::move(kept)]() mutable {
        const std::optional<ReplayEntry> best = bestRace(listReplays(folder), key);
        if (!best) return std::optional<GhostTrack>();
        if (kept && best->path == known) return kept;
        auto replay = std::make_shared<Replay>();
        if (readReplayFile(best->path, *replay) != ReplayFault::None)
            return std::optional<GhostTrack>();
        std::optional<GhostTrack> track = ghostTrack(std::move(replay), route);
        if (track) track->path = best->path;
        return track;
    });
}

void RaceGhost::follow(const Game& game, const std::string& folder, const std::string& customMap,
                       bool enabled) {
    if (!enabled || game.mode != MatchMode::SpeedRace) return;
    // Launches once per run, when the ship has left its dock during play; newRun clears launched_
    // for the next run.
    if (!launched_ && !game.ships[0].docked && game.phase == Playing)
        launch(game, folder, customMap);
    // Polls with a zero wait so the frame never blocks; after get() the future is no longer valid,
    // so the result is taken once.
    if (pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        track_ = pending_.get();
    timeSplits(game);
}

void RaceGhost::timeSplits(const Game& game) {
    if (!track_ || !launched_ || game.raceTime <= 0) return;
    const int now = routeProgress(route_, game.ships[0].position, passed_);
    for (int k = passed_; k < now; ++k) {
        const float ghostTime = track_->splits[static_cast<size_t>(k)];
        // The text shows the last split passed this step, negative when ahead: 12.0 s against the
        // ghost's 12.8 s gives "-0.80".
        if (ghostTime < 0) continue;
        const float difference = game.raceTime - ghostTime;
        split_ = signedSeconds(difference);
        splitAhead_ = difference < 0;
        splitAt_ = game.raceTime;
    }
    // A finished race marks every checkpoint passed, so none is timed again.
    passed_ = game.raceFinished ? route_.count : now;
}

RaceGhostView RaceGhost::view(const Game& game) const {
    RaceGhostView view;
    // Until this run launches, the track and route may be another arena's or fuel's.
    if (!launched_ || !track_ || track_->poses.empty()) return view;
    view.shown = true;
    // The index follows the live race time at 120 per second, held at 0 before the start and at
    // the last pose once the live run outlasts the ghost.
    const size_t index =
        std::min(static_cast<size_t>(std::lround(std::max(game.raceTime, 0.0f) * 120)),
                 track_->poses.size() - 1);
    const GhostPose& pose = track_->poses[index];
    view.position = pose.position;
    view.angle = pose.angle;
    // The last pose never shows thrust, so a ghost that has finished sits still.
    view.thrusting = pose.thrusting && index + 1 < track_->poses.size();
    view.checkpoints = route_.checkpoints;
    view.checkpointCount = route_.count;
    view.passed = passed_;
    view.split = split_;
    view.splitAhead = splitAhead_;
    // Seconds since the split text was last set, measured on the race clock.
    view.splitAge = game.raceTime - splitAt_;
    if (game.raceFinished) {
        // The finish text compares the live time with the ghost's, negative when faster.
        const float difference = game.raceTime - track_->finish;
        view.finish = signedSeconds(difference);
        view.finishAhead = difference < 0;
    }
    return view;
}

}  // namespace vs3
