// What the player sees: the own ship as predicted, eased over corrections, and the others
// 12 ticks in the past, between two snapshots that bracket that moment.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "net/client.hpp"

namespace vs3::net {

namespace {

// Longest a mine blast keeps counting down without a newer snapshot.
constexpr double blastAgeLimit = 0.45;
// Longest the render tick runs ahead of the newest snapshot.
constexpr double extrapolationLimit = 0.1;
constexpr float smoothingDecay = 12;

struct Bracket {
    const State* a = nullptr;
    const State* b = nullptr;
};

// a: the last state at or before tick n (else the first); b: the first at or after it (else
// the last). The history holds at most 30 states, oldest first.
Bracket bracket(const std::deque<State>& history, double n) {
    Bracket out{&history.front(), &history.back()};
    for (const State& s : history)
        if (s.tick <= n) out.a = &s;
    for (auto s = history.rbegin(); s != history.rend(); ++s)
        if (s->tick >= n) out.b = &*s;
    return out;
}

void interpolate(Ship& ship, const Ship& a, const Ship& b, float f) {
    ship.position = a.position + (b.position - a.position) * f;
    // The IEEE remainder turns the short way round.
    ship.angle =
        a.angle + static_cast<float>(std::remainder(b.angle - a.angle, 2 * std::numbers::pi)) * f;
}

}  // namespace

void Client::writeView(Game& view, float dt, double t) {
    if (seat_ < 0 || seat_ >= game.seatCount()) return;
    State r = capture(game);
    if (dt > 0) smoothing_ = smoothing_ * std::exp(-smoothingDecay * dt);
    r.ships[seat_].position += smoothing_;

    const double since = std::clamp(t - latestTime, 0.0, extrapolationLimit);
    const double n = static_cast<double>(latest_.tick) - interpolationTicks + 120 * since;
    const auto [a, b] = bracket(history, n);
    const int seats = game.seatCount();
    for (int k = 0; k < seats; ++k) {
        if (k == seat_) continue;
        r.ships[k] = b->ships[k];
        if (a->revision != b->revision || a->phase != b->phase ||
            a->ships[k].alive != b->ships[k].alive)
            continue;
        double f = b->tick > a->tick ? (n - a->tick) / (b->tick - a->tick) : 0.0;
        interpolate(r.ships[k], a->ships[k], b->ships[k],
                    static_cast<float>(std::clamp(f, 0.0, 1.0)));
    }
    for (int k = 0; k < seats; ++k) {
        const Ship& known = latest_.ships[k];
        r.ships[k].health = known.health;
        r.ships[k].lives = known.lives;
        r.ships[k].score = known.score;
        r.ships[k].alive = known.alive;
    }
    const auto blastAge =
        static_cast<float>(std::min(std::max(t - latestTime, 0.0), blastAgeLimit));
    r.mineBlasts = latest_.mineBlasts;
    for (MineBlast& blast : r.mineBlasts)
        blast.time -= blastAge;
    r.phase = latest_.phase;
    r.phaseTime = latest_.phaseTime;
    r.roundWinner = latest_.roundWinner;
    apply(view, r);
}

}  // namespace vs3::net
