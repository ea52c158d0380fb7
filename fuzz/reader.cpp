// Drives net::Reader over hostile payloads. Input: one byte n, then n operation bytes (at most
// 32), then the payload. Every accepted field must re-encode to exactly the bytes it consumed.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/codec.hpp"
#include "require.hpp"

using vs3::net::bytes;
using vs3::net::Reader;
using vs3::net::Writer;

namespace {

// Reads one field and writes back what was read.
void readOne(uint8_t op, Reader& r, Writer& w) {
    // op % 7 picks the field: 0 to 3 are unsigned integers of 1, 2, 4 and 8 bytes, 4 is a float, 5
    // a vec, and 6 a string; for example, op 9 reads a u16.
    switch (op % 7) {
        case 0:
            w.u8(r.u8());
            break;
        case 1:
            w.u16(r.u16());
            break;
        case 2:
            w.u32(r.u32());
            break;
        case 3:
            w.u64(r.u64());
            break;
        case 4: {
            // ok is recorded before the read, so the float range rule applies only to a value read
            // successfully by a reader that was still ok.
            bool before = r.ok;
            float x = r.f();
            if (before && r.ok)
                require(std::isfinite(x) && std::fabs(x) <= vs3::net::maxFloat, "float rule");
            w.f(x);
            break;
        }
        case 5:
            w.vec(r.vec());
            break;
        default: {
            std::string s = r.str();
            // A returned string must stay within maxString whether or not the read succeeded.
            require(s.size() <= vs3::net::maxString, "string length rule");
            w.str(s);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // data[0] % 33 gives 0 to 32 operations, capped at the bytes that follow; for example, data[0]
    // = 40 with size 5 gives min(7, 4) = 4 operations and an empty payload.
    size_t ops = std::min<size_t>(data[0] % 33, size - 1);
    const uint8_t* script = data + 1;
    // The payload starts right after the script bytes.
    const bytes payload(data + 1 + ops, data + size);

    Reader r(payload);
    for (size_t i = 0; i < ops; ++i) {
        // Saving the position and the ok flag lets each step check that reading only moves forward
        // and that a failure sticks.
        size_t start = r.position;
        bool wasOk = r.ok;
        Writer w;
        readOne(script[i], r, w);
        require(r.position <= payload.size(), "position past the end");
        require(r.position >= start, "position went back");
        require(wasOk || !r.ok, "ok came back");
        // Widths and bytes are compared only for reads that succeeded from an ok reader.
        if (wasOk && r.ok) {
            size_t used = r.position - start;
            require(used == w.data.size(), "consumed width differs from the encoding");
            // The written bytes must equal the consumed span at start, so each accepted field has
            // one encoding.
            require(std::equal(w.data.begin(), w.data.end(), payload.begin() + start),
                    "accepted field does not re-encode to its bytes");
        }
    }
    return 0;
}
