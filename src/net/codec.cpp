/*
 * Turns messages into datagrams and back. Writer appends big-endian fields, and Reader reads them
 * with a sticky `ok` flag so a caller checks once after decoding a whole payload. packets() cuts a
 * payload into chunks and puts the same header before each one. Reassembly::accept checks that
 * header with readHeader and returns a one-fragment message at once. Otherwise it files the piece
 * under (kind, sequence) until every index has arrived, then joins the pieces in index order. It
 * expects datagrams whose seal has already been removed.
 */
#include "net/codec.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vs3::net {

// Seconds since the steady clock's own epoch; only differences between two calls mean anything.
double now() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

void Writer::u8(uint8_t v) {
    data.push_back(v);
}

// High byte first: 0x1234 becomes 0x12, 0x34.
void Writer::u16(uint16_t v) {
    data.push_back(static_cast<uint8_t>(v >> 8));
    data.push_back(static_cast<uint8_t>(v));
}

void Writer::u32(uint32_t v) {
    const uint8_t out[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    data.insert(data.end(), out, out + 4);
}

// The high half goes first, so a u64 is eight big-endian bytes.
void Writer::u64(uint64_t v) {
    u32(static_cast<uint32_t>(v >> 32));
    u32(static_cast<uint32_t>(v));
}

// bit_cast keeps the exact bits, infinity and NaN included; Reader::f is what refuses them.
void Writer::f(float x) {
    u32(std::bit_cast<uint32_t>(x));
}

void Writer::vec(Vec2 v) {
    f(v.x);
    f(v.y);
}

void Writer::str(const std::string& s) {
    // The check runs before anything is appended, so a throw leaves `data` unchanged; within 128
    // the length always fits the u16.
    if (s.size() > maxString) throw std::invalid_argument("string longer than 128 bytes");
    u16(static_cast<uint16_t>(s.size()));
    data.insert(data.end(), s.begin(), s.end());
}

uint8_t Reader::u8() {
    // At the end, `position` does not move and the missing byte reads as 0.
    if (position < data->size()) return (*data)[position++];
    ok = false;
    return 0;
}

uint16_t Reader::u16() {
    // `high` is read in its own statement because the operands of `high << 8 | u8()` are
    // unsequenced; this fixes the order of the two reads.
    uint16_t high = u8();
    return static_cast<uint16_t>(high << 8 | u8());
}

uint32_t Reader::u32() {
    // Fast path when four bytes remain. Otherwise byte reads take what is left and zero-fill the
    // rest: with two bytes left, `high` gets them and the low half reads 0 and clears `ok`.
    if (remaining() >= 4) {
        const uint8_t* p = data->data() + position;
        position += 4;
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }
    uint32_t high = u16();
    return high << 16 | u16();
}

uint64_t Reader::u64() {
    uint64_t high = u32();
    return high << 32 | u32();
}

float Reader::f() {
    uint32_t bits = u32();
    float x = std::bit_cast<float>(bits);
    // An all-ones exponent means infinity or NaN. The explicit test is needed because a NaN
    // compares false against maxFloat and would otherwise pass.
    bool special = (bits >> 23 & 0xFF) == 0xFF;
    if (special || std::fabs(x) > maxFloat) {
        ok = false;
        return 0.0f;
    }
    return x;
}

Vec2 Reader::vec() {
    // Separate statements keep the reads in wire order: x, then y.
    float x = f();
    float y = f();
    return {x, y};
}

std::string Reader::str() {
    size_t n = u16();
    // A short length read leaves nothing remaining, so only n == 0 gets past this.
    if (n > maxString || remaining() < n) {
        ok = false;
        return {};
    }
    auto first = data->begin() + static_cast<std::ptrdiff_t>(position);
    position += n;
    return std::string(first, first + static_cast<std::ptrdiff_t>(n));
}

namespace {

// 4 + 1 + 1 + 8 + 4 + 2 + 2 bytes, which equals headerSize.
void writeHeader(Writer& w, const Message& m, uint16_t index, uint16_t count) {
    w.data.insert(w.data.end(), magic, magic + 4);
    w.u8(protocolVersion);
    w.u8(static_cast<uint8_t>(m.kind));
    w.u64(m.session);
    w.u32(m.sequence);
    w.u16(index);
    w.u16(count);
}

// The fixed header fields of a datagram that passed the length check.
struct Header {
    uint8_t kind = 0;
    uint64_t session = 0;
    uint32_t sequence = 0;
    uint16_t index = 0;
    uint16_t count = 0;
};

bool readHeader(const bytes& datagram, Header& out) {
    // The length is bounded before any field is read, so every header read below is in range.
    if (datagram.size() < headerSize || datagram.size() > maxDatagram) return false;
    if (std::memcmp(datagram.data(), magic, 4) != 0) return false;
    Reader r(datagram);
    // Skips the four magic bytes the memcmp has just checked.
    r.position = 4;
    if (r.u8() != protocolVersion) return false;
    Header h;
    h.kind = r.u8();
    h.session = r.u64();
    h.sequence = r.u32();
    h.index = r.u16();
    h.count = r.u16();
    // These bounds make `index` a valid slot both in `pieces` and in the `received` bitset.
    if (!validKind(h.kind) || h.count < 1 || h.count > maxFragments || h.index >= h.count)
        return false;
    // Only the last fragment may be short, so every piece lands at index * 1000.
    if (h.index + 1 < h.count && datagram.size() != maxDatagram) return false;
    out = h;
    return true;
}

}  // namespace

// The count rounds up: a 2,500-byte payload gives pieces of 1000, 1000 and 500 bytes. An empty
// payload still gives one datagram that is only a header.
std::vector<bytes> packets(const Message& message) {
    const bytes& payload = message.payload;
    if (payload.size() > maxPayload) return {};
    size_t count = std::max<size_t>(1, (payload.size() + chunkSize - 1) / chunkSize);
    std::vector<bytes> out(count);
    for (size_t i = 0; i < count; ++i) {
        size_t begin = i * chunkSize;
        size_t end = std::min(begin + chunkSize, payload.size());
        Writer w;
        w.data.reserve(headerSize + (end - begin));
        writeHeader(w, message, static_cast<uint16_t>(i), static_cast<uint16_t>(count));
        w.data.insert(w.data.end(), payload.begin() + static_cast<std::ptrdiff_t>(begin),
                      payload.begin() + static_cast<std::ptrdiff_t>(end));
        out[i] = std::move(w.data);
    }
    return out;
}

// Age counts from when the entry was created, not from its latest fragment, so a message still
// missing pieces after expiry is dropped.
void Reassembly::purge(double now) {
    std::erase_if(entries,
                  [now](const auto& entry) { return now - entry.second.created > expiry; });
}

bool Reassembly::accept(const bytes& datagram, double now, Message& out) {
    Header h;
    if (!readHeader(datagram, h)) return false;
    auto chunk = datagram.begin() + static_cast<std::ptrdiff_t>(headerSize);
    // A one-fragment message never touches the table.
    if (h.count == 1) {
        out.kind = static_cast<Kind>(h.kind);
        out.session = h.session;
        out.sequence = h.sequence;
        out.payload.assign(chunk, datagram.end());
        return true;
    }

    // Purging first means a stale entry with the same key is replaced, not merged with new
    // fragments.
    purge(now);
    auto key = std::make_pair(h.kind, h.sequence);
    auto found = entries.find(key);
    if (found == entries.end()) {
        // When the table is full, the smallest key (lowest kind, then lowest sequence) is evicted,
        // not the oldest entry.
        if (entries.size() >= maxPending) entries.erase(entries.begin());
        Parts parts;
        parts.kind = static_cast<Kind>(h.kind);
        parts.session = h.session;
        parts.sequence = h.sequence;
        parts.count = h.count;
        parts.pieces.resize(h.count);
        parts.created = now;
        found = entries.emplace(key, std::move(parts)).first;
    }
    Parts& parts = found->second;
    // A fragment that disagrees with the entry's count or session is dropped, and the entry stays.
    if (parts.count != h.count || parts.session != h.session) return false;

    // A repeated index overwrites its piece, and setting a bit that is already set counts it once,
    // so duplicates cannot complete a message early.
    parts.pieces[h.index].assign(chunk, datagram.end());
    parts.received.set(h.index);
    if (parts.received.count() < parts.count) return false;

    out.kind = parts.kind;
    out.session = parts.session;
    out.sequence = parts.sequence;
    size_t total = 0;
    for (const bytes& piece : parts.pieces)
        total += piece.size();
    // The first piece's buffer becomes the payload, so only the rest is copied again.
    out.payload = std::move(parts.pieces[0]);
    out.payload.reserve(total);
    for (size_t i = 1; i < parts.pieces.size(); ++i)
        out.payload.insert(out.payload.end(), parts.pieces[i].begin(), parts.pieces[i].end());
    // The entry goes once the message is whole, so a late duplicate of the same key opens a fresh
    // entry.
    entries.erase(found);
    return true;
}

}  // namespace vs3::net
