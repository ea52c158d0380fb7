// Feeds hostile Input payloads to the server's decoder. Anything accepted must encode back to
// exactly the same bytes; a refusal must leave the output untouched.
#include <cstddef>
#include <cstdint>

#include "net/replication.hpp"
#include "require.hpp"
#include "server/input_message.hpp"

using namespace vs3;
using namespace vs3::net;

namespace {

bytes encodeInput(const InputMessage& message) {
    Writer w;
    w.u32(message.revision);
    w.u8(static_cast<uint8_t>(message.inputs.size()));
    for (const auto& [sequence, input] : message.inputs) {
        w.u32(sequence);
        w.u8(pack(input));
    }
    if (message.joinByte >= 0) w.u8(static_cast<uint8_t>(message.joinByte));
    return w.data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bytes payload(data, data + size);
    InputMessage sentinel;
    sentinel.revision = 0xDEADBEEF;
    sentinel.joinByte = 7;
    InputMessage out = sentinel;
    if (decodeInput(payload, out)) {
        require(out.inputs.size() <= maxInputsPerMessage, "more than 32 inputs");
        require(out.joinByte >= -1 && out.joinByte <= 1, "join byte out of range");
        require(encodeInput(out) == payload, "accepted bytes that do not encode back");
    } else {
        require(out.revision == sentinel.revision && out.joinByte == sentinel.joinByte &&
                    out.inputs.empty(),
                "refusal changed the output");
    }
    return 0;
}
