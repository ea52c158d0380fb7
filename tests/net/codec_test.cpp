/*
 * Exercises the wire codec end to end. Writer and Reader handle fixed-width big-endian fields,
 * floats and length-prefixed strings. packets() cuts a Message into datagrams, each with a 22-byte
 * header, and Reassembly::accept rebuilds them. Reader reports trouble through its ok flag and
 * never throws, while Writer::str throws on an over-long string. accept takes a datagram, a time
 * in seconds and an output Message. It returns true only when a message completes, and pending()
 * counts partial messages still held. The later tests pin the rules for malformed headers,
 * duplicates, expiry after five seconds and a cap of sixteen partials.
 */
#include "net/codec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace vs3::net {
namespace {

// Deterministic filler: byte i is seed + 7i + i/251, truncated to 8 bits. With seed 1 it starts 1,
// 8, 15, and the i/251 term keeps it from repeating every 256 bytes.
bytes patterned(size_t size, uint8_t seed = 1) {
    bytes out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return out;
}

// A datagram built by hand, independent of packets(): header fields as given, `chunk` bytes.
bytes datagram(uint8_t kind, uint64_t session, uint32_t sequence, uint16_t index, uint16_t count,
               size_t chunk) {
    Writer w;
    for (char c : {'V', 'S', 'N', '1'})
        w.u8(static_cast<uint8_t>(c));
    // The header, written after the four magic characters, is version 18, kind, u64 session, u32
    // sequence, u16 index, u16 count: 4+1+1+8+4+2+2 = 22 bytes, which equals headerSize.
    w.u8(18);
    w.u8(kind);
    w.u64(session);
    w.u32(sequence);
    w.u16(index);
    w.u16(count);
    // The body is seeded with the fragment index, so fragments of one message carry different
    // bytes.
    bytes body = patterned(chunk, static_cast<uint8_t>(index));
    w.data.insert(w.data.end(), body.begin(), body.end());
    return w.data;
}

Message sample(size_t payloadSize, uint32_t sequence = 7) {
    // A third argument to sample is the sequence, which lets a test make many distinct messages of
    // one kind.
    return {Kind::Snapshot, 0x1122334455667788ull, sequence, patterned(payloadSize)};
}

TEST(Writer, LaysOutEveryWidthBigEndian) {
    Writer w;
    w.u8(0xAB);
    w.u16(0x1234);
    w.u32(0xDEADBEEF);
    w.u64(0x0102030405060708ull);
    w.f(1.0f);
    w.vec({-2.0f, 0.5f});
    w.str("hi");
    // Floats are stored as their IEEE-754 bits in big-endian order: 1.0f is 3F800000, -2.0f is
    // C0000000 and 0.5f is 3F000000. vec writes x then y, and str writes a u16 length and the raw
    // characters with no terminator, 31 bytes in all.
    bytes expected = {0xAB, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04,
                      0x05, 0x06, 0x07, 0x08, 0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00,
                      0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x02, 'h',  'i'};
    EXPECT_EQ(w.data, expected);

    Reader r(w.data);
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.u64(), 0x0102030405060708ull);
    EXPECT_EQ(r.f(), 1.0f);
    EXPECT_EQ(r.vec(), (Vec2{-2.0f, 0.5f}));
    EXPECT_EQ(r.str(), "hi");
    EXPECT_TRUE(r.ok);
    // Reading back consumes exactly what was written, leaving the position at the end.
    EXPECT_EQ(r.position, w.data.size());
}

TEST(Writer, RefusesAStringNoReaderAccepts) {
    Writer w;
    w.str(std::string(128, 'x'));
    // A 128-character string takes 2 + 128 = 130 bytes. The 129-character call throws before
    // appending anything, so the buffer keeps its size.
    EXPECT_EQ(w.data.size(), 130u);
    EXPECT_THROW(w.str(std::string(129, 'x')), std::invalid_argument);
    EXPECT_EQ(w.data.size(), 130u);
}

