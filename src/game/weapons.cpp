/*
 * Fires, moves and settles projectiles: single and triple rounds, burst shells and mines.
 * fireBullet and dropMine add projectiles at the ship's nose or tail. Each is limited per seat
 * through ownedUnits against maxOwnedUnits, and overall by maxProjectiles. releaseBurstShells
 * turns a seat's shells into eight rounds each. updateProjectiles ages and moves each projectile
 * per step, and spends it at the world edge, on terrain, or on the first ship shipHit finds, where
 * strike applies the damage. Spent entries are then removed.
 */
#include <algorithm>
#include <cmath>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {

namespace {

constexpr float muzzleSpeed = 510.0f;
constexpr float muzzleOffset = 19.0f;
constexpr float roundLife = 2.0f;
constexpr float roundRadius = 4.0f;
constexpr float shellRadius = 6.0f;
constexpr float mineLife = 8.0f;
constexpr float mineRadius = 9.0f;
constexpr float mineOwnerSafeLife = 6.5f;  // owner immune for the first 1.5 s
constexpr float fireInterval = 0.18f;
constexpr float mineInterval = 0.75f;
constexpr float tripleSpread = 0.09f;
constexpr float recoil = 3.5f;

// Starts 19 units ahead of the ship and adds 510 along the angle to the ship's own velocity.
Projectile launched(const Ship& ship, int seat, float angle, float radius) {
    const Vec2 dir = heading(angle);
    Projectile p;
    p.position = ship.position + muzzleOffset * dir;
    p.velocity = ship.velocity + muzzleSpeed * dir;
    p.life = roundLife;
    p.radius = radius;
    p.owner = seat;
    p.active = true;
    return p;
}

// A projectile that reached a ship: it is spent; the ship loses a point or its life.
void strike(Game& game, Projectile& p, int seat) {
    // Spent before any damage, so the projectile cannot strike twice.
    p.active = false;
    // A mine leaves a blast ring and credits no hit; a round credits its owner if that seat is
    // active.
    if (p.mine)
        addBlastRing(game, p.position);
    else if (game.activeSeat(p.owner))
        game.ships[p.owner].hits += 1;

    Ship& ship = game.ships[seat];
    // A dead or shielded ship, or a finished round, still uses up the projectile but takes no
    // damage.
    if (!ship.alive || ship.shieldTime > 0 || game.phase != Playing) return;
    if (game.mode == MatchMode::SpeedRace) {
        destroyShip(game, seat, p.owner, false);
    } else if (takeHit(ship) > 1) {
        spawnExplosion(game, ship.position, damageColor, 8);
    } else {
        destroyShip(game, seat, p.owner, false);
    }
}

// The first ship this projectile reaches, or -1. Team-mates of the owner are never hit; the
// owner only by its own mine once the mine has armed.
int shipHit(const Game& game, const Projectile& p) {
    const bool teams = game.battleRules == BattleRules::Teams;
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        if (teams && !game.enemies(seat, p.owner)) continue;
        // The owner is skipped, except by its own mine once the mine's life has fallen to 6.5 or
        // below.
        if (seat == p.owner && (!p.mine || p.life > mineOwnerSafeLife)) continue;
        const Ship& ship = game.ships[seat];
        // The lowest seat whose circle overlaps the projectile's is the one hit.
        if (ship.alive && ship.shieldTime <= 0 &&
            length(ship.position - p.position) < p.radius + shipRadius)
            return seat;
    }
    return -1;
}

void move(Projectile& p, float dt) {
    if (p.mine) {
        // Drag compounds per second, so the slowdown depends on elapsed time rather than step
        // size.
        const float f = std::pow(mineDrag, dt);
        p.velocity = {p.velocity.x * f, (p.velocity.y + mineGravity * dt) * f};
    } else {
        p.velocity.y += roundGravity * dt;
    }
    p.position += p.velocity * dt;
}

}  // namespace

