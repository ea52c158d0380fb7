// Feeds hostile replay files to the reader, as they come and with a fresh checksum (so that
// mutations reach past it). A refused file leaves the output untouched; an accepted one encodes
// back to a file that reads the same, its summary reads alone, and its start builds a game (or
// is refused) and plays a few ticks without fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/replay_run.hpp"
#include "require.hpp"

using namespace vs3;

namespace {

void check(const std::vector<uint8_t>& file) {
    Replay out;
    out.endHash = 0x5EED;
    const ReplayFault fault = decodeReplay(file.data(), file.size(), out);
    std::string tag;
    ReplaySummary summary;
    const ReplayFault head = decodeReplaySummary(file.data(), file.size(), tag, summary);
    if (fault != ReplayFault::None && fault != ReplayFault::OtherBuild) {
        require(out.endHash == 0x5EED && out.ticks.empty(), "refused file left output untouched");
        return;
    }
    require(head == ReplayFault::None && summary == out.summary && tag == out.tag,
            "an accepted file's summary reads alone");
    const std::vector<uint8_t> again = encodeReplay(out);
    Replay reread;
    require(decodeReplay(again.data(), again.size(), reread) == fault && reread == out,
            "an accepted file encodes back to itself");
    if (fault != ReplayFault::None) return;
    ReplayRun run(std::make_shared<const Replay>(std::move(out)));
    for (int tick = 0; run.ok() && tick < 60 && !run.finished(); ++tick)
        run.step();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    check(file);
    if (size < 8) return 0;
    const uint64_t sum = fnv1a64(data, size - 8);
    for (int i = 0; i < 8; ++i)
        file[size - 8 + i] = static_cast<uint8_t>(sum >> (56 - 8 * i));
    check(file);
    return 0;
}