// A short read returns the available bytes in the high positions with the missing low bytes zero.
// For example, u32 over {12, 34} gives 0x12340000. The read also clears ok and stops the position
// at the end of the data.
TEST(Reader, ShortReadsClearOkAndStopAtTheEnd) {
    const bytes two = {0x12, 0x34};
    struct Case {
        const char* name;
        // A plain function pointer works because each lambda below captures nothing.
        uint64_t (*read)(Reader&);
        uint64_t partial;
    };
    const Case cases[] = {
        {"u16 of one byte",
         [](Reader& r) -> uint64_t {
             r.u8();
             return r.u16();
         },
         0x3400},
        {"u32", [](Reader& r) -> uint64_t { return r.u32(); }, 0x12340000},
        {"u64", [](Reader& r) -> uint64_t { return r.u64(); }, 0x1234000000000000},
        {"u8 after the end",
         [](Reader& r) -> uint64_t {
             r.u16();
             return r.u8();
         },
         0},
    };
    for (const Case& c : cases) {
        Reader r(two);
        EXPECT_EQ(c.read(r), c.partial) << c.name;
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.position, two.size()) << c.name;
    }
}

// A position already past the end is not pulled back. Every read yields zero or empty and clears
// ok.
TEST(Reader, PositionSetPastTheEndReadsNothing) {
    const bytes data = patterned(8);
    Reader r(data);
    r.position = 100;
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_EQ(r.str(), "");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.position, 100u);
}

// Finite values with magnitude up to 10,000,000 come back bit-exact, including -0.0 and
// subnormals. Larger magnitudes, infinities and NaN clear ok and read as all-zero bits. Either way
// the float consumes its 4 bytes.
TEST(Reader, FloatRule) {
    struct Case {
        float value;
        bool accepted;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {10'000'000.0f, true},  {-10'000'000.0f, true},  {-0.0f, true}, {1e-40f, true},
        {10'000'001.0f, false}, {-10'000'001.0f, false}, {inf, false},  {-inf, false},
        {std::nanf(""), false}, {3.4e38f, false},
    };
    for (const Case& c : cases) {
        Writer w;
        w.f(c.value);
        Reader r(w.data);
        float read = r.f();
        EXPECT_EQ(r.ok, c.accepted) << c.value;
        EXPECT_EQ(r.position, 4u);
        if (c.accepted)
            EXPECT_EQ(std::bit_cast<uint32_t>(read), std::bit_cast<uint32_t>(c.value));
        else
            EXPECT_EQ(std::bit_cast<uint32_t>(read), 0u) << c.value;
    }
}

// A bad x component becomes 0 but does not stop the read, so y is still read and the position
// advances by the full 8 bytes.
TEST(Reader, VecReadsTheOtherComponentAfterABadOne) {
    Writer w;
    w.f(std::numeric_limits<float>::infinity());
    w.f(3.5f);
    Reader r(w.data);
    EXPECT_EQ(r.vec(), (Vec2{0.0f, 3.5f}));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.position, 8u);
}

// A string is accepted only when its length is at most 128 and that many bytes follow. For
// example, length 5 with 4 bytes following fails, returns an empty string and consumes only the
// 2-byte length.
TEST(Reader, StringLengthRule) {
    struct Case {
        uint16_t length;
        size_t following;
        bool accepted;
    };
    const Case cases[] = {
        {0, 0, true}, {128, 128, true}, {129, 129, false}, {5, 4, false}, {0xFFFF, 200, false},
    };
    for (const Case& c : cases) {
        Writer w;
        w.u16(c.length);
        bytes tail(c.following, 'a');
        w.data.insert(w.data.end(), tail.begin(), tail.end());
        Reader r(w.data);
        std::string s = r.str();
        EXPECT_EQ(r.ok, c.accepted) << c.length;
        if (c.accepted) {
            EXPECT_EQ(s, std::string(c.length, 'a'));
            EXPECT_EQ(r.position, 2u + c.length);
        } else {
            EXPECT_EQ(s, "");
            EXPECT_EQ(r.position, 2u) << "stays just after the length";
        }
    }
}

