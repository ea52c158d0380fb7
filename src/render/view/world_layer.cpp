/*
 * Draws one frame of the game world, back to front: backdrop, terrain, acid pool, pickups, shots,
 * spawn pads with their repair effects, mine blasts and particles, so each later layer covers the
 * earlier ones. Every animation is driven by the game's phaseTime, passed down as t. Terrain comes
 * from the tile cache when it has a finished set, and is otherwise drawn directly. Shapes are
 * given world coordinates through the camera helpers; the raw SDL rectangle outlines subtract
 * cameraOffset by hand.
 */
#include <cmath>

#include "game/simulation.hpp"
#include "render/shapes.hpp"
#include "render/view/game_view.hpp"

namespace vs3 {

namespace {

constexpr float pi = 3.14159265f;

// One translucent or solid rectangle in world coordinates; the colour is set first because the
// fill uses the renderer's current draw colour.
void fillRect(SDL_Renderer* renderer, SDL_FRect rect, Color color) {
    setColor(renderer, color);
    cameraRenderFillRectsF(renderer, &rect, 1);
}

// Does nothing outside acid arenas. The bubble columns and the warning label sit at fixed
// positions chosen by world size, not taken from the pool rectangle.
void drawAcidPool(SDL_Renderer* renderer, const Game& game, float t) {
    if (!game.acidArena()) return;
    const bool large = game.battleWorld();
    const Wall& pool = game.acidPool();
    const float top = pool.y;
    const float right = pool.x + pool.w;
    fillRect(renderer, {pool.x, pool.y, pool.w, pool.h}, {92, 215, 52, 130});
    SDL_SetRenderDrawColor(renderer, 150, 255, 75, 200);
    line(renderer, {pool.x, top}, {right, top});
    const float rippleY = top + 4;
    const float rippleEnd = right - 16;
    for (float x = pool.x; x < rippleEnd; x += 16) {
        const float y = rippleY + 2 * std::sin(0.025f * x + 2 * t);
        line(renderer, {x, y}, {x + 12, y});
    }
    const float bubbleFloor = large ? 2800 : 1360;
    for (int i = 0; i < 18; ++i) {
        const auto k = static_cast<float>(i);
        // Each bubble rises at 18 units per second and wraps every 94 units, so it restarts at the
        // floor about every 5.2 seconds; the 13 * k term staggers neighbours. Its radius swings
        // between 1 and 3.
        const Vec2 centre{88 + 134 * k, bubbleFloor - std::fmod(18 * t + 13 * k, 94.0f)};
        circle(renderer, centre, std::sin(t + k) + 2, {138, 230, 80, 85});
    }
    text(renderer, large ? 2455.0f : 1175.0f, large ? 2760.0f : 1320.0f, "ACID - DANGER", 2,
         {213, 255, 90, 255});
}

void drawPickups(SDL_Renderer* renderer, const Game& game, float t) {
    for (const Powerup& pickup : game.powerups) {
        const Vec2 p = pickup.position;
        const Color color = pickupColor(pickup.kind);
        setColor(renderer, color);
        // Four spokes a quarter turn apart rotate at 1.2 radians per second, and their outer ends
        // pulse between 25 and 29 units.
        for (int k = 0; k < 4; ++k) {
            const Vec2 d = heading(1.2f * t + static_cast<float>(k) * pi / 2);
            line(renderer, p + d * 23, p + d * (27 + 2 * std::sin(4 * t)));
        }
        glow(renderer, p, 22, color);
        ring(renderer, p, 19, color, 0.9f * t + 0.01f);
        disc(renderer, p, 15, {8, 15, 28, 240});
        setColor(renderer, color);
        const Vec2 corners[] = {{p.x, p.y - 16}, {p.x + 16, p.y}, {p.x, p.y + 16}, {p.x - 16, p.y}};
        for (int k = 0; k < 4; ++k)
            line(renderer, corners[k], corners[(k + 1) % 4]);
        // Triple shows "3", Burst "8", and every other kind falls back to "I".
        const char* letter = pickup.kind == Triple ? "3" : pickup.kind == Burst ? "8" : "I";
        text(renderer, p.x - 5, p.y - 7, letter, 2, color);
    }
}

void drawShots(SDL_Renderer* renderer, const Game& game, const ViewStyle& style, float t) {
    for (const Projectile& shot : game.projectiles) {
        if (!shot.active) continue;  // spent, waiting to be removed
        const Vec2 p = shot.position;
        if (shot.burstShell) circle(renderer, p, 11, {190, 130, 255, 255});
        if (shot.mine) {
            ring(renderer, p, 12, {255, 100, 70, 130}, t + 0.01f);
        } else {
            // A plain shot's glow and 14-unit tail take its owner's seat colour; the tail points
            // against the velocity, behind the shot.
            const Color trail = withAlpha(style.seat(game, shot.owner), 150);
            glow(renderer, p, 7, trail);
            setColor(renderer, trail);
            line(renderer, p, p - normalized(shot.velocity) * 14);
        }
        const Color core = shot.mine ? Color{255, 183, 45, 255} : Color{238, 245, 255, 255};
        disc(renderer, p, wholeRadius(shot.radius, 64), core);
        // Mines get a 24-unit cross over the core so they read differently from bullets.
        if (shot.mine) {
            SDL_SetRenderDrawColor(renderer, 255, 74, 92, 255);
            line(renderer, {p.x - 12, p.y}, {p.x + 12, p.y});
            line(renderer, {p.x, p.y - 12}, {p.x, p.y + 12});
        }
    }
}

// Lamp heads sit 40 units to either side of the pad centre and 24 units above it; the posts and
// the repair beams both start here.
Vec2 lampHead(Vec2 pad, float side) {
    return {pad.x + 40 * side, pad.y - 24};
}

// Two posts flanking the platform, each with a small light in the pad's colour.
void drawLampPosts(SDL_Renderer* renderer, Vec2 p, Color color) {
    for (float side : {-1.0f, 1.0f}) {
        const Vec2 head = lampHead(p, side);
        SDL_SetRenderDrawColor(renderer, 60, 80, 100, 255);
        // Posts run down to p.y + 15, the top edge of the pad's panel; the second line, one unit
        // toward the pad, makes each post two pixels wide.
        line(renderer, {head.x, head.y + 2}, {head.x, p.y + 15});
        line(renderer, {head.x - side, head.y + 4}, {head.x - side, p.y + 15});
        line(renderer, {head.x, head.y + 1}, {head.x - 5 * side, head.y + 1});
        glow(renderer, head, 7, color);
        SDL_SetRenderDrawColor(renderer, 225, 250, 255, 255);
        centredRows(renderer, head, {0, 1, 0});
    }
}

void drawFinishZone(SDL_Renderer* renderer, Vec2 p) {
    SDL_SetRenderDrawColor(renderer, 255, 193, 65, 255);
    // SDL_RenderDrawRectF takes screen coordinates, so the camera offset is subtracted here,
    // unlike the world coordinates given to fillRect.
    const SDL_FRect zone{p.x - 45 - cameraOffset.x, p.y - 45 - cameraOffset.y, 90, 90};
    SDL_RenderDrawRectF(renderer, &zone);
    // Twelve 7-unit cells alternate dark and gold, spanning 84 of the zone's 90 units along its
    // top edge.
    for (int k = 0; k < 12; ++k) {
        const Color cell = k % 2 == 0 ? Color{30, 25, 15, 230} : Color{255, 210, 85, 230};
        fillRect(renderer, {p.x - 42 + 7.0f * static_cast<float>(k), p.y - 45, 7, 5}, cell);
    }
}

// Dashes flowing from both lamp heads of a pad to a ship under repair.
void drawRepairBeams(SDL_Renderer* renderer, Vec2 pad, Vec2 ship, float t) {
    // Additive blending makes overlapping beams brighten; the mode is put back to ordinary
    // blending at the end, which the later layers rely on.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_ADD);
    for (float side : {-1.0f, 1.0f}) {
        const Vec2 head = lampHead(pad, side);
        const Vec2 span = ship - head;
        const float distance = length(span);
        const Vec2 along = normalized(span);
        const Vec2 across{-along.y, along.x};
        SDL_SetRenderDrawColor(renderer, 70, 250, 205, 10);
        for (float offset : {-1.0f, 0.0f, 1.0f})
            line(renderer, head + across * offset, ship + across * offset);
        SDL_SetRenderDrawColor(renderer, 100, 235, 200, 70);
        // The fmod start moves the 5-unit dashes from lamp to ship at 30 units per second; the min
        // clips the last dash so it never passes the ship.
        for (float s = std::fmod(30 * t, 10.0f); s < distance; s += 10)
            line(renderer, head + along * s, head + along * std::min(s + 5, distance));
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
}

void drawRepairs(SDL_Renderer* renderer, const Game& game, Vec2 pad, float t) {
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        const Ship& ship = game.ships[seat];
        // Only live ships at health 4 or below and not recently damaged count, and only while
        // within the pad's 65-unit circle and slower than 110.
        if (!ship.alive || ship.health > 4 || ship.damageTime > 0) continue;
        if (length(ship.position - pad) >= 65 || length(ship.velocity) >= 110) continue;
        ring(renderer, pad, 65, {95, 230, 200, 65}, 0.3f * t + 0.01f);
        ring(renderer, ship.position, 25, {95, 250, 200, 110}, -0.9f * t - 0.01f);
        drawRepairBeams(renderer, pad, ship.position, t);
    }
}

void drawPad(SDL_Renderer* renderer, const Game& game, const ViewStyle& style, int seat, float t) {
    const Vec2 p = game.spawnPoints[seat];
    const Color color = style.seat(game, seat);
    setColor(renderer, withAlpha(color, 45));
    const SDL_FRect bay{p.x - 40 - cameraOffset.x, p.y - 20 - cameraOffset.y, 80, 35};
    SDL_RenderDrawRectF(renderer, &bay);
    panel(renderer, {p.x - 44, p.y + 15, 88, 11}, color, 230);
    fillRect(renderer, {p.x - 30, p.y + 26, 60, 4}, {60, 80, 100, 255});
    setColor(renderer, withAlpha(color, 160));
    for (int k = 0; k < 8; ++k) {
        const float x = p.x - 38 + 10.0f * static_cast<float>(k);
        line(renderer, {x, p.y + 18}, {x + 4, p.y + 23});
    }
    drawLampPosts(renderer, p, color);
    // In a speed race seat 0 is labelled START and every other seat FINISH, but only seat 1 draws
    // the finish zone; the race returns early, so it has no service ring or repair beams.
    if (game.mode == MatchMode::SpeedRace) {
        text(renderer, p.x - 35, p.y + 34, seat == 0 ? "START" : "FINISH", 1, {180, 220, 200, 255});
        if (seat == 1) drawFinishZone(renderer, p);
        return;
    }
    text(renderer, p.x - 35, p.y + 34, "SERVICE", 1, {180, 220, 200, 255});
    text(renderer, p.x - 35, p.y + 44, "ALL PILOTS", 1, {135, 185, 190, 210});
    circle(renderer, p, 65, withAlpha(color, 75));
    text(renderer, p.x - 21, p.y + 55, "NO FIRE", 1, {255, 193, 65, 220});
    drawRepairs(renderer, game, p, t);
}

// The blast's glow is its flash; under fewer flashes it is dimmed or held back.
void drawBlastGlow(SDL_Renderer* renderer, const ViewStyle& style, Vec2 p, float age) {
    // Past the flash time nothing is drawn. The radius grows as 9 + 55 * age and the alpha falls
    // linearly from 220 to 0 over that time.
    if (age >= flashTimes::mineBlast) return;
    const int radius = wholeRadius(9 + 55 * age, 64);
    const Color color{255, 210, 120, channel(220 * (1 - age / flashTimes::mineBlast))};
    switch (style.flash(age)) {
        case FlashDrawing::Normal:
            glow(renderer, p, radius, color);
            return;
        case FlashDrawing::Soft:
            glow(renderer, p, radius, belowFlashThreshold(color, radius));
            return;
        case FlashDrawing::HeldBack:
            return;
    }
}

void drawBlasts(SDL_Renderer* renderer, const Game& game, const ViewStyle& style) {
    for (const MineBlast& blast : game.mineBlasts) {
        if (blast.time <= 0) continue;
        const Vec2 p = blast.position;
        // Blasts count time down from 0.45: at time 0.09, age is 0.36 and left is 0.2, so the ring
        // has radius 30.2 and its alpha is 42.
        const float age = 0.45f - blast.time;
        const float left = blast.time / 0.45f;
        circle(renderer, p, 5 + 70 * age, {255, 180, 65, channel(210 * left)});
        drawBlastGlow(renderer, style, p, age);
        for (int k = 0; k < 10; ++k) {
            const Vec2 d = heading(2.39996f * static_cast<float>(k));
            // k % 3 gives sparks three reaches, 45, 67 and 89, and three green levels, 150, 185
            // and 220. Each spark moves out as age grows and shrinks from 5 units to 2 as left
            // falls.
            const auto reach = static_cast<float>(45 + 22 * (k % 3));
            const Vec2 tip = p + d * (reach * age + 4);
            SDL_SetRenderDrawColor(renderer, 255, static_cast<uint8_t>(150 + 35 * (k % 3)), 65,
                                   channel(240 * left));
            line(renderer, tip - d * (2 + 3 * left), tip);
        }
    }
}

void drawParticles(SDL_Renderer* renderer, const Game& game) {
    for (const Particle& particle : game.particles) {
        const uint32_t c = particle.color;
        // The packed colour keeps red in the top byte, then green, then blue; the lowest byte is
        // not read. Alpha is 420 * life capped at 255, so a particle stays opaque until life falls
        // below about 0.61 and then fades.
        SDL_SetRenderDrawColor(renderer, static_cast<uint8_t>(c >> 24),
                               static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                               channel(std::min(255.0f, 420 * particle.life)));
        diamond(renderer, particle.position);
    }
}

}  // namespace

void drawWorldLayer(SDL_Renderer* renderer, const Game& game, const Graphics* graphics, Vec2 origin,
                    float viewWidth, const ViewStyle& style) {
    const float t = game.phaseTime;
    drawBackdrop(renderer, game, graphics, origin);
    // The cache paints at most one tile per call and returns false until its set is complete or
    // after it fails, so on those frames the terrain is drawn directly.
    if (!graphics || !graphics->drawWindowsTerrainCache(game, origin, viewWidth))
        drawTerrain(renderer, game, graphics ? graphics->terrainTexture : nullptr);
    drawAcidPool(renderer, game, t);
    drawPickups(renderer, game, t);
    drawShots(renderer, game, style, t);
    for (int seat = 0; seat < game.seatCount(); ++seat)
        drawPad(renderer, game, style, seat, t);
    drawBlasts(renderer, game, style);
    drawParticles(renderer, game);
}

}  // namespace vs3
