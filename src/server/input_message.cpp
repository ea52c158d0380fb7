/*
 * Decodes an Input message payload into an InputMessage. It builds a local copy so the caller's
 * value changes only when every check passes.
 */
#include "server/input_message.hpp"

#include "net/replication.hpp"

namespace vs3::net {

bool decodeInput(const bytes& payload, InputMessage& out) {
    Reader r(payload);
    InputMessage parsed;
    parsed.revision = r.u32();
    const uint8_t count = r.u8();
    if (!r.ok || count > maxInputsPerMessage) return false;
    parsed.inputs.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        const uint32_t sequence = r.u32();
        const uint8_t packed = r.u8();
        if (!r.ok || packed > 127) return false;
        parsed.inputs.emplace_back(sequence, unpack(packed));
    }
    // The join byte is optional: it is read only when bytes remain after the inputs, and only 0 or
    // 1 is accepted.
    if (r.position < payload.size()) {
        const uint8_t join = r.u8();
        if (join > 1) return false;
        parsed.joinByte = join;
    }
    // Any byte left after the join byte fails the whole message.
    if (!r.ok || r.position != payload.size()) return false;
    out = std::move(parsed);
    return true;
}

}  // namespace vs3::net