// An empty payload still produces one datagram: Notice encodes as kind 7, the session and sequence
// are big-endian, the index is 0 and the count is 1.
TEST(Packets, HeaderLayoutOfAnEmptyMessage) {
    Message m{Kind::Notice, 0x0102030405060708ull, 0x0A0B0C0D, {}};
    auto out = packets(m);
    ASSERT_EQ(out.size(), 1u);
    bytes expected = {'V',  'S',  'N',  '1',  18,   7,    0x01, 0x02, 0x03, 0x04, 0x05,
                      0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(out[0], expected);
    static_assert(headerSize == 22);

    Reassembly reassembly;
    Message got;
    ASSERT_TRUE(reassembly.accept(out[0], 1.0, got));
    EXPECT_EQ(got, m);
}

// Each datagram carries at most 1000 payload bytes after the 22-byte header. So 1001 bytes split
// into 1000 + 1, giving sizes 1022 and 23, and 2500 bytes split into 1000, 1000 and 500, giving
// 1022, 1022 and 522.
TEST(Packets, SplitsIntoThousandByteChunks) {
    struct Case {
        size_t payload;
        std::vector<size_t> sizes;
    };
    const Case cases[] = {
        {1, {23}},
        {1000, {1022}},
        {1001, {1022, 23}},
        {2500, {1022, 1022, 522}},
    };
    for (const Case& c : cases) {
        auto out = packets(sample(c.payload));
        std::vector<size_t> sizes;
        for (const bytes& d : out)
            sizes.push_back(d.size());
        EXPECT_EQ(sizes, c.sizes) << c.payload;
    }
}

// 240 full fragments of 1000 bytes make the largest payload, 240,000 bytes. Only the last fragment
// completes the message, and one more byte makes packets() return an empty list rather than
// throwing.
TEST(Packets, LargestPayloadMakes240DatagramsAndOneMoreByteNone) {
    Message big = sample(240'000);
    auto out = packets(big);
    ASSERT_EQ(out.size(), 240u);
    EXPECT_TRUE(
        std::all_of(out.begin(), out.end(), [](const bytes& d) { return d.size() == 1022; }));
    Reassembly reassembly;
    Message got;
    for (size_t i = 0; i + 1 < out.size(); ++i)
        ASSERT_FALSE(reassembly.accept(out[i], 0.5, got));
    ASSERT_TRUE(reassembly.accept(out.back(), 0.5, got));
    EXPECT_EQ(got, big);

    EXPECT_TRUE(packets(sample(240'001)).empty());
}

// Each case breaks one rule that accept enforces. Size must be 22 to 1022 bytes, the magic and
// version must match, and kind must be 1 to 10. Count must be 1 to 240, index must be below count,
// and every non-final fragment must carry exactly 1000 bytes.
TEST(Reassembly, RejectsMalformedDatagramsAndLeavesOutputAlone) {
    struct Case {
        const char* name;
        bytes datagram;
    };
    bytes badMagic = datagram(3, 1, 1, 0, 1, 10);
    badMagic[3] = '2';
    bytes badVersion = datagram(3, 1, 1, 0, 1, 10);
    badVersion[4] = 17;
    bytes short21 = datagram(3, 1, 1, 0, 1, 0);
    // Dropping the last byte of an empty-bodied datagram leaves a 21-byte header, one byte short.
    short21.pop_back();
    const Case cases[] = {
        {"21 bytes", short21},
        {"1023 bytes", datagram(3, 1, 1, 0, 1, 1001)},
        {"1023 bytes non-final", datagram(3, 1, 1, 0, 2, 1001)},
        {"magic", badMagic},
        {"version", badVersion},
        {"kind 0", datagram(0, 1, 1, 0, 1, 10)},
        {"kind 11", datagram(11, 1, 1, 0, 1, 10)},
        {"count 0", datagram(3, 1, 1, 0, 0, 10)},
        {"count 241", datagram(3, 1, 1, 0, 241, 1000)},
        {"index equal to count", datagram(3, 1, 1, 2, 2, 10)},
        {"index above count", datagram(3, 1, 1, 0xFFFF, 2, 10)},
        {"non-final of 1021 bytes", datagram(3, 1, 1, 0, 2, 999)},
        {"non-final of 22 bytes", datagram(3, 1, 1, 0, 2, 0)},
        {"empty", bytes{}},
    };
    const Message untouched{Kind::Leave, 99, 98, {1, 2, 3}};
    for (const Case& c : cases) {
        Reassembly reassembly;
        Message out = untouched;
        // A rejected datagram must neither write the output nor leave a partial entry behind.
        EXPECT_FALSE(reassembly.accept(c.datagram, 1.0, out)) << c.name;
        EXPECT_EQ(out, untouched) << c.name;
        EXPECT_EQ(reassembly.pending(), 0u) << c.name;
    }
}

TEST(Reassembly, AcceptsTheLimitsOfTheHeader) {
    Reassembly reassembly;
    Message out;
    // A single-fragment datagram completes at once, even with an empty body, session 0 and
    // sequence 0.
    EXPECT_TRUE(reassembly.accept(datagram(1, 0, 0, 0, 1, 0), 1.0, out));
    EXPECT_TRUE(out.payload.empty());
    // Kind 10 is the highest accepted kind and decodes as QueuePoll, and the largest sequence
    // value passes.
    EXPECT_TRUE(reassembly.accept(datagram(10, 5, 0xFFFFFFFF, 0, 1, 1000), 1.0, out));
    EXPECT_EQ(out.kind, Kind::QueuePoll);
    EXPECT_EQ(out.payload.size(), 1000u);
    // The last of 240 fragments may be short.
    EXPECT_FALSE(reassembly.accept(datagram(4, 5, 9, 239, 240, 1), 1.0, out));
    EXPECT_EQ(reassembly.pending(), 1u);
}

TEST(Reassembly, CompletesInAnyOrderDespiteADuplicate) {
    const Message m = sample(2500);
    const auto parts = packets(m);
    ASSERT_EQ(parts.size(), 3u);
    // Starting sorted, next_permutation walks all 12 distinct orders of these four arrivals, with
    // fragment 1 arriving twice.
    std::vector<size_t> order = {0, 1, 1, 2};
    do {
        Reassembly reassembly;
        Message got;
        int completions = 0;
        for (size_t i : order)
            completions += reassembly.accept(parts[i], 10.0, got);
        // A duplicate arriving after completion only starts a new partial message.
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(got, m);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(Reassembly, DuplicateFragmentReplacesTheEarlierCopy) {
    const Message m = sample(2500);
    auto parts = packets(m);
    bytes altered = parts[1];
    // Flipping the first payload byte of fragment 1 gives a bad copy that the genuine fragment 1
    // then overwrites, so the completed message matches the original.
    altered[headerSize] ^= 0xFF;
    Reassembly reassembly;
    Message got;
    EXPECT_FALSE(reassembly.accept(parts[0], 1.0, got));
    EXPECT_FALSE(reassembly.accept(altered, 1.0, got));
    EXPECT_FALSE(reassembly.accept(parts[1], 1.0, got));
    ASSERT_TRUE(reassembly.accept(parts[2], 1.0, got));
    EXPECT_EQ(got, m);
    EXPECT_EQ(reassembly.pending(), 0u);
}

TEST(Reassembly, FragmentsDisagreeingWithTheFirstAreRejected) {
    Message first = sample(1500);
    auto parts = packets(first);
    Message otherSession = first;
    otherSession.session += 1;
    Message otherCount = sample(2500);  // same kind and sequence, three fragments

    Reassembly reassembly;
    Message got;
    EXPECT_FALSE(reassembly.accept(parts[0], 1.0, got));
    // The first fragment fixes the session and count for its entry. A fragment of the same kind
    // and sequence that differs in session, or claims three fragments instead of two, is refused.
    EXPECT_FALSE(reassembly.accept(packets(otherSession)[1], 1.0, got));
    EXPECT_FALSE(reassembly.accept(packets(otherCount)[2], 1.0, got));
    EXPECT_EQ(reassembly.pending(), 1u) << "the first entry stays";
    ASSERT_TRUE(reassembly.accept(parts[1], 1.0, got));
    EXPECT_EQ(got, first);
}

TEST(Reassembly, PartialMessagesExpireAfterFiveSeconds) {
    const Message m = sample(2500);
    const auto parts = packets(m);
    Message got;

    Reassembly onTime;
    onTime.accept(parts[0], 100.0, got);
    onTime.accept(parts[1], 100.0, got);
    // The partial was started at 100.0, and an age of exactly 5 s still completes.
    EXPECT_TRUE(onTime.accept(parts[2], 105.0, got)) << "exactly 5 s is not expired";

    Reassembly late;
    late.accept(parts[0], 100.0, got);
    late.accept(parts[1], 100.0, got);
    // At 5.5 s the partial has expired, so the final fragment alone cannot complete it.
    EXPECT_FALSE(late.accept(parts[2], 105.5, got));
    int completions = 0;
    for (const bytes& d : parts)
        completions += late.accept(d, 105.6, got);
    EXPECT_EQ(completions, 1) << "a fresh copy completes";
    EXPECT_EQ(got, m);
}

TEST(Reassembly, SeventeenthMessageEvictsTheSmallestKindThenSequence) {
    Reassembly reassembly;
    Message got;
    // Eight Snapshots and eight Maps, each missing its last fragment. The smallest key is the
    // Map with sequence 50, although the Snapshots have smaller sequences.
    std::vector<Message> messages;
    for (uint32_t i = 0; i < 8; ++i) {
        messages.push_back({Kind::Snapshot, 1, 1 + i, patterned(1500)});
        messages.push_back({Kind::Map, 1, 50 + i, patterned(1500)});
    }
    for (const Message& m : messages)
        reassembly.accept(packets(m)[0], 1.0, got);
    // Sixteen partials are the limit the table holds.
    ASSERT_EQ(reassembly.pending(), 16u);

    Message newcomer{Kind::Snapshot, 1, 100, patterned(1500)};
    EXPECT_FALSE(reassembly.accept(packets(newcomer)[0], 1.0, got));
    // The newcomer is admitted as a 17th entry and the smallest existing key is dropped, so the
    // count stays at 16.
    EXPECT_EQ(reassembly.pending(), 16u);

    Message evicted = messages[1];
    ASSERT_EQ(evicted.kind, Kind::Map);
    ASSERT_EQ(evicted.sequence, 50u);
    // Fragment 1 of the evicted Map opens a new partial, and that entry in turn pushes out the
    // next smallest, Map 51.
    EXPECT_FALSE(reassembly.accept(packets(evicted)[1], 1.0, got)) << "evicted, starts over";
    for (const Message& m : messages) {
        if (m.kind == Kind::Map && m.sequence <= 51) continue;  // 50 evicted, 51 by the retry
        // Every surviving partial still completes with its second fragment.
        EXPECT_TRUE(reassembly.accept(packets(m)[1], 1.0, got)) << m.sequence;
        EXPECT_EQ(got, m);
    }
}

TEST(Reassembly, SingleDatagramMessagesLeavePartialOnesAlone) {
    Reassembly reassembly;
    Message got;
    const Message big = sample(1500, 3);
    reassembly.accept(packets(big)[0], 1.0, got);
    // A message that fits in one datagram completes without taking a table slot, so forty of them
    // neither fill the table nor evict the pending partial.
    for (uint32_t s = 1; s <= 40; ++s)
        ASSERT_TRUE(reassembly.accept(packets(sample(10, s))[0], 1.0, got));
    EXPECT_EQ(reassembly.pending(), 1u);
    EXPECT_TRUE(reassembly.accept(packets(big)[1], 1.0, got));
    EXPECT_EQ(got, big);
}

}  // namespace
}  // namespace vs3::net
