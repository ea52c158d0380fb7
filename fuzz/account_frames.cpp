// Reads frames from a plain byte stream through the framing code the TLS connection uses. Each
// frame delivered must be 1 to 4096 bytes and write back to exactly the bytes it consumed; a
// refused frame must leave the previous output untouched.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "accounts/transport.hpp"
#include "require.hpp"

using namespace vs3::accounts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t offset = 0;
    ReadExact read = [&](uint8_t* into, size_t count) {
        if (size - offset < count) return false;
        std::copy_n(data + offset, count, into);
        offset += count;
        return true;
    };
    bytes rewritten;
    WriteExact write = [&](const uint8_t* from, size_t count) {
        rewritten.insert(rewritten.end(), from, from + count);
        return true;
    };
    bytes frame = {0xA5};
    for (;;) {
        const bytes before = frame;
        const size_t start = offset;
        if (!readFrame(read, frame)) {
            require(frame == before, "refusal changed the output");
            break;
        }
        require(!frame.empty() && frame.size() <= maxFrame, "delivered a bad frame size");
        rewritten.clear();
        require(writeFrame(write, frame), "delivered frame cannot be written");
        require(rewritten.size() == offset - start &&
                    std::equal(rewritten.begin(), rewritten.end(), data + start),
                "frame did not write back to the bytes it consumed");
    }
    return 0;
}
