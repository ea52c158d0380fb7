/*
 * Runs the fewer-flashes gate. Each frame, follow advances a private clock by the game's own time,
 * collects the start times of the flashes now showing, and offers them in time order to consider,
 * which keeps the four newest windows. bright asks whether a flash falls in one, and softened dims
 * those that don't.
 */
#include "render/look.hpp"

#include <algorithm>
#include <vector>

namespace vs3 {

namespace {

// Float noise between frames: the same flash seen twice is the same start within this.
constexpr double sameInstant = 0.002;

}  // namespace

void FlashGate::follow(const Game& game) {
    // A new phase or another game restarts the phase clock; the gate's clock only moves on.
    if (&game == game_ && game.phase == phase_ && game.phaseTime >= phaseTime_)
        clock_ += static_cast<double>(game.phaseTime - phaseTime_);
    else if (&game != game_ || game.phase != phase_ || game.phaseTime < phaseTime_)
        clock_ += static_cast<double>(std::max(game.phaseTime, 0.0f));
    game_ = &game;
    phase_ = game.phase;
    phaseTime_ = game.phaseTime;

    std::vector<double> starts;
    const auto flashing = [&](float age, float length) {
        if (age >= 0 && age < length) starts.push_back(clock_ - static_cast<double>(age));
    };
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        const Ship& ship = game.ships[seat];
        if (!ship.alive) {
            flashing(ship.deadTime, flashTimes::explosion);
            continue;
        }
        // The flash timers count down, so an age is the full length minus what remains.
        if (ship.hitFlash > 0) flashing(flashTimes::hit - ship.hitFlash, flashTimes::hit);
        if (ship.pickupFlash > 0)
            flashing(flashTimes::pickup - ship.pickupFlash, flashTimes::pickup);
    }
    for (const MineBlast& blast : game.mineBlasts)
        if (blast.time > 0) flashing(0.45f - blast.time, flashTimes::mineBlast);
    // Sorted so earlier starts open windows before later ones are judged against them.
    std::sort(starts.begin(), starts.end());
    for (const double start : starts)
        consider(start);
}

void FlashGate::consider(double start) {
    // With newest window 10.0: a start at 10.05 joins it, 10.2 is too soon and opens nothing, and
    // 10.4 opens a window, dropping the oldest of the four.
    for (const double window : windows_)
        if (start >= window - sameInstant && start < window + mergeSpan) return;
    if (start < windows_.back() + spacing - sameInstant) return;
    std::rotate(windows_.begin(), windows_.begin() + 1, windows_.end());
    windows_.back() = start;
    ++opened_;
}

bool FlashGate::bright(float age) const {
    const double start = clock_ - static_cast<double>(age);
    return std::any_of(windows_.begin(), windows_.end(), [&](double window) {
        return start >= window - sameInstant && start < window + mergeSpan;
    });
}

Color softened(Color color, float share) {
    const auto scale = [share](uint8_t channel) {
        // A share of 0.25 turns a channel of 200 into 50; alpha stays.
        return static_cast<uint8_t>(static_cast<float>(channel) * std::clamp(share, 0.0f, 1.0f));
    };
    return {scale(color.r), scale(color.g), scale(color.b), color.a};
}

}  // namespace vs3
