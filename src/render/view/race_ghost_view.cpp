/*
 * Draws the personal-best ghost of a speed race. drawRaceGhost works in world space: it draws up
 * to three numbered split rings, dimmed once passed, and a translucent hull shaped like a ship's,
 * with a fading flame while thrusting. drawRaceGhostHud writes the latest split difference for
 * three seconds during play, and the finish difference once the run has ended. Both draw nothing
 * unless the view marks the ghost as shown.
 */
#include "render/view/race_ghost_view.hpp"

#include <algorithm>

#include "game/simulation.hpp"
#include "render/draw.hpp"
#include "render/shapes.hpp"

namespace vs3 {

namespace {

constexpr Color ghostHull{200, 230, 255, 70};
constexpr Color ghostEdge{220, 240, 255, 140};
constexpr Color ghostFlame{255, 200, 120, 60};
constexpr Color gateColor{255, 193, 65, 110};
constexpr Color gatePassed{255, 193, 65, 40};
constexpr Color faster{100, 255, 185, 255};

}  // namespace

void drawRaceGhost(SDL_Renderer* renderer, const RaceGhostView& ghost) {
    if (!ghost.shown) return;
    // checkpoints holds three points, so the count is capped at three.
    for (int k = 0; k < std::min(ghost.checkpointCount, 3); ++k) {
        const Vec2 p = ghost.checkpoints[k];
        // Rings below the passed count are drawn faint.
        const Color c = k < ghost.passed ? gatePassed : gateColor;
        ring(renderer, p, 46, c, 0.01f);
        text(renderer, p.x - 5, p.y - 7, std::to_string(k + 1), 2, c);
    }
    const Vec2 p = ghost.position;
    const Vec2 f = heading(ghost.angle);
    const Vec2 r{-f.y, f.x};
    const Vec2 tip = p + f * 17;
    const Vec2 rearRight = p - f * 11 + r * 10;
    const Vec2 rearLeft = p - f * 11 - r * 10;
    if (ghost.thrusting)
        triangle(renderer, p - f * 9 + r * 4, p - f * 9 - r * 4, p - f * 26, ghostFlame, ghostFlame,
                 withAlpha(ghostFlame, 0));
    triangle(renderer, tip, rearRight, rearLeft, ghostHull, ghostHull, ghostHull);
    setColor(renderer, ghostEdge);
    line(renderer, tip, rearRight);
    line(renderer, rearRight, rearLeft);
    line(renderer, rearLeft, tip);
    text(renderer, p.x - 12, p.y - 33, "BEST", 1, ghostEdge);
}

void drawRaceGhostHud(SDL_Renderer* renderer, const Game& game, const RaceGhostView& ghost) {
    if (!ghost.shown) return;
    if (!ghost.split.empty() && ghost.splitAge < 3 && game.phase == Playing) {
        const std::string label =
            "SPLIT " + std::to_string(ghost.passed) + "  " + ghost.split + " S";
        // Green when ahead of the ghost, pink when behind it.
        text(renderer, 38, 100, label, 2, ghost.splitAhead ? faster : palette::pink);
    }
    if (game.raceFinished && !ghost.finish.empty() && game.phase != Playing) {
        const std::string label = ghost.finishAhead ? "NEW BEST  " + ghost.finish + " S"
                                                    : ghost.finish + " S ON YOUR BEST";
        // Centred on x 640 at 6 pixels per character: a 20-character label starts at x 520.
        text(renderer, 640 - 6 * static_cast<float>(label.size()), 410, label, 2,
             ghost.finishAhead ? faster : palette::pink);
    }
}

}  // namespace vs3
