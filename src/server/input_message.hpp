#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "game/records.hpp"
#include "net/codec.hpp"

namespace vs3::net {

// The payload of an Input message:
//   revision u32 | n u8 (0..32) | n x {sequence u32, packed input u8 (0..127)} | [join u8 (0..1)]
struct InputMessage {
    uint32_t revision = 0;
    std::vector<std::pair<uint32_t, InputState>> inputs;
    int joinByte = -1;  // -1 = the optional last byte is absent
};

inline constexpr size_t maxInputsPerMessage = 32;

// Replaces `out` only when the whole payload is valid and consumed exactly.
bool decodeInput(const bytes& payload, InputMessage& out);

}  // namespace vs3::net
