/*
 * Plays a recorded match back and lets it be seeked. ReplayRun rebuilds the start game. Each step
 * applies the events due at the current tick, repeats the recorded CPU decision calls, unpacks the
 * recorded inputs and steps the game. keyframe and restore save and load the full game state,
 * sharing one run-length packed terrain among frames with the same terrainRevision. indexReplay
 * drives a separate run to its end, filing keyframes into a mutex-guarded ReplayIndex, and
 * seekReplay restores a suitable keyframe and steps forward to the target.
 */
#include "game/replay_run.hpp"

#include <algorithm>

namespace vs3 {

namespace {

// Packs the grid as alternating runs, starting with empty; any nonzero cell counts as solid.
// Example: cells 0,0,5,1,0 give runs 2,2,1. A grid that starts solid gets a first run of 0.
std::shared_ptr<ReplayTerrain> packTerrain(const Game& game) {
    auto terrain = std::make_shared<ReplayTerrain>();
    terrain->revision = game.terrainRevision;
    terrain->walls = game.walls;
    terrain->navBlocked = game.navBlocked;
    terrain->cells = game.terrain.size();
    const uint8_t* cell = game.terrain.data();
    const size_t n = game.terrain.size();
    bool solid = false;
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j < n && (cell[j] != 0) == solid)
            ++j;
        terrain->runs.push_back(static_cast<uint32_t>(j - i));
        solid = !solid;
        i = j;
    }
    // The packed terrain is kept for as long as keyframes share it, so spare capacity is released.
    terrain->runs.shrink_to_fit();
    return terrain;
}

// Resizes, then overwrites every cell from the runs, which packTerrain makes sum to terrain.cells.
// Solid cells come back as 1 whatever their packed value was.
void unpackTerrain(const ReplayTerrain& terrain, std::vector<uint8_t>& grid) {
    grid.resize(terrain.cells);
    uint8_t* cell = grid.data();
    bool solid = false;
    for (const uint32_t run : terrain.runs) {
        std::fill(cell, cell + run, static_cast<uint8_t>(solid ? 1 : 0));
        cell += run;
        solid = !solid;
    }
}

// An estimate: the Game itself plus the capacity of its growing vectors. Terrain vectors are left
// out because a keyframe's state holds them empty and its shared ReplayTerrain is counted
// separately.
size_t gameHeapBytes(const Game& g) {
    size_t bytes = sizeof(Game);
    bytes += g.projectiles.capacity() * sizeof(Projectile);
    bytes += g.mineBlasts.capacity() * sizeof(MineBlast);
    bytes += g.particles.capacity() * sizeof(Particle);
    bytes += g.powerups.capacity() * sizeof(Powerup);
    bytes += g.customWalls.capacity() * sizeof(Wall);
    return bytes;
}

}  // namespace

namespace {

// Sets ok for the constructor's initializer list. A null replay or a start that fails to build
// gives Game(0) with ok false.
Game startGame(const std::shared_ptr<const Replay>& replay, bool& ok) {
    std::optional<Game> game;
    if (replay) game = replayStartGame(replay->start);
    ok = game.has_value();
    return ok ? std::move(*game) : Game(0);
}

}  // namespace

// A replay with no ticks is finished at once, so events stamped at tick 0 are applied here, since
// step will never run.
ReplayRun::ReplayRun(std::shared_ptr<const Replay> replay)
    : replay_(std::move(replay)), game_(startGame(replay_, ok_)) {
    if (ok_ && finished()) applyDueEvents();
}

void ReplayRun::applyDueEvents() {
    const std::vector<ReplayEvent>& events = replay_->events;
    // Events are scanned in tick order from nextEvent_, so each one is applied once, and a restore
    // rewinds the position together with the state.
    for (; nextEvent_ < events.size() && events[nextEvent_].tick <= tick_; ++nextEvent_) {
        const ReplayEvent& e = events[nextEvent_];
        switch (e.kind) {
            case ReplayEvent::Kind::NextRound:
                game_.startNextRound();
                break;
            case ReplayEvent::Kind::Forfeit:
                game_.rankedForfeit(e.value);
                break;
            case ReplayEvent::Kind::Name:
                game_.pilotNames[e.value] = e.text;
                break;
            case ReplayEvent::Kind::WaitingSeats:
                game_.waitingSeats = e.value;
                break;
        }
    }
}

void ReplayRun::step() {
    if (!ok_ || finished()) return;
    applyDueEvents();
    const ReplayTick& t = replay_->ticks[tick_];
    for (int seat = 0; seat < maxSeats; ++seat)
        if ((t.cpuCalls >> seat & 1u) != 0) game_.cpuInput(seat);
    std::array<InputState, 8> inputs;
    for (int seat = 0; seat < maxSeats; ++seat)
        inputs[seat] = unpackReplayInput(t.inputs[seat]);
    game_.step(tickLength, inputs);
    ++tick_;
    // No further step will run, so events stamped at length(), recorded after the final step, are
    // applied now.
    if (finished()) applyDueEvents();
}

bool ReplayRun::matchesEnd() const {
    return ok_ && finished() && gameStateHash(game_) == replay_->endHash;
}

