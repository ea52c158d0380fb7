#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vs3::accounts {

// One seat ticket. The host's ticket table fills every field; the game client, parsing a
// delegation reply, fills only ticket, key and valid (name stays empty).
struct SeatGrant {
    uint64_t ticket = 0;
    uint64_t parent = 0;  // the delegating player's ticket for a delegated CPU seat, else 0
    int64_t accountId = 0;
    int64_t epoch = 0;
    std::string name;
    bool ranked = false;
    uint32_t kind = 0;  // 0 = player seat, 1 = delegated CPU seat
    std::array<uint8_t, 32> key{};
    bool valid = false;
};

}  // namespace vs3::accounts
