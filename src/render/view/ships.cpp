/*
 * Draws every seat's ship. A live ship gets flames, a two-tone hull, damage arcs, hit and pickup
 * flashes, a shield ring, burst motes, triple lights and a label. A dead ship gets an expanding
 * explosion with debris for its first 1.25 seconds after death. All motion is driven by the game's
 * phaseTime or the ship's own timers, so nothing here keeps state. Large flashes go through
 * ViewStyle::flash, which may draw them in full, dim them or skip them.
 */
#include <algorithm>
#include <cmath>

#include "game/simulation.hpp"
#include "render/shapes.hpp"
#include "render/view/game_view.hpp"

namespace vs3 {

namespace {

constexpr float pi = 3.14159265f;
// More motes than a ship can carry would only clutter (and a corrupt count must not stall).
constexpr int maxBurstMotes = 12;

constexpr Color flameOuter{255, 232, 150, 230};
constexpr Color flameTip{255, 65, 12, 0};
constexpr Color flameCore{245, 255, 255, 255};
constexpr Color flameCoreTip{255, 174, 65, 190};

// Halves each colour channel and makes the result opaque: (200, 100, 50) becomes (100, 50, 25).
Color halfBrightness(Color c) {
    return {static_cast<uint8_t>(c.r / 2), static_cast<uint8_t>(c.g / 2),
            static_cast<uint8_t>(c.b / 2), 255};
}

void drawDebris(SDL_Renderer* renderer, const Ship& ship, Color color) {
    const float time = ship.deadTime;
    // d runs from 0 to 1 over the 1.25-second destruction, fading alpha from 230 to 0.
    const float d = time / 1.25f;
    const uint8_t alpha = channel(230 * (1 - d));
    for (int j = 0; j < 28; ++j) {
        // Each of the 28 pieces turns a further 2.39996 radians from the last.
        const float theta = ship.angle + 2.39996f * static_cast<float>(j);
        const Vec2 dir = heading(theta);
        // Reach cycles by steps of 47 modulo 145, between 65 and 209 pixels per second: piece 1
        // flies at 112.
        const auto reach = static_cast<float>(65 + (47 * j) % 145);
        // Pieces fly out in straight lines and sink by 45 times the square of time, which gives a
        // steady downward pull.
        const Vec2 q = ship.position + dir * (reach * time) + Vec2{0, 45 * time * time};
        // Every third piece takes the ship's colour; the rest are orange with varying green.
        const Color piece = j % 3 == 0
                                ? withAlpha(color, alpha)
                                : Color{255, static_cast<uint8_t>(110 + 25 * (j % 5)), 55, alpha};
        setColor(renderer, piece);
        line(renderer, q - dir * (4 + 9 * (1 - d)), q);
        // Every fourth piece is a spinning bent line; the others are diamonds.
        if (j % 4 == 0) {
            const float phi = theta - 7 * time;
            const Vec2 v = heading(phi) * 5;
            const Vec2 w = Vec2{-std::sin(phi), std::cos(phi)} * 5;
            line(renderer, q - v, q + v);
            line(renderer, q + v, q + w);
        } else {
            diamond(renderer, q);
        }
    }
}

// The explosion's glow and white-hot core are its flash; under fewer flashes only a dimmed glow
// is drawn, or nothing when the gate holds the flash back.
void drawExplosionFlash(SDL_Renderer* renderer, const ViewStyle& style, Vec2 p, float time) {
    if (time >= flashTimes::explosion) return;
    // k falls from 1 to 0 over the flash, so the glow's radius goes from 44 toward 12.
    const float k = 1 - time / flashTimes::explosion;
    const int radius = wholeRadius(12 + 32 * k, 64);
    const Color fire{255, 145, 40, 255};
    switch (style.flash(time)) {
        case FlashDrawing::Normal:
            glow(renderer, p, radius, fire);
            disc(renderer, p, wholeRadius(4 + 14 * k, 64), {255, 244, 200, channel(245 * k)});
            return;
        case FlashDrawing::Soft:
            // Soft drawing keeps the glow but drops the white core.
            glow(renderer, p, radius, belowFlashThreshold(fire, radius));
            return;
        case FlashDrawing::HeldBack:
            return;
    }
}

void drawDestruction(SDL_Renderer* renderer, const ViewStyle& style, const Ship& ship,
                     Color color) {
    const Vec2 p = ship.position;
    const float time = ship.deadTime;
    const float d = time / 1.25f;
    // Two rings grow at 125 and 90 pixels per second and fade with d.
    circle(renderer, p, 18 + 125 * time, {255, 175, 75, channel(190 * (1 - d))});
    circle(renderer, p, 12 + 90 * time, {180, 225, 255, channel(100 * (1 - d))});
    drawExplosionFlash(renderer, style, p, time);
    drawDebris(renderer, ship, color);
}

void drawFlames(SDL_Renderer* renderer, const Ship& ship, float t) {
    const Vec2 p = ship.position;
    const Vec2 f = heading(ship.angle);
    const Vec2 r{-f.y, f.x};
    // Reversing shows two forward flames at 6 pixels either side, flickering between 10 and 14
    // pixels long.
    if (ship.reversing) {
        const float len = 12 + 2 * std::sin(37 * t);
        for (float side : {-6.0f, 6.0f}) {
            const Vec2 base = p - f * 2 + r * side;
            triangle(renderer, base + r * 2, base - r * 2, base + f * len, flameOuter, flameOuter,
                     flameTip);
            triangle(renderer, base + r, base - r, base + f * (len - 3), flameCore, flameCore,
                     flameCoreTip);
        }
    }
    if (ship.thrusting) {
        // The main flame runs 20 to 30 pixels long. Its phase is offset by the ship's angle, so
        // ships flicker out of step.
        const float len = 25 + 5 * std::sin(43 * t + ship.angle);
        const Vec2 nozzle = p - f * 9;
        glow(renderer, p - f * 17, 13, {255, 140, 35, 255});
        triangle(renderer, nozzle + r * 5, nozzle - r * 5, p - f * len, flameOuter, flameOuter,
                 flameTip);
        triangle(renderer, nozzle + r * 2, nozzle - r * 2, p - f * (len - 5), flameCore, flameCore,
                 flameCoreTip);
    }
}

void drawHull(SDL_Renderer* renderer, const Ship& ship, Color color) {
    const Vec2 p = ship.position;
    const Vec2 f = heading(ship.angle);
    const Vec2 r{-f.y, f.x};
    const Vec2 nose = p + f * 17;
    const Vec2 rearRight = p - f * 11 + r * 10;
    const Vec2 rearLeft = p - f * 11 - r * 10;
    const Vec2 notch = p - f * 9;
    // The hull is split at the rear notch into a lit half and a shaded half, each blending toward
    // the seat colour.
    triangle(renderer, nose, rearRight, notch, {195, 220, 240, 255}, color, {22, 40, 60, 255});
    triangle(renderer, nose, notch, rearLeft, {160, 190, 215, 255}, {18, 25, 45, 255},
             halfBrightness(color));
    setColor(renderer, color);
    line(renderer, nose, rearRight);
    line(renderer, rearRight, rearLeft);
    line(renderer, rearLeft, nose);
    triangle(renderer, p + f * 9, p + f * 4 + r * 3, p + f * 4 - r * 3, {230, 255, 255, 255},
             {80, 180, 220, 255}, {12, 45, 70, 255});
    SDL_SetRenderDrawColor(renderer, 230, 248, 255, 230);
    line(renderer, nose, p + f * 8);
}

// One short arc per remaining health point once the hull is damaged.
void drawDamageArcs(SDL_Renderer* renderer, const Ship& ship) {
    // Arcs show only below full health and never while invincible. Health 3 gives three blue arcs;
    // health 2 or less turns them orange.
    if (ship.health > 4 || ship.shieldTime > 0) return;
    setColor(renderer, ship.health < 3 ? Color{255, 140, 65, 150} : Color{85, 195, 255, 115});
    for (int i = 0; i < ship.health; ++i) {
        // Arcs start 1.2566 radians apart from the top (-1.57), and each arc is 7 segments of 0.13
        // radians.
        const float start = 1.2566f * static_cast<float>(i) - 1.57f;
        for (int k = 0; k < 7; ++k) {
            const float a0 = start + 0.13f * static_cast<float>(k);
            const float a1 = start + 0.13f * static_cast<float>(k + 1);
            line(renderer, ship.position + heading(a0) * 21, ship.position + heading(a1) * 21);
        }
    }
}

void drawPickupFlash(SDL_Renderer* renderer, const ViewStyle& style, const Ship& ship, float t) {
    // f rises from 0 to 1 as pickupFlash counts down, so the ring grows from 24 to 89 pixels while
    // it fades.
    const float f = 1 - ship.pickupFlash / flashTimes::pickup;
    const Color color = withAlpha(pickupColor(ship.lastPickup), channel(220 * (1 - f)));
    ring(renderer, ship.position, 24 + 65 * f, color, t);
    // The flash's age is its full time minus what remains.
    const FlashDrawing flash = style.flash(flashTimes::pickup - ship.pickupFlash);
    if (flash == FlashDrawing::Normal) glow(renderer, ship.position, 24, color);
    if (flash == FlashDrawing::Soft)
        glow(renderer, ship.position, 24, belowFlashThreshold(color, 24));
    setColor(renderer, color);
    for (int k = 0; k < 8; ++k) {
        const Vec2 d = heading(0.4f * f + static_cast<float>(k) * pi / 4);
        line(renderer, ship.position + d * (22 + 35 * f), ship.position + d * (32 + 55 * f));
    }
}

void drawBurstMotes(SDL_Renderer* renderer, const Ship& ship, float t) {
    // The count is capped, so a large or corrupt shell count draws at most 12 motes.
    const int count = std::min(ship.burstShells, maxBurstMotes);
    for (int i = 0; i < count; ++i) {
        // Motes sit 29 pixels out, 2.09439 radians apart, and orbit at 1.8 radians per second.
        const Vec2 mote = ship.position + heading(2.09439f * static_cast<float>(i) + 1.8f * t) * 29;
        // The halo is drawn additively, then blending is reset so later shapes draw normally.
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_ADD);
        disc(renderer, mote, 6, {190, 130, 255, 10});
        SDL_SetRenderDrawColor(renderer, 190, 130, 255, 16);
        centredRows(renderer, mote, {0, 2, 2, 3, 2, 2, 0});
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        circle(renderer, mote, 3, {225, 190, 255, 240});
    }
}

void drawTripleLights(SDL_Renderer* renderer, const Ship& ship) {
    // Three lights, 22 pixels ahead, at the heading and 0.35 radians either side of it.
    for (float spread : {-0.35f, 0.0f, 0.35f}) {
        const Vec2 light = ship.position + heading(ship.angle + spread) * 22;
        glow(renderer, light, 5, {255, 190, 50, 255});
        SDL_SetRenderDrawColor(renderer, 255, 218, 100, 255);
        centredRows(renderer, light, {0, 1, 0});
    }
}

// A hit's ring and glow; under fewer flashes the ring is fainter and the glow dimmed or held back.
void drawHitFlash(SDL_Renderer* renderer, const ViewStyle& style, const Ship& ship) {
    const Color ring{180, 235, 255, 220};
    const Color light{65, 160, 240, 255};
    // The age passed to flash is the hit's full time minus what remains.
    const FlashDrawing flash = style.flash(flashTimes::hit - ship.hitFlash);
    if (flash == FlashDrawing::Normal) {
        circle(renderer, ship.position, 20, ring);
        glow(renderer, ship.position, 16, light);
        return;
    }
    // When not drawn in full, the ring fades to alpha 90. A held-back hit draws only this ring.
    circle(renderer, ship.position, 20, withAlpha(ring, 90));
    if (flash == FlashDrawing::Soft)
        glow(renderer, ship.position, 16, belowFlashThreshold(light, 16));
}

// Who flies the ship, beside it in every mode, so that colour is never the only cue: the HUD's
// "CPU" for the CPU pilot of a HUMAN VS CPU duel, else the pilot's name or seat number.
std::string shipLabel(const Game& game, int seat) {
    // Only seat 1 of a human-versus-CPU duel is labelled CPU.
    if (game.battleRules == BattleRules::Duel && game.mode == MatchMode::HumanVsCpu && seat == 1)
        return "CPU";
    return pilotName(game, seat);
}

void drawLiveShip(SDL_Renderer* renderer, const Game& game, const ViewStyle& style, int seat,
                  float t) {
    const Ship& ship = game.ships[seat];
    const Color color = style.seat(game, seat);
    drawFlames(renderer, ship, t);
    drawHull(renderer, ship, color);
    // Races draw no damage arcs.
    if (game.mode != MatchMode::SpeedRace) drawDamageArcs(renderer, ship);
    if (ship.hitFlash > 0) drawHitFlash(renderer, style, ship);
    if (ship.shieldTime > 0) {
        const float pulse = 1.5f * std::sin(6 * t);
        ring(renderer, ship.position, 22 + pulse, {80, 255, 170, 170}, 0.7f * t + 0.01f);
        circle(renderer, ship.position, 24 + pulse, {80, 255, 170, 45});
    }
    if (ship.pickupFlash > 0) drawPickupFlash(renderer, style, ship, t);
    drawBurstMotes(renderer, ship, t);
    if (ship.tripleTime > 0) drawTripleLights(renderer, ship);
    const std::string name = shipLabel(game, seat);
    // The label is centred at 3 pixels per half character, 33 pixels above the ship.
    text(renderer, ship.position.x - 3 * static_cast<float>(name.size()), ship.position.y - 33,
         name, 1, color);
}

}  // namespace

void drawShips(SDL_Renderer* renderer, const Game& game, const ViewStyle& style) {
    // phaseTime drives every flicker, orbit and pulse, so all ships animate in step.
    const float t = game.phaseTime;
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        const Ship& ship = game.ships[seat];
        if (ship.alive)
            drawLiveShip(renderer, game, style, seat, t);
        else if (ship.deadTime >= 0 && ship.deadTime < 1.25f)
            drawDestruction(renderer, style, ship, style.seat(game, seat));
    }
}

}  // namespace vs3
