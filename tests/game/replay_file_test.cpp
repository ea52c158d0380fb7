/*
 * Checks that decodeReplay refuses malformed replay bytes with the right ReplayFault and leaves
 * the output Replay untouched. It also checks that a replay from another build is read but flagged
 * as OtherBuild. Every case is made from one encoded sample recording: cut short, with one bit
 * flipped, lengthened, with byte 9 changed, or spoiled field by field. The spoiled cases are then
 * passed through resealed(), so the checksum passes and only the decoder's value checks can refuse
 * them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "replay_fixture.hpp"

namespace vs3 {
namespace {

// A short recorded duel, small enough to spoil byte by byte.
const Replay& sample() {
    // The function-local static is built once, on first use, and every test copies it instead of
    // recording the 600 ticks again.
    static const Replay replay = [] {
        Opened o = openMatch(3, ArenaId::SitimusNova, MatchMode::HumanVsCpu);
        // There is one scripted human, and in HUMAN VS CPU seat 1 flies the CPU decision. The
        // empty map text marks a built-in arena.
        return recordLocalMatch(std::move(o.game), 600, 1, o.buildRng, "", ReplayOpening::NewMatch,
                                o.before)
            .replay;
    }();
    return replay;
}

// Puts a fresh checksum on spoiled bytes, so that only the spoiled value is wrong.
std::vector<uint8_t> resealed(std::vector<uint8_t> file) {
    // The checksum covers every byte except the last eight, which hold the sum itself.
    const uint64_t sum = fnv1a64(file.data(), file.size() - 8);
    // The sum is written most significant byte first: i = 0 takes bits 56 to 63, and i = 7 takes
    // the low byte.
    for (int i = 0; i < 8; ++i)
        file[file.size() - 8 + i] = static_cast<uint8_t>(sum >> (56 - 8 * i));
    return file;
}

// Each row pairs bad bytes with the one fault decodeReplay must name for them.
TEST(ReplayFile, RefusesBadBytesWithTheirReason) {
    const std::vector<uint8_t> good = encodeReplay(sample());
    const auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    const auto flipped = [&](size_t at) {
        std::vector<uint8_t> file = good;
        // XOR with 0x20 always changes the byte, so the stored checksum no longer fits the
        // content.
        file[at] ^= 0x20;
        return file;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        ReplayFault fault;
    } cases[] = {
        {"empty", {}, ReplayFault::Truncated},
        {"a few letters", {'h', 'e', 'l', 'l', 'o'}, ReplayFault::Foreign},
        {"a picture", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13}, ReplayFault::Foreign},
        {"the magic alone", cut(8), ReplayFault::Truncated},
        {"cut in the summary", cut(40), ReplayFault::Truncated},
        {"cut in half", cut(good.size() / 2), ReplayFault::Truncated},
        {"one byte short", cut(good.size() - 1), ReplayFault::Truncated},
        {"a flipped byte in the start", flipped(good.size() / 3), ReplayFault::Corrupt},
        {"a flipped byte in the inputs", flipped(good.size() - 100), ReplayFault::Corrupt},
        {"a flipped checksum", flipped(good.size() - 1), ReplayFault::Corrupt},
        {"one byte more",
         [&] {
             std::vector<uint8_t> file = good;
             // With one extra byte, the last eight bytes are no longer the checksum the encoder
             // wrote. The decoder must still call this Corrupt, not some other fault.
             file.push_back(0);
             return file;
         }(),
         ReplayFault::Corrupt},
        {"a newer format",
         [&] {
             std::vector<uint8_t> file = good;
             // The checksum is not resealed here, yet the fault expected is NewerFormat rather
             // than Corrupt, so byte 9 is checked before the checksum.
             file[9] += 1;
             return file;
         }(),
         ReplayFault::NewerFormat},
        {"format 0",
         [&] {
             std::vector<uint8_t> file = good;
             // Format 0 counts as not a replay at all, not as an old format.
             file[9] = 0;
             return file;
         }(),
         ReplayFault::Foreign},
        {"too large to read", std::vector<uint8_t>(maxReplayBytes + 1, 0), ReplayFault::Oversized},
    };
    for (const auto& c : cases) {
        Replay out;
        // Any failing decode must leave this sentinel as it is, which shows that out is written
        // only on success.
        out.endHash = 77;
        EXPECT_EQ(decodeReplay(c.file.data(), c.file.size(), out), c.fault) << c.name;
        EXPECT_EQ(out.endHash, 77u) << c.name << ": output untouched";
    }
}

// These bytes are well framed and correctly checksummed. Corrupt can only come from the decoder
// checking each value against what the game accepts.
TEST(ReplayFile, RefusesWellSealedNonsense) {
    const struct {
        const char* name;
        std::function<void(Replay&)> spoil;
    } cases[] = {
        {"an input of eight bits", [](Replay& r) { r.ticks[10].inputs[1] = 0x80; }},
        {"a summary that counts other ticks", [](Replay& r) { r.summary.ticks += 1; }},
        {"a summary of another arena", [](Replay& r) { r.summary.arena = ArenaId::EkolosCavern; }},
        {"an event after the end",
         [](Replay& r) {
             // This tick index lies past the last recorded tick.
             r.events.push_back(
                 {static_cast<uint32_t>(r.ticks.size() + 1), ReplayEvent::Kind::NextRound, 0, {}});
         }},
        {"a forfeit of seat 8",
         [](Replay& r) {
             // Seats run from 0 to 7, so 8 is out of range.
             r.events.push_back({5, ReplayEvent::Kind::Forfeit, 8, {}});
         }},
        {"a name too long",
         [](Replay& r) {
             // A name of 65 letters must be refused.
             r.events.push_back({5, ReplayEvent::Kind::Name, 1, std::string(65, 'A')});
         }},
        {"a winner of seat 9", [](Replay& r) { r.summary.winner = 9; }},
        {"a race time that is not a number", [](Replay& r) { r.summary.raceTime = NAN; }},
        {"a seat profile of 9", [](Replay& r) { r.start.seatProfiles[0] = 9; }},
        {"a best time of -1", [](Replay& r) { r.start.ranking.bestRaceTimes[0] = -1; }},
        // Found by fuzz_replay_file: a CPU pilot's values reached the game unchecked.
        {"a CPU pilot's pace that is not a number",
         [](Replay& r) { r.start.cpuProfiles[3].pace = NAN; }},
        {"a CPU pilot's stand-off beyond its range",
         [](Replay& r) { r.start.cpuProfiles[1].standoff = 5000; }},
    };
    for (const auto& c : cases) {
        Replay spoiled = sample();
        c.spoil(spoiled);
        // Resealing makes the checksum match, so only the spoiled value is wrong.
        const std::vector<uint8_t> file = resealed(encodeReplay(spoiled));
        Replay out;
        EXPECT_EQ(decodeReplay(file.data(), file.size(), out), ReplayFault::Corrupt) << c.name;
        // An empty tick list shows that nothing half-decoded is left behind in out.
        EXPECT_TRUE(out.ticks.empty()) << c.name;
    }
}

// A tag other than this build's is read, and its tag and summary are filled in, unlike the refused
// cases above.
TEST(ReplayFile, AnotherBuildsReplayIsReadButNotPlayable) {
    Replay other = sample();
    other.tag = "VS3-SIM-0";
    // No resealing is needed here, because encodeReplay computes the checksum over the changed
    // tag.
    const std::vector<uint8_t> file = encodeReplay(other);
    Replay out;
    EXPECT_EQ(decodeReplay(file.data(), file.size(), out), ReplayFault::OtherBuild);
    EXPECT_EQ(out.tag, "VS3-SIM-0");
    EXPECT_EQ(out.summary, other.summary);
    EXPECT_STREQ(replayFaultText(ReplayFault::OtherBuild),
                 "RECORDED BY ANOTHER GAME VERSION - NOT PLAYED");
}

}  // namespace
}  // namespace vs3