std::shared_ptr<const ReplayKeyframe> ReplayRun::keyframe(
    const std::shared_ptr<const ReplayTerrain>& previous) {
    // The terrain is repacked only when there is no previous one or its revision differs from the
    // game's.
    std::shared_ptr<const ReplayTerrain> terrain =
        previous && previous->revision == game_.terrainRevision ? previous : packTerrain(game_);
    // Copy everything but the terrain, which stays with the game.
    std::vector<uint8_t> grid = std::move(game_.terrain);
    std::vector<Wall> walls = std::move(game_.walls);
    std::vector<bool> nav = std::move(game_.navBlocked);
    game_.terrain.clear();
    game_.walls.clear();
    game_.navBlocked.clear();
    auto frame = std::make_shared<const ReplayKeyframe>(
        ReplayKeyframe{tick_, nextEvent_, game_, std::move(terrain)});
    game_.terrain = std::move(grid);
    game_.walls = std::move(walls);
    game_.navBlocked = std::move(nav);
    return frame;
}

void ReplayRun::restore(const ReplayKeyframe& keyframe) {
    // Taken before game_ is overwritten; after the assignment the revision would be the
    // keyframe's.
    const bool sameTerrain = game_.terrainRevision == keyframe.terrain->revision;
    // The live terrain is moved aside because the keyframe's state holds it empty. When revisions
    // match it is already the right terrain and is put back.
    std::vector<uint8_t> grid = std::move(game_.terrain);
    std::vector<Wall> walls = std::move(game_.walls);
    std::vector<bool> nav = std::move(game_.navBlocked);
    game_ = keyframe.state;
    if (sameTerrain) {
        game_.terrain = std::move(grid);
        game_.walls = std::move(walls);
        game_.navBlocked = std::move(nav);
    } else {
        game_.terrain = std::move(grid);  // keeps its allocation
        unpackTerrain(*keyframe.terrain, game_.terrain);
        game_.walls = keyframe.terrain->walls;
        game_.navBlocked = keyframe.terrain->navBlocked;
    }
    tick_ = keyframe.tick;
    nextEvent_ = keyframe.nextEvent;
}

void ReplayIndex::add(std::shared_ptr<const ReplayKeyframe> keyframe) {
    std::lock_guard lock(mutex_);
    keyframes_.push_back(std::move(keyframe));
}

// indexReplay appends keyframes in rising tick order, which upper_bound relies on. The frame just
// before the first one past `tick` is the last one at or before it. Example: frames at 0, 240 and
// 480 with tick 300 give 240.
std::shared_ptr<const ReplayKeyframe> ReplayIndex::before(uint32_t tick) const {
    std::lock_guard lock(mutex_);
    const auto after = std::upper_bound(
        keyframes_.begin(), keyframes_.end(), tick,
        [](uint32_t t, const std::shared_ptr<const ReplayKeyframe>& k) { return t < k->tick; });
    if (after == keyframes_.begin()) return nullptr;
    return *std::prev(after);
}

// No lock is needed because both flags are atomic.
void ReplayIndex::complete(bool endMatches) {
    endMatches_ = endMatches;
    completed_ = true;
}

size_t ReplayIndex::size() const {
    std::lock_guard lock(mutex_);
    return keyframes_.size();
}

size_t ReplayIndex::bytes() const {
    std::lock_guard lock(mutex_);
    size_t total = 0;
    const ReplayTerrain* last = nullptr;
    for (const auto& k : keyframes_) {
        // sizeof(Game) is subtracted because gameHeapBytes counts the Game again.
        total += sizeof(ReplayKeyframe) - sizeof(Game) + gameHeapBytes(k->state);
        // Consecutive keyframes sharing a terrain count it once; navBlocked is counted as packed
        // bits.
        if (k->terrain.get() == last) continue;
        last = k->terrain.get();
        total += sizeof(ReplayTerrain) + last->walls.capacity() * sizeof(Wall) +
                 last->navBlocked.size() / 8 + last->runs.capacity() * sizeof(uint32_t);
    }
    return total;
}

void indexReplay(std::shared_ptr<const Replay> replay, ReplayIndex& index,
                 const std::atomic<bool>& stop, uint32_t interval) {
    ReplayRun run(std::move(replay));
    if (!run.ok()) {
        index.complete(false);
        return;
    }
    // Passed to each keyframe so consecutive frames share one packed terrain until the arena is
    // rebuilt.
    std::shared_ptr<const ReplayTerrain> terrain;
    while (!stop) {
        // Keyframes fall on every multiple of interval, tick 0 included. The check also runs on
        // the final tick before the loop ends.
        if (run.tick() % interval == 0) {
            auto frame = run.keyframe(terrain);
            terrain = frame->terrain;
            index.add(std::move(frame));
        }
        if (run.finished()) break;
        run.step();
    }
    // When stopped early, complete is never called, so completed() stays false.
    if (!stop) index.complete(run.matchesEnd());
}

// A keyframe is used when seeking backwards, or when it lies ahead of the run; otherwise stepping
// on from the current tick is no longer. Seeking backwards with no keyframe rebuilds the run from
// the start. Example with interval 240: at 100, seeking 1000 restores 960 and steps 40; at 900,
// seeking 950 finds 720, which is behind, so the run steps 50 from 900.
void seekReplay(ReplayRun& run, const ReplayIndex& index, uint32_t target) {
    target = std::min(target, run.length());
    const auto frame = index.before(target);
    const bool backwards = target < run.tick();
    if (frame && (backwards || frame->tick > run.tick())) {
        run.restore(*frame);
    } else if (backwards) {
        run = ReplayRun(run.shared());
    }
    while (run.tick() < target)
        run.step();
}

}  // namespace vs3
