#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "accounts/seat_grant.hpp"
#include "game/game.hpp"
#include "net/client.hpp"

namespace vs3::net {

// Seven delegated CPU seats flown from this computer: each slot is an ordinary online client
// with its own ticket and key, whose inputs a CPU pilot decides in the slot's own game.
class LocalCpuClients {
  public:
    static constexpr size_t slotCount = 7;
    static constexpr double thinkInterval = 0.1;
    // Start offsets spread the seven decisions over different frames.
    static constexpr double thinkStagger = 0.0125;

    struct Slot {
        Game game{clientGameSeed};
        std::unique_ptr<Client> client;
        InputState input;
        double nextThink = 0;
    };

    // Throws std::invalid_argument "seven delegated seats required" unless there are exactly
    // seven grants, and "invalid CPU delegation" for a grant with ticket 0 or not valid.
    LocalCpuClients(const std::string& host, unsigned port,
                    const std::vector<accounts::SeatGrant>& grants);
    // As above with the clock's reading given; tests and tools drive time themselves.
    LocalCpuClients(const std::string& host, unsigned port,
                    const std::vector<accounts::SeatGrant>& grants, double now);

    // One frame for every slot at net::now().
    void update(float dt);
    void update(float dt, double now);
    // Installs the account service's CPU profiles into every slot's game.
    void setCpuProfiles(const std::array<CpuProfile, 8>& profiles);

    // Slots whose client runs the match with its seat in play.
    int liveCount() const;
    // The status of the first failed slot, "HUMAN PRIORITY" excepted; empty when none failed.
    std::string error() const;
    // Each slot's seat, -1 until welcomed.
    std::vector<int> slots() const;

    const Slot& slot(size_t index) const { return slots_.at(index); }

  private:
    void updateSlot(Slot& slot, float dt, double t);

    std::vector<Slot> slots_;
};

}  // namespace vs3::net
