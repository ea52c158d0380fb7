/*
 * Runs the game side of a room on each update: it moves queued players into free seats, decides
 * when play may start, streams the map to seats that lack it, gathers human and CPU inputs, steps
 * the game at a fixed tick and broadcasts snapshots. Seats progress by map revision. A peer gets
 * snapshots and is placed in the game only once its acknowledged revision equals mapRevision.
 * advanceRevision bumps the revision and clears running, so every seat must resynchronize before
 * startCheck sets running again.
 */
#include <algorithm>

#include "net/replication.hpp"
#include "server/server.hpp"

namespace vs3::net {

namespace {

// Map streaming sends up to 4 datagrams per burst, with 0.02 s between bursts, and repeats the
// whole map every 0.5 s until it is acknowledged.
constexpr size_t mapBurst = 4;
constexpr double mapBurstGap = 0.02;
constexpr double mapRepeatGap = 0.5;
// After more than 4 ticks without the next input the server skips ahead; after 30 missed ticks the
// input goes neutral.
constexpr uint32_t jumpAfterMissed = 4;
constexpr uint32_t neutralAfterMissed = 30;
// The last input is held for only 0.3 s after the last datagram heard.
constexpr double holdLastInput = 0.3;
// Outside duels, CPU input is recomputed at most every 0.1 s.
constexpr double cpuThinkGap = 0.1;
constexpr size_t ackedInputOffset = 8;  // revision u32, tick u32, then ackedInput u32

}  // namespace

void Server::directSeating(double t) {
    // This runs only outside planner mode, between matches, while the game is playing.
    if (plannerMode() || match.active() || game.phase != Playing) return;
    for (int s = 0; s < seatCount() && !queue.empty(); ++s) {
        if (seats[s].connected) continue;
        seats[s] = std::move(queue.front());
        queue.pop_front();
        // Timestamps are reset so the seat is not judged silent for the time it spent queued.
        seats[s].lastHeard = seats[s].lastInputAt = t;
        welcome(seats[s], s);
    }
}

// Sets running when every seat is filled and has the current map. Returns the waiting phase
// shown while not running: 1 = synchronizing, 0 = waiting for opponents.
int Server::startCheck(double t) {
    bool filled = true;
    bool synchronized = true;
    bool humanSeated = false;
    for (int s = 0; s < seatCount(); ++s) {
        const Peer& peer = seats[s];
        if (peer.connected) {
            humanSeated = humanSeated || !peer.cpuClient;
            // A peer still waiting to take over does not hold up the start.
            if (!peer.pendingTakeover && peer.ackedRevision != mapRevision) synchronized = false;
            continue;
        }
        bool cpuFills;
        if (rankedPlay()) {
            // In ranked play an empty seat counts as filled when CPUs are allowed or a match is
            // running.
            cpuFills = options.hooks->allowCpus || match.active();
        } else {
            // In casual play CPU opponents fill any seat except seat 0 of a duel, and multi-seat
            // games also fill empty seats after the first start.
            cpuFills = (options.cpuOpponents && (!duel() || s == 1)) || (startedOnce && !duel());
        }
        filled = filled && cpuFills;
    }
    const int waitingPhase = filled ? 1 : 0;

    const bool rankedWaiting = rankedPlay() && !match.active() && game.phase == Playing;
    if (rankedWaiting) {
        // While no human is seated and there is no directStart hook, the ranked start keeps moving
        // 15 s ahead.
        if (!humanSeated && !options.hooks->directStart) {
            rankedStartAt = t + 15;
            return waitingPhase;
        }
        // In planner mode scheduleRanked starts matches, so only direct mode reaches the start
        // below, and only after rankedStartAt.
        if (plannerMode() || t < rankedStartAt) return waitingPhase;
    }
    if (!filled || !synchronized) return waitingPhase;
    // If the ticket admission in directStart fails, the room keeps waiting; recording begins only
    // on success.
    if (rankedWaiting && !directStart()) return waitingPhase;
    if (rankedWaiting) beginRecording();
    running = startedOnce = true;
    return waitingPhase;
}

void Server::streamMaps(double t) {
    for (int s = 0; s < maxSeats; ++s) {
        Peer& peer = seats[s];
        if (!peer.connected || peer.ackedRevision == mapRevision || t < peer.nextMapSend) continue;
        // A scheduled ranked match hands out new sessions; repeat them until the map lands.
        if (plannerMode()) welcome(peer, s);
        // The datagrams are sealed once and cached. Numbering stops at 0xFFFFFFFF so that the
        // sequence never wraps.
        if (peer.mapDatagrams.empty() && sendSequence != 0xFFFFFFFF) {
            Message message{Kind::Map, peer.session, ++sendSequence, mapPayload};
            for (const bytes& datagram : packets(message))
                peer.mapDatagrams.push_back(seal(datagram, peer.key, serverLabel));
        }
        if (peer.mapDatagrams.empty()) continue;
        // With 10 datagrams, bursts send 0–3 and then 4–7 at 0.02 s gaps; the third burst sends
        // 8–9, the index returns to 0 and the next pass starts 0.5 s later.
        for (size_t n = 0; n < mapBurst && peer.mapSendIndex < peer.mapDatagrams.size(); ++n)
            transmit(peer.address, peer.mapDatagrams[peer.mapSendIndex++]);
        peer.nextMapSend = t + mapBurstGap;
        if (peer.mapSendIndex >= peer.mapDatagrams.size()) {
            peer.mapSendIndex = 0;
            peer.nextMapSend = t + mapRepeatGap;
        }
    }
}

void Server::placeTakeovers() {
    for (int s = 0; s < seatCount(); ++s) {
        Peer& peer = seats[s];
        if (!peer.connected || !peer.pendingTakeover || peer.awaitingJoinChoice ||
            peer.ackedRevision != mapRevision || game.phase != Playing)
            continue;
        // A peer that chose the next round waits until it acknowledges a map newer than
        // joinRevision.
        if (peer.joinNextRound && peer.joinRevision >= peer.ackedRevision) continue;
        game.replaceCpuWithHuman(s);
        peer.pendingTakeover = false;
        // Input and CPU state left from before the takeover are cleared.
        peer.inputs.clear();
        peer.lastInput = {};
        peer.missedTicks = 0;
        cpuIntents[s] = {};
        cpuThinkAt[s] = 0;
    }
}

InputState Server::humanInput(Peer& peer, double t) {
    // Only the very next sequence is consumed. With lastInputSequence 10 and {12, 13} stored,
    // ticks 1–4 wait; on the 5th, missedTicks reaches 5, which exceeds 4, so input 12 is used.
    auto next = peer.inputs.find(peer.lastInputSequence + 1);
    if (next == peer.inputs.end() && !peer.inputs.empty()) {
        // A lost input is waited for a few ticks, then skipped.
        if (++peer.missedTicks > jumpAfterMissed) next = peer.inputs.begin();
    } else if (next == peer.inputs.end()) {
        ++peer.missedTicks;
    }
    if (next != peer.inputs.end()) {
        peer.lastInputSequence = next->first;
        peer.lastInput = next->second;
        // Erases everything up to and including the consumed input.
        peer.inputs.erase(peer.inputs.begin(), std::next(next));
        peer.missedTicks = 0;
        return peer.lastInput;
    }
    if (peer.missedTicks >= neutralAfterMissed) return {};
    return t - peer.lastHeard < holdLastInput ? peer.lastInput : InputState{};
}

std::array<InputState, 8> Server::tickInputs(double t) {
    std::array<InputState, 8> inputs{};
    cpuCalls = 0;
    for (int s = 0; s < seatCount(); ++s) {
        if (humanSeat(s)) {
            inputs[s] = humanInput(seats[s], t);
            continue;
        }
        if (duel()) {
            if (options.cpuOpponents) {
                inputs[s] = cpuIntents[s] = game.cpuInput(s);
                // Marks the seats whose CPU input was computed this tick; the mask goes to the
                // recorder.
                cpuCalls |= static_cast<uint8_t>(1u << s);
            }
            continue;
        }
        if (t >= cpuThinkAt[s]) {
            cpuIntents[s] = game.cpuInput(s);
            cpuCalls |= static_cast<uint8_t>(1u << s);
            cpuThinkAt[s] = t + cpuThinkGap;
        }
        inputs[s] = cpuIntents[s];
    }
    return inputs;
}

void Server::simulate(double t) {
    // Fixed-step loop; tick advances even while the room is not running.
    while (accumulator >= tickTime) {
        accumulator -= tickTime;
        ++tick;
        if (!running) continue;
        const std::array<InputState, 8> inputs = tickInputs(t);
        if (recorder.recording()) recorder.tick(game, inputs, cpuCalls);
        game.step(static_cast<float>(tickTime), inputs);
        if (match.active()) rankedPlacements(t);
        // A round-over or match-over phase moves to a new revision after 3 s.
        if (game.phase != Playing && game.phaseTime > 3.0f) advanceRevision(t);
    }
}

// A finished round or match moves everyone to a new map revision.
void Server::advanceRevision(double t) {
    if (game.phase == MatchOver) {
        // Planner mode returns the seated players to the queue before the arena is reset.
        if (plannerMode()) refillQueue();
        recorder.cancel();
        if (rankedPlay()) {
            openArena();
            rankedStartAt = t + 15;
        } else {
            game.resetMatch();
        }
    } else if (game.phase == RoundOver) {
        game.startNextRound();
        recorder.nextRound();
    }
    ++mapRevision;
    mapPayload = mapData(game, mapRevision);
    running = false;
    for (Peer& peer : seats) {
        clearMapStream(peer);
        peer.missedTicks = 0;
    }
}

void Server::broadcast(double t, int waitingPhase) {
    lastSnapshot = t;
    game.waitingSeats = 0;
    for (int s = 0; s < game.seatCount(); ++s) {
        const Peer& peer = seats[s];
        if (peer.connected) {
            game.pilotNames[s] = peer.name;
        } else if (rankedPlay()) {
            // Clamps the profile index into the profile table.
            const int profile = std::clamp(game.seatProfiles[s], 0, maxSeats - 1);
            game.pilotNames[s] = cpuName(static_cast<int>(game.cpuProfiles[profile].id));
        } else {
            game.pilotNames[s] = cpuName(s);
        }
        if (peer.connected && peer.pendingTakeover) game.waitingSeats |= 1u << s;
    }
    State state = capture(game);
    state.revision = mapRevision;
    state.tick = tick;
    // The phase is 2 while running; otherwise it is the waiting phase that startCheck returned.
    state.serverPhase = running ? 2 : waitingPhase;
    for (int s = 0; s < seatCount(); ++s)
        if (seats[s].connected || options.cpuOpponents || (running && !duel()))
            state.activeSeats |= static_cast<uint8_t>(1u << s);
    // One encoding for everyone; only the acknowledged input differs per seat.
    bytes payload = encode(state);
    for (Peer& peer : seats) {
        if (!peer.connected || peer.ackedRevision != mapRevision) continue;
        for (size_t i = 0; i < 4; ++i)
            payload[ackedInputOffset + i] =
                static_cast<uint8_t>(peer.lastInputSequence >> (24 - 8 * i));
        send(peer, Kind::Snapshot, payload);
    }
}

}  // namespace vs3::net
