#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/records.hpp"

namespace vs3::net {

using bytes = std::vector<uint8_t>;

// Datagram header (22 bytes, big-endian):
//   0 magic "VSN1" | 4 version u8 | 5 kind u8 | 6 session u64 | 14 sequence u32
//   18 fragment index u16 | 20 fragment count u16 | 22 chunk (0 to 1000 bytes)
inline constexpr uint8_t protocolVersion = 18;
inline constexpr char magic[4] = {'V', 'S', 'N', '1'};
inline constexpr size_t headerSize = 22;
inline constexpr size_t chunkSize = 1000;
inline constexpr size_t maxDatagram = headerSize + chunkSize;
inline constexpr size_t maxFragments = 240;
inline constexpr size_t maxPayload = maxFragments * chunkSize;
// Longest string any reader accepts; writers stay within it.
inline constexpr size_t maxString = 128;
// Largest float magnitude a reader accepts.
inline constexpr float maxFloat = 10'000'000.0f;

// Monotonic seconds; all protocol timing uses this clock, never the wall clock.
double now();

// Append-only big-endian encoder; the encoded bytes are `data`.
struct Writer {
    bytes data;

    void u8(uint8_t v);
    void u16(uint16_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    // The IEEE-754 bit pattern as a u32.
    void f(float x);
    void vec(Vec2 v);
    // u16 byte count, then the bytes. Throws std::invalid_argument above 128 bytes: no reader
    // would accept it.
    void str(const std::string& s);
};

// Defensive big-endian decoder over bytes it does not own. A read past the end clears `ok` and
// counts the missing bytes as zero; `position` never passes the end. Callers decode a whole
// payload and then require `ok` and `position == size`.
class Reader {
  public:
    explicit Reader(const bytes& data) : data(&data) {}
    // The reader keeps a pointer: a temporary would dangle.
    explicit Reader(bytes&&) = delete;

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    // Infinity, NaN or a magnitude above 10,000,000 clears `ok` and reads as 0.
    float f();
    // Both components are read even when the first is invalid.
    Vec2 vec();
    // A length above 128 or beyond the end clears `ok`, reads as "" and leaves `position`
    // just after the length.
    std::string str();

    size_t position = 0;
    bool ok = true;

  private:
    size_t remaining() const { return position < data->size() ? data->size() - position : 0; }

    const bytes* data;
};

enum class Kind : uint8_t {
    Hello = 1,
    Welcome = 2,
    Input = 3,
    Map = 4,
    Snapshot = 5,
    Leave = 6,
    Notice = 7,
    Challenge = 8,
    Auth = 9,
    QueuePoll = 10,
};

inline constexpr bool validKind(uint8_t kind) {
    return kind >= 1 && kind <= 10;
}

struct Message {
    Kind kind = Kind::Hello;
    uint64_t session = 0;
    uint32_t sequence = 0;
    bytes payload;

    friend bool operator==(const Message&, const Message&) = default;
};

// The unsealed datagrams of one message in fragment order; none when the payload exceeds
// 240,000 bytes.
std::vector<bytes> packets(const Message& message);

// Collects fragments into messages. Holds at most 16 partial messages, each for at most 5 s,
// so a peer can pin no more than about 16 x 240,000 bytes.
class Reassembly {
  public:
    struct Parts {
        Kind kind = Kind::Hello;
        uint64_t session = 0;
        uint32_t sequence = 0;
        uint16_t count = 0;
        std::vector<bytes> pieces;
        std::bitset<maxFragments> received;
        double created = 0;
    };

    static constexpr size_t maxPending = 16;
    static constexpr double expiry = 5.0;

    // True when `datagram` (already unsealed) completes a message, which is written to `out`.
    // False for an invalid datagram or a fragment kept for later; `out` is then untouched.
    bool accept(const bytes& datagram, double now, Message& out);

    void clear() { entries.clear(); }
    size_t pending() const { return entries.size(); }

  private:
    void purge(double now);

    // Ordered by kind, then sequence: eviction removes the smallest key.
    std::map<std::pair<uint8_t, uint32_t>, Parts> entries;
};

}  // namespace vs3::net