void fireBullet(Game& game, int seat) {
    if (!game.activeSeat(seat)) return;
    Ship& ship = game.ships[seat];
    // Units counted as ownedUnits counts them: 8 for a burst shell, 3 for a triple, otherwise 1.
    const int n = ship.burstShells > 0 ? 8 : ship.tripleTime > 0 ? 3 : 1;
    // The whole shot is refused when a limit would be passed. With 62 units owned, a triple makes
    // 65, which is over 64, so nothing fires and no cooldown starts.
    if (ownedUnits(game, seat) + n > maxOwnedUnits || game.projectiles.size() + n > maxProjectiles)
        return;

    // A burst shell costs no ammo and gives no recoil; its eight rounds are counted as fired on
    // release.
    if (ship.burstShells > 0) {
        Projectile shell = launched(ship, seat, ship.angle, shellRadius);
        shell.burstShell = true;
        game.projectiles.push_back(shell);
        ship.shotsFired += 1;
        ship.burstHeld = true;
        ship.burstShells -= 1;
        ship.fireCooldown = fireInterval;
        return;
    }

    // For a triple, k runs from -1 to 1, giving angles of -0.09, 0 and +0.09 radians about the
    // nose.
    const int spread = n == 3 ? 1 : 0;
    for (int k = -spread; k <= spread; ++k)
        game.projectiles.push_back(
            launched(ship, seat, ship.angle + static_cast<float>(k) * tripleSpread, roundRadius));
    ship.shotsFired += n;
    ship.ammo -= 1;  // a triple costs one round of ammunition
    ship.fireCooldown = fireInterval;
    ship.velocity -= recoil * heading(ship.angle);
}

void dropMine(Game& game, int seat) {
    if (!game.activeSeat(seat)) return;
    if (game.projectiles.size() >= maxProjectiles || ownedUnits(game, seat) >= maxOwnedUnits)
        return;
    Ship& ship = game.ships[seat];
    Projectile mine;
    // The mine drops behind the ship with a quarter of the ship's velocity.
    mine.position = ship.position - muzzleOffset * heading(ship.angle);
    mine.velocity = 0.25f * ship.velocity;
    mine.life = mineLife;
    mine.radius = mineRadius;
    mine.owner = seat;
    mine.mine = true;
    mine.active = true;
    game.projectiles.push_back(mine);
    ship.mines -= 1;
    ship.mineCooldown = mineInterval;
}

void releaseBurstShells(Game& game, int seat) {
    if (!game.activeSeat(seat)) return;
    std::vector<Projectile> fragments;
    // Fragments go into a separate list, because pushing into projectiles here would invalidate
    // this loop.
    for (Projectile& shell : game.projectiles) {
        if (!shell.active || !shell.burstShell || shell.owner != seat) continue;
        shell.active = false;
        for (int k = 0; k < 8; ++k) {
            Projectile fragment;
            fragment.position = shell.position;
            // Eight directions 45 degrees apart, at full muzzle speed and without the shell's own
            // velocity.
            fragment.velocity = muzzleSpeed * heading(static_cast<float>(k) * pi / 4);
            fragment.life = roundLife;
            fragment.radius = roundRadius;
            fragment.owner = seat;
            fragment.active = true;
            fragments.push_back(fragment);
        }
        // Eight shots are counted per shell, even if some fragments are later dropped for lack of
        // room.
        game.ships[seat].shotsFired += 8;
    }
    if (fragments.empty()) return;
    // Spent entries are removed first, so that room counts only live projectiles.
    removeSpent(game.projectiles);
    const size_t room = maxProjectiles - std::min(game.projectiles.size(), maxProjectiles);
    const size_t kept = std::min(room, fragments.size());
    // Fragments beyond the free room are dropped, and the earliest ones are kept.
    game.projectiles.insert(game.projectiles.end(), fragments.begin(), fragments.begin() + kept);
}

void updateProjectiles(Game& game, float dt) {
    const float width = game.worldWidth();
    const float height = game.worldHeight();
    for (Projectile& p : game.projectiles) {
        if (!p.active) continue;
        p.life -= dt;
        if (p.life <= 0) {
            if (p.mine) addBlastRing(game, p.position);
            p.active = false;
            continue;
        }
        move(p, dt);
        // Leaving the world or touching terrain spends the projectile with sparks, 12 for a mine
        // and 4 for a round.
        if (p.position.x < 0 || p.position.x > width || p.position.y < 0 || p.position.y > height ||
            game.terrainIntersectsCircle(p.position, p.radius)) {
            if (p.mine) addBlastRing(game, p.position);
            p.active = false;
            spawnExplosion(game, p.position, sparkColor, p.mine ? 12 : 4);
            continue;
        }
        const int seat = shipHit(game, p);
        if (seat < 0) continue;
        strike(game, p, seat);
        // Once the round is decided, the rest stay unmoved this step; spent entries are still
        // removed.
        if (game.phase != Playing) break;
    }
    removeSpent(game.projectiles);
}

}  // namespace vs3
