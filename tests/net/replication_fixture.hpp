#pragma once

#include <string>

#include "game/game.hpp"
#include "net/replication.hpp"

namespace vs3::net::testing {

// A ship whose every replicated field differs from its default and from the other seats, all
// within the accepted ranges; the fields that are never sent hold values too.
inline Ship variedShip(int seat) {
    const float k = static_cast<float>(seat);
    Ship s;
    s.position = {100.5f + 37.25f * k, 200.25f + 11.5f * k};
    s.velocity = {-30.125f + k, 12.5f - 3 * k};
    s.angle = -1.5f + 0.1f * k;
    s.fuel = 182.1f - 10 * k;
    s.emergencyTime = 0.375f * k;
    s.ammo = 47 - 5 * seat;
    s.mines = seat;
    s.lives = 5 - seat % 6;
    s.score = 100 * seat - 50;  // seat 0 is negative: the u32 must carry the sign back
    s.fireCooldown = 0.18f * static_cast<float>(seat % 2);
    s.mineCooldown = 0.75f - 0.05f * k;
    s.shieldTime = 0.25f * k;
    s.tripleTime = 5 - 0.5f * k;
    s.pickupFlash = 0.66f - 0.05f * k;
    s.pickupCount = 3 * seat + 1;
    s.lastPickup = seat % 3;
    s.burstShells = seat % 4;
    s.health = seat % 6;
    s.repairProgress = 0.1f * k;
    s.hitFlash = 0.22f - 0.01f * k;
    s.damageTime = 1 - 0.1f * k;
    s.hazardCooldown = 0.75f - 0.05f * k;
    s.resupplyProgress = 0.0125f * k;
    s.deadTime = 0.25f * k;
    s.loadout = (seat + 1) % 3;
    // Ten flags from a pattern that differs per seat.
    const unsigned bits = (static_cast<unsigned>(seat) * 0x9Du + 0x35u) & 0x3FFu;
    bool* flags[] = {&s.thrusting, &s.alive,        &s.needsService,  &s.docked,
                     &s.prevDock,  &s.prevTurnLeft, &s.prevTurnRight, &s.fireHeld,
                     &s.burstHeld, &s.reversing};
    for (int i = 0; i < 10; ++i)
        *flags[i] = bits >> i & 1;

    s.aimTime = 0.5f;
    s.dodgeTime = 0.25f;
    s.strafeMode = 2;
    s.lastTarget = (seat + 1) % 8;
    s.goal = {5, 6};
    s.pathFound = true;
    s.lastCpuInput.fire = true;
    s.retreating = true;
    s.shotsFired = 40 + seat;
    s.hits = 7;
    s.kills = 2;
    s.deaths = 1;
    s.aliveTime = 33.5f;
    return s;
}

// The ship as a client sees it: the fields that are never sent at their defaults.
inline Ship withoutUnsentFields(Ship s) {
    const Ship d;
    s.aimTime = d.aimTime;
    s.dodgeTime = d.dodgeTime;
    s.padGuardTime = d.padGuardTime;
    s.dodgeVelocity = d.dodgeVelocity;
    s.aimCooldown = d.aimCooldown;
    s.strafeTime = d.strafeTime;
    s.strafeMode = d.strafeMode;
    s.strafeSide = d.strafeSide;
    s.cruiseSpeed = d.cruiseSpeed;
    s.lastTarget = d.lastTarget;
    s.patrolPad = d.patrolPad;
    s.patrolTime = d.patrolTime;
    s.thinkTime = d.thinkTime;
    s.sinceTargetSeen = d.sinceTargetSeen;
    s.aimBias = d.aimBias;
    s.lastTargetPosition = d.lastTargetPosition;
    s.goal = d.goal;
    s.waypoint = d.waypoint;
    s.pathFound = d.pathFound;
    s.lastCpuInput = d.lastCpuInput;
    s.targetDistance = d.targetDistance;
    s.retreating = d.retreating;
    s.shotsFired = d.shotsFired;
    s.hits = d.hits;
    s.kills = d.kills;
    s.deaths = d.deaths;
    s.aliveTime = d.aliveTime;
    return s;
}

// The middle of a busy match, built by hand: every seat flying with varied fields, rounds,
// shells and mines of several owners (one spent, awaiting removal), pickups, blast rings and
// particles.
inline void makeBusy(Game& game) {
    const int seats = game.seatCount();
    game.pilotNames = {"Ace", "", "k-9_Pilot", "Zed 42", "", "abcdefghijklmnopqrstuvwx", "", "Q"};
    game.waitingSeats = seats == 2 ? 0x02 : 0xA4;
    for (int seat = 0; seat < 8; ++seat)
        game.ships[seat] = variedShip(seat);
    game.projectiles.clear();
    for (int i = 0; i < 40; ++i) {
        const float k = static_cast<float>(i);
        Projectile p;
        p.position = {300 + 17.5f * k, 400 - 3.25f * k};
        p.velocity = {510 - 9 * k, -120 + 6.5f * k};
        p.life = 8 - 0.19f * k;
        p.radius = i % 5 == 0 ? 9.0f : (i % 7 == 0 ? 6.0f : 4.0f);
        p.owner = i % seats;
        p.mine = i % 5 == 0;
        p.burstShell = i % 7 == 0;
        p.active = i != 13;
        game.projectiles.push_back(p);
    }
    game.powerups = {{{640, 120.5f}, Shield}, {{1500.25f, 300}, Triple}, {{90, 1400}, Burst}};
    game.mineBlasts = {{{700, 650}, 0.45f}, {{1200.5f, 90}, 0.01f}, {{55, 66}, 0.2f}};
    game.particles = {{{1, 2}, {3, 4}, 0.5f, 0x34DDF6FF}, {{5, 6}, {7, 8}, 0.25f, 0xFFB52EFF}};
    game.phase = RoundOver;
    game.phaseTime = 1.75f;
    game.roundWinner = seats - 1;
}

}  // namespace vs3::net::testing
