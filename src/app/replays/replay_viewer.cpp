/*
 * Plays a replay in real time at a chosen speed while a background thread keyframes the whole
 * replay, so that seeks can jump instead of stepping. The constructor starts the indexer only when
 * the replay's start checks out, and the destructor sets stop_ and joins it before any member is
 * destroyed. index_ is filled by the indexer and read by seek and bar; stop_ is atomic because
 * both threads read it.
 */
#include "app/replays/replay_viewer.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>

namespace vs3 {

ReplayViewer::ReplayViewer(std::shared_ptr<const Replay> replay, std::string title)
    : replay_(std::move(replay)), run_(replay_), title_(std::move(title)) {
    if (!run_.ok()) return;
    // The thread captures this, which is why copying is deleted and the destructor joins it;
    // index_ and stop_ are declared before indexer_, so they exist before it starts.
    indexer_ = std::thread([this] { indexReplay(replay_, index_, stop_); });
}

ReplayViewer::~ReplayViewer() {
    stop_ = true;
    if (indexer_.joinable()) indexer_.join();
}

void ReplayViewer::update(double dt) {
    if (!run_.ok() || paused_) return;
    // The run steps 120 ticks a second. dt is capped at 0.1 s so a stall costs at most 12 ticks
    // times the speed. Example: a 1/60 s frame owes 2 ticks at speed 1, and at a quarter speed
    // owes 0.5, so a tick falls every other frame.
    owed_ += std::clamp(dt, 0.0, 0.1) * 120 * speed();
    while (owed_ >= 1 && !run_.finished()) {
        run_.step();
        owed_ -= 1;
    }
    // Reaching the end pauses and drops the remainder, so resuming starts fresh.
    if (run_.finished()) {
        owed_ = 0;
        paused_ = true;
    }
}

void ReplayViewer::seek(uint32_t tick) {
    seekReplay(run_, index_, tick);
    owed_ = 0;
    // The camera jumps with the game instead of gliding from where it was.
    camera_ = Camera{};
}

bool ReplayViewer::key(int scancode) {
    if (!run_.ok()) return false;
    switch (scancode) {
        case SDL_SCANCODE_SPACE:
        case SDL_SCANCODE_RETURN:
            // At the end, playing again starts over.
            if (paused_ && run_.finished()) seek(0);
            paused_ = !paused_;
            return true;
        case SDL_SCANCODE_LEFT:
            // Clamps at 0 instead of letting the unsigned tick wrap around.
            seek(run_.tick() > skipTicks ? run_.tick() - skipTicks : 0);
            return true;
        case SDL_SCANCODE_RIGHT:
            seek(run_.tick() + skipTicks);
            return true;
        case SDL_SCANCODE_UP:
            speed_ = std::min(speed_ + 1, static_cast<int>(speeds.size()) - 1);
            return true;
        case SDL_SCANCODE_DOWN:
            speed_ = std::max(speed_ - 1, 0);
            return true;
        case SDL_SCANCODE_HOME:
            seek(0);
            return true;
        case SDL_SCANCODE_0:
            followed_ = -1;
            return true;
        default:
            break;
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_8) {
        const int seat = scancode - SDL_SCANCODE_1;
        // Keys 1 to 8 are seats 0 to 7; an inactive seat still takes the key but keeps the view.
        if (!game().activeSeat(seat)) return true;
        followed_ = seat;
        camera_ = Camera{};
        return true;
    }
    return false;
}

ReplayBarView ReplayViewer::bar() const {
    ReplayBarView view;
    view.tick = run_.tick();
    view.length = run_.length();
    view.speed = speed();
    view.paused = paused_;
    view.followed = followed_;
    view.title = title_;
    const bool diverged =
        (run_.finished() && !run_.matchesEnd()) || (index_.completed() && !index_.endMatches());
    if (diverged) view.note = "THIS REPLAY DID NOT END AS RECORDED - IT MAY SHOW A DIFFERENT MATCH";
    return view;
}

void ReplayViewer::waitForIndex() {
    // Polls every 2 ms and returns at once when the start failed, since no indexer runs then.
    while (run_.ok() && !index_.completed() && !stop_)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace vs3
