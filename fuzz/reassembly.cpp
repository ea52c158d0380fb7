// Feeds hostile datagram streams to net::Reassembly. The input is a list of records; each
// advances the clock by its first byte times 50 ms, then delivers one datagram, either raw
// (length-prefixed bytes) or built from compact header fields so that fragments of the same
// message, sessions and counts collide often. Every completed message must split back into
// datagrams that rebuild it, and the receiver never holds more than 16 partial messages.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "net/codec.hpp"
#include "require.hpp"

using namespace vs3::net;

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() {
        uint16_t high = byte();
        return static_cast<uint16_t>(high << 8 | byte());
    }
};

bytes rawDatagram(Input& in) {
    size_t length = std::min<size_t>(in.word() % 1100, in.size - std::min(in.at, in.size));
    bytes out(in.data + in.at, in.data + in.at + length);
    in.at += length;
    return out;
}

// Header fields from a few bytes; the chunk is a fill pattern of the requested length.
bytes builtDatagram(Input& in) {
    uint8_t kind = in.byte() % 12;
    uint64_t session = in.byte() % 3;
    uint32_t sequence = in.byte() % 24;
    uint16_t count = static_cast<uint16_t>(in.byte() % 242);
    uint16_t index = static_cast<uint16_t>(count == 0 ? in.byte() : in.byte() % (count + 1));
    uint16_t chunk = in.word();
    bool last = index + 1 == count;
    size_t length = last ? chunk % 1002 : (chunk % 8 == 0 ? chunk % 1002 : chunkSize);
    uint8_t fill = in.byte();

    Writer w;
    for (char c : magic)
        w.u8(static_cast<uint8_t>(c));
    w.u8(protocolVersion);
    w.u8(kind);
    w.u64(session);
    w.u32(sequence);
    w.u16(index);
    w.u16(count);
    w.data.resize(w.data.size() + length, fill);
    return w.data;
}

const Message sentinel{Kind::Notice, 0xDEAD, 0xBEEF, {1, 2, 3}};

void checkCompleted(const Message& m) {
    require(m.payload.size() <= maxPayload, "payload over 240,000 bytes");
    require(validKind(static_cast<uint8_t>(m.kind)), "invalid kind completed");
    auto parts = packets(m);
    require(!parts.empty(), "completed message cannot be sent again");
    Reassembly again;
    Message rebuilt = sentinel;
    bool complete = false;
    for (const bytes& d : parts) {
        require(!complete, "completed before the last fragment");
        complete = again.accept(d, 0.0, rebuilt);
    }
    require(complete && rebuilt == m, "split and reassembled message differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    Reassembly reassembly;
    double now = 1000.0;
    while (!in.empty()) {
        uint8_t step = in.byte();
        now += (step >> 1) * 0.05;
        bytes datagram = step & 1 ? rawDatagram(in) : builtDatagram(in);
        Message out = sentinel;
        if (reassembly.accept(datagram, now, out))
            checkCompleted(out);
        else
            require(out == sentinel, "output changed without a completed message");
        require(reassembly.pending() <= Reassembly::maxPending, "more than 16 partial messages");
    }
    return 0;
}
