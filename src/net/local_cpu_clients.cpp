/*
 * Runs CPU pilots inside this process, one per delegated seat grant. Each slot has its own
 * networked Client, its own Game copy, held input and next think time. update() steps every slot.
 * A slot refreshes its CPU input on a staggered timer and, after each client update, puts back the
 * pilot's plans that the incoming snapshot wiped out. liveCount(), error() and slots() summarise
 * the slots in grant order.
 */
#include "net/local_cpu_clients.hpp"

#include <stdexcept>

namespace vs3::net {

namespace {

// Lower-case hex, high nibble first, 64 characters: the form validKey and rootKey accept.
std::string hexKey(const std::array<uint8_t, 32>& key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (uint8_t byte : key) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

// A seat outside 0 to 7 counts as not waiting.
bool seatWaiting(const Client& client) {
    const int seat = client.seat();
    return seat >= 0 && seat < 8 && (client.latest().waitingSeats >> seat & 1u) != 0;
}

}  // namespace

// Uses the current monotonic time as the start time.
LocalCpuClients::LocalCpuClients(const std::string& host, unsigned port,
                                 const std::vector<accounts::SeatGrant>& grants)
    : LocalCpuClients(host, port, grants, now()) {}

LocalCpuClients::LocalCpuClients(const std::string& host, unsigned port,
                                 const std::vector<accounts::SeatGrant>& grants, double t) {
    // Every grant is checked before any client is created, so a bad grant throws with nothing
    // half-built.
    if (grants.size() != slotCount) throw std::invalid_argument("seven delegated seats required");
    for (const accounts::SeatGrant& grant : grants)
        if (grant.ticket == 0 || !grant.valid)
            throw std::invalid_argument("invalid CPU delegation");
    slots_.resize(slotCount);
    for (size_t i = 0; i < slotCount; ++i) {
        // Client takes the key as hex text, so the text copy is wiped as soon as the client holds
        // it.
        std::string key = hexKey(grants[i].key);
        slots_[i].client =
            std::make_unique<Client>(host, port, key, grants[i].ticket, false, false, t);
        // Seven round-trip probes a second from one address would take the handshake tokens a
        // player joining from it needs; nobody reads these clients' round trips.
        slots_[i].client->probeRoundTrip(false);
        wipe(key);
        // Spreads first thinks apart: slot 3 first thinks at t + 3 × thinkStagger.
        slots_[i].nextThink = t + thinkStagger * static_cast<double>(i);
    }
}

void LocalCpuClients::update(float dt) {
    update(dt, now());
}

void LocalCpuClients::update(float dt, double t) {
    for (Slot& slot : slots_)
        updateSlot(slot, dt, t);
}

void LocalCpuClients::updateSlot(Slot& slot, float dt, double t) {
    Client& client = *slot.client;
    const int seat = client.seat();
    // Between thinks the slot keeps sending the input it last computed.
    if (client.running() && t >= slot.nextThink) {
        slot.input = slot.game.cpuInput(seat);
        slot.nextThink = t + thinkInterval;
    }
    // With no seat or a stopped client, the update runs without restoring intent.
    if (!client.running() || seat < 0) {
        client.update(slot.game, dt, slot.input, t);
        return;
    }
    // Snapshots replace whole ships with blank CPU memory; the pilot's plans are put back
    // unless a new map arrived, which starts the pilot afresh.
    const uint64_t terrain = slot.game.terrainRevision;
    // The ship is copied before the update so the pilot's plans survive a snapshot that replaces
    // it.
    const Ship saved = slot.game.ships[seat];
    client.update(slot.game, dt, slot.input, t);
    // Intent is not restored if the client stopped during the update or the terrain revision
    // changed.
    if (client.running() && slot.game.terrainRevision == terrain)
        slot.game.preserveCpuIntent(seat, saved, dt);
}

void LocalCpuClients::setCpuProfiles(const std::array<CpuProfile, 8>& profiles) {
    for (Slot& slot : slots_)
        slot.game.setCpuProfiles(profiles);
}

// Counts running clients whose seat is not flagged as waiting.
int LocalCpuClients::liveCount() const {
    int live = 0;
    for (const Slot& slot : slots_)
        if (slot.client->running() && !seatWaiting(*slot.client)) ++live;
    return live;
}

std::string LocalCpuClients::error() const {
    for (const Slot& slot : slots_) {
        const std::string& failure = slot.client->error();
        // "HUMAN PRIORITY" failures are skipped; for the first other failure, the client's
        // status() text is returned rather than the raw error.
        if (!failure.empty() && failure != "HUMAN PRIORITY") return slot.client->status();
    }
    return {};
}

// One seat per slot in slot order; a seat can be negative, the value updateSlot treats as
// unseated.
std::vector<int> LocalCpuClients::slots() const {
    std::vector<int> seats;
    seats.reserve(slots_.size());
    for (const Slot& slot : slots_)
        seats.push_back(slot.client->seat());
    return seats;
}

}  // namespace vs3::net
