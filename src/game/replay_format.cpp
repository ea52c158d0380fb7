// Replay file layout, big-endian, floats as IEEE-754 bit patterns:
//
//   magic "VS3REPLY" (8) | version u16 | determinism tag: u8 n + n bytes
//   summary:  u32 n + n bytes (below), so a list reads only the beginning of a file
//   start:    arena u8, rules u8, mode u8, race fuel u16, custom map u32 n + n bytes,
//             8 CPU profiles (id u32 + 13 f32), 8 seat profiles u8, ranking (5 f32, 2 i32),
//             8 names (u8 n + n bytes), waiting seats u8, opening u8, engines rng, arenaRng,
//             pickupRng, build engine flag u8 (+ engine), 8 carried (lives u8, score, shots,
//             hits, kills, deaths i32, alive time f32), roster u8 (+ seats u8 | n u8 + n u8)
//   ticks:    count u32; per seat 0..7: u32 n + n bytes of (run varint, input u8) pairs; per
//             seat: u32 n + n bytes of varint runs alternating not-asked / asked for a CPU
//             decision, starting with not-asked
//   events:   count u32; each: tick delta varint, kind u8, then seat u8 (Forfeit), seat u8 +
//             name (Name), mask u8 (WaitingSeats)
//   end hash u64 | checksum u64: FNV-1a 64 of every byte before it
//
// An engine is u16 n (624 or 625) + n u32: the standard library's text state as numbers.
// Summary: date i64, mode u8, arena u8, rules u8, custom u8, map digest u64, race fuel u16,
// ticks u32, ended u8, winner i8, race finished u8, race time f32, 8 scores i32, 8 names,
// match id (u8 n + n bytes).

#include <cmath>
#include <cstring>
#include <sstream>

#include "game/replay.hpp"

namespace vs3 {

namespace {

constexpr char magic[8] = {'V', 'S', '3', 'R', 'E', 'P', 'L', 'Y'};

// Appends values to bytes big-endian, most significant byte first; the replay layout is built from
// these calls in a fixed order.
class ByteWriter {
  public:
    std::vector<uint8_t> bytes;

    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v >> 8));
        u8(static_cast<uint8_t>(v));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v >> 16));
        u16(static_cast<uint16_t>(v));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v >> 32));
        u32(static_cast<uint32_t>(v));
    }
    // Stored as the two's-complement bit pattern, so -1 becomes FF FF FF FF.
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    // Copies the float's bits unchanged, so NaN payloads and negative zero survive the round trip.
    void f32(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    // Little-endian base 128, seven bits per byte with the high bit marking that more follows. For
    // example, 300 is written as AC 02: 300 | 0x80 truncated to a byte gives AC, and 300 >> 7
    // leaves 2.
    void varint(uint32_t v) {
        while (v >= 0x80) {
            u8(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        u8(static_cast<uint8_t>(v));
    }
    // One length byte and then the raw characters, with no terminator.
    void str8(const std::string& s) {
        u8(static_cast<uint8_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    // A u32 length and then the bytes, so a reader can take the block whole or skip it.
    void block(const std::vector<uint8_t>& b) {
        u32(static_cast<uint32_t>(b.size()));
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
};

// Reads within [data, data + size); any read past the end clears ok and yields zeros.
class ByteReader {
  public:
    // Does not own the data; the caller keeps the buffer alive while reading.
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Stays false once cleared; every later read also yields zeros, so callers may check it once
    // after a group of reads.
    bool ok = true;
    bool ranOut = false;  // a read wanted bytes beyond the end
    // Bytes still unread from the current position.
    size_t left() const { return size_ - pos_; }

    uint8_t u8() {
        if (pos_ >= size_) {
            ok = false;
            ranOut = true;
            return 0;
        }
        return data_[pos_++];
    }
    uint16_t u16() { return static_cast<uint16_t>((u8() << 8) | u8()); }
    uint32_t u32() {
        const uint32_t high = u16();
        return (high << 16) | u16();
    }
    uint64_t u64() {
        const uint64_t high = u32();
        return (high << 32) | u32();
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() {
        const uint32_t bits = u32();
        float v = 0;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    // Unsigned LEB128 of at most five bytes, without overlong forms or bits beyond 32.
    uint32_t varint() {
        // The fifth byte may carry only bits 28 to 31, so its upper four bits must be clear, and
        // that includes the continuation bit. FF FF FF FF 0F is the largest accepted value. A zero
        // final byte after the first byte marks a longer-than-needed form (80 00 for zero) and is
        // refused, so each value has exactly one encoding.
        uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const uint8_t b = u8();
            if (!ok) return 0;
            if (shift == 28 && (b & 0xF0) != 0) break;
            value |= static_cast<uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                if (b == 0 && shift > 0) break;  // overlong
                return value;
            }
        }
        ok = false;
        return 0;
    }
    // On a short read the position jumps to the end, so every following read also fails instead of
    // reading misaligned bytes.
    std::string bytesOf(size_t n) {
        if (n > left()) {
            ok = false;
            ranOut = true;
            pos_ = size_;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    std::string str8() { return bytesOf(u8()); }
    // A length-prefixed block, as a reader of its own.
    ByteReader block() {
        const uint32_t n = u32();
        if (!ok || n > left()) {
            ranOut = ranOut || n > left();
            ok = false;
            return ByteReader(data_, 0);
        }
        ByteReader inner(data_ + pos_, n);
        pos_ += n;
        return inner;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Engines ------------------------------------------------------------------------------------

std::vector<uint32_t> engineWords(const RandomEngine& engine) {
    // Prints the engine in its standard text form and parses that text back as numbers, turning
    // the state into plain words for the file.
    std::ostringstream text;
    text << engine;
    std::istringstream in(text.str());
    std::vector<uint32_t> words;
    for (unsigned long long word = 0; in >> word;)
        words.push_back(static_cast<uint32_t>(word));
    return words;
}

// A u16 word count and then each word as u32.
void writeEngine(ByteWriter& w, const RandomEngine& engine) {
    const std::vector<uint32_t> words = engineWords(engine);
    w.u16(static_cast<uint16_t>(words.size()));
    for (const uint32_t word : words)
        w.u32(word);
}

// Only 624 or 625 words are accepted. The words are turned back into the text form and parsed by
// the engine itself, and engine is overwritten only when all of this succeeds.
bool readEngine(ByteReader& r, RandomEngine& engine) {
    const size_t n = r.u16();
    if (!r.ok || (n != RandomEngine::state_size && n != RandomEngine::state_size + 1)) return false;
    std::ostringstream text;
    for (size_t i = 0; i < n; ++i)
        text << (i ? " " : "") << r.u32();
    if (!r.ok) return false;
    // The last word of the library's form is the position in the state, at most its size.
    if (n == RandomEngine::state_size + 1) {
        std::istringstream check(text.str());
        unsigned long long word = 0;
        for (size_t i = 0; i < n; ++i)
            check >> word;
        if (word > RandomEngine::state_size) return false;
    }
    std::istringstream in(text.str());
    RandomEngine read;
    if (!(in >> read)) return false;
    engine = read;
    return true;
}

// Summary ------------------------------------------------------------------------------------

std::vector<uint8_t> summaryBytes(const ReplaySummary& s) {
    // Field order must match readSummary exactly. The winner passes through int8_t, so -1 is
    // stored as FF and read back as -1.
    ByteWriter w;
    w.u64(static_cast<uint64_t>(s.date));
    w.u8(static_cast<uint8_t>(s.mode));
    w.u8(static_cast<uint8_t>(s.arena));
    w.u8(static_cast<uint8_t>(s.rules));
    w.u8(s.customMap ? 1 : 0);
    w.u64(s.mapDigest);
    w.u16(static_cast<uint16_t>(s.raceFuel));
    w.u32(s.ticks);
    w.u8(s.ended ? 1 : 0);
    w.u8(static_cast<uint8_t>(static_cast<int8_t>(s.winner)));
    w.u8(s.raceFinished ? 1 : 0);
    w.f32(s.raceTime);
    for (const int32_t score : s.scores)
        w.i32(score);
    for (const std::string& name : s.names)
        w.str8(name);
    w.str8(s.matchId);
    return w.bytes;
}

// Only 0 and 1 are valid; flag is set either way, but any other byte makes the call return false.
bool readFlag(ByteReader& r, bool& flag) {
    const uint8_t v = r.u8();
    flag = v == 1;
    return v <= 1;
}

// The one-byte prefix allows up to 255 bytes; this keeps at most maxReplayNameBytes.
bool readName(ByteReader& r, std::string& name) {
    name = r.str8();
    return name.size() <= maxReplayNameBytes;
}

// Takes the block by value, so reading here never moves the caller's reader. Every field is read
// even after a bad value, and truncation shows up in r.ok at the end. The block must be used up
// exactly, and trailing bytes are refused. Out-of-range enum bytes are still cast into s, but the
// false result makes the caller discard s.
bool readSummary(ByteReader r, ReplaySummary& s) {
    s.date = static_cast<int64_t>(r.u64());
    const int mode = r.u8();
    const int arena = r.u8();
    const int rules = r.u8();
    s.mode = static_cast<MatchMode>(mode);
    s.arena = static_cast<ArenaId>(arena);
    s.rules = static_cast<BattleRules>(rules);
    bool ok = mode <= 6 && arena < arenaCount && rules <= 2 && readFlag(r, s.customMap);
    s.mapDigest = r.u64();
    s.raceFuel = r.u16();
    s.ticks = r.u32();
    ok = ok && readFlag(r, s.ended);
    s.winner = static_cast<int8_t>(r.u8());
    ok = ok && readFlag(r, s.raceFinished);
    s.raceTime = r.f32();
    for (int32_t& score : s.scores)
        score = r.i32();
    for (std::string& name : s.names)
        ok = readName(r, name) && ok;
    s.matchId = r.str8();
    // The winner must be -1 or a seat below maxSeats, and the race time must be finite and within
    // 0 to 1e6.
    return ok && r.ok && r.left() == 0 && s.winner >= -1 && s.winner < maxSeats &&
           s.ticks <= maxReplayTicks && std::isfinite(s.raceTime) && s.raceTime >= 0 &&
           s.raceTime <= 1e6f;
}

// Start --------------------------------------------------------------------------------------

void writeStart(ByteWriter& w, const ReplayStart& s) {
    // Field order must match readStart exactly. The custom map uses a bare u32 length rather than
    // block(), and the bytes it writes are the same.
    w.u8(static_cast<uint8_t>(s.arena));
    w.u8(static_cast<uint8_t>(s.rules));
    w.u8(static_cast<uint8_t>(s.mode));
    w.u16(static_cast<uint16_t>(s.raceFuel));
    w.u32(static_cast<uint32_t>(s.customMap.size()));
    w.bytes.insert(w.bytes.end(), s.customMap.begin(), s.customMap.end());
    for (const CpuProfile& p : s.cpuProfiles) {
        w.u32(p.id);
        for (const float v : {p.pace, p.agility, p.accuracy, p.courage, p.standoff,
                              p.targetSwitching, p.ruthlessness, p.foresight, p.retreatHealth,
                              p.strafing, p.aggression, p.orbiting, p.ammoReserve})
            w.f32(v);
    }
    for (const int32_t profile : s.seatProfiles)
        w.u8(static_cast<uint8_t>(profile));
    for (const float t : s.ranking.bestRaceTimes)
        w.f32(t);
    for (const int32_t score : s.ranking.duelScores)
        w.i32(score);
    for (const std::string& name : s.names)
        w.str8(name);
    // waitingSeats and rosterSeats are kept as one byte, one bit per seat.
    w.u8(static_cast<uint8_t>(s.waitingSeats));
    w.u8(static_cast<uint8_t>(s.opening));
    writeEngine(w, s.engines.rng);
    writeEngine(w, s.engines.arenaRng);
    writeEngine(w, s.engines.pickupRng);
    // A presence byte, then the engine only when there is one.
    w.u8(s.buildRng ? 1 : 0);
    if (s.buildRng) writeEngine(w, *s.buildRng);
    for (const ReplayCarried& c : s.carried) {
        w.u8(static_cast<uint8_t>(c.lives));
        for (const int32_t v : {c.score, c.shotsFired, c.hits, c.kills, c.deaths})
            w.i32(v);
        w.f32(c.aliveTime);
    }
    w.u8(static_cast<uint8_t>(s.roster));
    if (s.roster == ReplayRoster::Seats) w.u8(static_cast<uint8_t>(s.rosterSeats));
    if (s.roster == ReplayRoster::Profiles) {
        w.u8(static_cast<uint8_t>(s.rosterProfiles.size()));
        for (const unsigned id : s.rosterProfiles)
            w.u8(static_cast<uint8_t>(id));
    }
}

// Values are taken as read; replayStartInRange, run through consistent(), judges them.
bool readProfiles(ByteReader& r, std::array<CpuProfile, 8>& profiles) {
    for (CpuProfile& p : profiles) {
        p.id = r.u32();
        for (float* v : {&p.pace, &p.agility, &p.accuracy, &p.courage, &p.standoff,
                         &p.targetSwitching, &p.ruthlessness, &p.foresight, &p.retreatHealth,
                         &p.strafing, &p.aggression, &p.orbiting, &p.ammoReserve})
            *v = r.f32();
    }
    return r.ok;
}

// An unknown roster byte is refused. A profile roster holds at most eight ids, and the bytes after
// the count are read only as far as the count says.
bool readRoster(ByteReader& r, ReplayStart& s) {
    const uint8_t roster = r.u8();
    s.roster = static_cast<ReplayRoster>(roster);
    if (roster == static_cast<uint8_t>(ReplayRoster::Seats)) {
        s.rosterSeats = r.u8();
    } else if (roster == static_cast<uint8_t>(ReplayRoster::Profiles)) {
        const uint8_t n = r.u8();
        if (n > 8) return false;
        for (uint8_t i = 0; i < n; ++i)
            s.rosterProfiles.push_back(r.u8());
    } else if (roster != static_cast<uint8_t>(ReplayRoster::None)) {
        return false;
    }
    return r.ok;
}

// Arena, rules and mode are not range-checked here: consistent() compares them with the summary,
// which has checked them, and replayStartInRange checks them too. The map length is checked before
// its bytes are read, so a huge claimed length is refused without allocating.
bool readStart(ByteReader& r, ReplayStart& s) {
    s.arena = static_cast<ArenaId>(r.u8());
    s.rules = static_cast<BattleRules>(r.u8());
    s.mode = static_cast<MatchMode>(r.u8());
    s.raceFuel = r.u16();
    const uint32_t mapBytes = r.u32();
    if (!r.ok || mapBytes > maxReplayMapBytes) return false;
    s.customMap = r.bytesOf(mapBytes);
    if (!readProfiles(r, s.cpuProfiles)) return false;
    for (int32_t& profile : s.seatProfiles)
        profile = r.u8();
    for (float& t : s.ranking.bestRaceTimes)
        t = r.f32();
    for (int32_t& score : s.ranking.duelScores)
        score = r.i32();
    for (std::string& name : s.names)
        if (!readName(r, name)) return false;
    s.waitingSeats = r.u8();
    const uint8_t opening = r.u8();
    // Only NewMatch (0) and NextRound (1) are defined.
    if (opening > 1) return false;
    s.opening = static_cast<ReplayOpening>(opening);
    if (!readEngine(r, s.engines.rng) || !readEngine(r, s.engines.arenaRng) ||
        !readEngine(r, s.engines.pickupRng))
        return false;
    bool hasBuild = false;
    if (!readFlag(r, hasBuild)) return false;
    if (hasBuild) {
        s.buildRng.emplace();
        if (!readEngine(r, *s.buildRng)) return false;
    }
    for (ReplayCarried& c : s.carried) {
        c.lives = r.u8();
        for (int32_t* v : {&c.score, &c.shotsFired, &c.hits, &c.kills, &c.deaths})
            *v = r.i32();
        c.aliveTime = r.f32();
    }
    return readRoster(r, s) && r.ok;
}

// Ticks --------------------------------------------------------------------------------------

void writeInputRuns(ByteWriter& w, const std::vector<ReplayTick>& ticks, int seat) {
    // One seat's inputs as (run length, value) pairs. For example, 3, 3, 3, 0, 0 over five ticks
    // gives the bytes 03 03 02 00. An empty recording gives an empty block.
    ByteWriter runs;
    for (size_t i = 0; i < ticks.size();) {
        const uint8_t value = ticks[i].inputs[seat];
        size_t j = i + 1;
        while (j < ticks.size() && ticks[j].inputs[seat] == value)
            ++j;
        runs.varint(static_cast<uint32_t>(j - i));
        runs.u8(value);
        i = j;
    }
    w.block(runs.bytes);
}

// Lengths only, alternating not-asked and asked, starting with not-asked. If tick 0 was asked, the
// first run is 0. For example, the pattern no, no, yes, yes, yes, no gives 2, 3, 1.
void writeCpuRuns(ByteWriter& w, const std::vector<ReplayTick>& ticks, int seat) {
    ByteWriter runs;
    const auto asked = [&](size_t i) { return (ticks[i].cpuCalls >> seat & 1u) != 0; };
    bool state = false;
    for (size_t i = 0; i < ticks.size();) {
        size_t j = i;
        while (j < ticks.size() && asked(j) == state)
            ++j;
        runs.varint(static_cast<uint32_t>(j - i));
        state = !state;
        i = j;
    }
    w.block(runs.bytes);
}

// The runs must cover ticks exactly, and each run must be nonzero. Values above 0x7F are refused
// because only seven input bits exist. Comparing the run with ticks.size() - at cannot overflow
// the way at + run could.
bool readInputRuns(ByteReader r, std::vector<ReplayTick>& ticks, int seat) {
    size_t at = 0;
    while (r.ok && r.left() > 0) {
        const uint32_t run = r.varint();
        const uint8_t value = r.u8();
        if (!r.ok || run == 0 || value > 0x7F || run > ticks.size() - at) return false;
        for (size_t end = at + run; at < end; ++at)
            ticks[at].inputs[seat] = value;
    }
    return r.ok && at == ticks.size();
}

// ORs this seat's bit into cpuCalls, so ticks must start with cpuCalls cleared, as readBody's
// assign does. Only the first run may be 0, which matches writeCpuRuns.
bool readCpuRuns(ByteReader r, std::vector<ReplayTick>& ticks, int seat) {
    size_t at = 0;
    bool asked = false;
    bool first = true;
    while (r.ok && r.left() > 0) {
        const uint32_t run = r.varint();
        if (!r.ok || (run == 0 && !first) || run > ticks.size() - at) return false;
        for (size_t end = at + run; at < end; ++at)
            if (asked) ticks[at].cpuCalls |= static_cast<uint8_t>(1u << seat);
        asked = !asked;
        first = false;
    }
    return r.ok && at == ticks.size();
}

// Events -------------------------------------------------------------------------------------

void writeEvents(ByteWriter& w, const std::vector<ReplayEvent>& events) {
    // Ticks are stored as differences from the previous event. This relies on the events being in
    // tick order, as Replay keeps them.
    w.u32(static_cast<uint32_t>(events.size()));
    uint32_t last = 0;
    for (const ReplayEvent& e : events) {
        w.varint(e.tick - last);
        last = e.tick;
        w.u8(static_cast<uint8_t>(e.kind));
        if (e.kind != ReplayEvent::Kind::NextRound) w.u8(e.value);
        if (e.kind == ReplayEvent::Kind::Name) w.str8(e.text);
    }
}

// The differences are summed in 64 bits so a run of large deltas cannot wrap back into range. Each
// event's tick may be at most ticks, one past the last step.
bool readEvents(ByteReader& r, uint32_t ticks, std::vector<ReplayEvent>& events) {
    const uint32_t count = r.u32();
    // Every event takes at least two bytes, so the count cannot outrun the file.
    if (!r.ok || count > r.left() / 2) return false;
    events.reserve(count);
    uint64_t tick = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ReplayEvent e;
        tick += r.varint();
        const uint8_t kind = r.u8();
        if (!r.ok || tick > ticks || kind > 3) return false;
        e.tick = static_cast<uint32_t>(tick);
        e.kind = static_cast<ReplayEvent::Kind>(kind);
        if (e.kind != ReplayEvent::Kind::NextRound) e.value = r.u8();
        if (e.kind == ReplayEvent::Kind::Name && !readName(r, e.text)) return false;
        // Forfeit and Name carry a seat number below maxSeats, and any byte is a valid
        // WaitingSeats mask.
        if (e.kind != ReplayEvent::Kind::WaitingSeats && e.kind != ReplayEvent::Kind::NextRound &&
            e.value >= maxSeats)
            return false;
        events.push_back(std::move(e));
    }
    return r.ok;
}

// The parts after the summary; false for anything malformed.
bool readBody(ByteReader& r, Replay& out) {
    // The tick count is stored twice, here and in the summary, and the two must agree. The
    // per-seat blocks come in the order the writer produced them: all eight input blocks first,
    // then all eight CPU blocks.
    if (!readStart(r, out.start)) return false;
    const uint32_t ticks = r.u32();
    if (!r.ok || ticks != out.summary.ticks) return false;
    out.ticks.assign(ticks, ReplayTick{});
    for (int seat = 0; seat < maxSeats; ++seat)
        if (!readInputRuns(r.block(), out.ticks, seat) || !r.ok) return false;
    for (int seat = 0; seat < maxSeats; ++seat)
        if (!readCpuRuns(r.block(), out.ticks, seat) || !r.ok) return false;
    if (!readEvents(r, ticks, out.events)) return false;
    // Read but not checked here; comparing it with a replayed game is left to the caller.
    out.endHash = r.u64();
    return r.ok;
}

// The summary describes the match the rest of the file holds.
bool consistent(const Replay& replay) {
    // The map digest is recomputed from the stored text, so a summary cannot claim a different
    // arena from the one the start builds.
    const ReplaySummary& s = replay.summary;
    const ReplayStart& start = replay.start;
    const bool custom = !start.customMap.empty();
    const uint64_t digest = custom ? fnv1a64(start.customMap.data(), start.customMap.size()) : 0;
    return s.mode == start.mode && s.arena == start.arena && s.rules == start.rules &&
           s.customMap == custom && s.mapDigest == digest && replayStartInRange(start);
}

// Magic, version and tag: Foreign, NewerFormat, Truncated or None.
ReplayFault readPreamble(ByteReader& r, std::string& tag) {
    // Compares byte by byte, so a file that stops partway through the magic counts as cut short,
    // not foreign.
    for (const char c : magic) {
        const uint8_t b = r.u8();
        if (!r.ok) return ReplayFault::Truncated;
        if (b != static_cast<uint8_t>(c)) return ReplayFault::Foreign;
    }
    const uint16_t version = r.u16();
    if (!r.ok) return ReplayFault::Truncated;
    if (version > replayFormatVersion) return ReplayFault::NewerFormat;
    // Any version below the current one is refused as not a replay.
    if (version != replayFormatVersion) return ReplayFault::Foreign;
    tag = r.str8();
    return r.ok ? ReplayFault::None : ReplayFault::Truncated;
}

}  // namespace

// Each bool promotes to int before shifting; bit 7 is always clear.
uint8_t packReplayInput(const InputState& i) {
    return static_cast<uint8_t>(i.turnLeft | i.turnRight << 1 | i.thrust << 2 | i.fire << 3 |
                                i.mine << 4 | i.dock << 5 | i.reverse << 6);
}

// Aggregate initialization follows InputState's field order, and bit 7 is ignored.
InputState unpackReplayInput(uint8_t b) {
    return {(b & 1) != 0,  (b & 2) != 0,  (b & 4) != 0, (b & 8) != 0,
            (b & 16) != 0, (b & 32) != 0, (b & 64) != 0};
}

std::vector<uint8_t> encodeReplay(const Replay& replay) {
    ByteWriter w;
    w.bytes.insert(w.bytes.end(), magic, magic + 8);
    w.u16(replayFormatVersion);
    w.str8(replay.tag);
    w.block(summaryBytes(replay.summary));
    writeStart(w, replay.start);
    w.u32(static_cast<uint32_t>(replay.ticks.size()));
    for (int seat = 0; seat < maxSeats; ++seat)
        writeInputRuns(w, replay.ticks, seat);
    for (int seat = 0; seat < maxSeats; ++seat)
        writeCpuRuns(w, replay.ticks, seat);
    writeEvents(w, replay.events);
    w.u64(replay.endHash);
    // The checksum covers every byte before it, the end hash included, and is the last eight bytes
    // of the file.
    w.u64(fnv1a64(w.bytes.data(), w.bytes.size()));
    return w.bytes;
}

const char* replayFaultText(ReplayFault fault) {
    switch (fault) {
        case ReplayFault::None:
            return "";
        case ReplayFault::Truncated:
            return "REPLAY FILE IS CUT SHORT";
        case ReplayFault::Corrupt:
            return "REPLAY FILE IS DAMAGED";
        case ReplayFault::Oversized:
            return "REPLAY FILE IS TOO LARGE";
        case ReplayFault::Foreign:
            return "NOT A REPLAY FILE";
        case ReplayFault::NewerFormat:
            return "REPLAY NEEDS A NEWER GAME";
        case ReplayFault::OtherBuild:
            return "RECORDED BY ANOTHER GAME VERSION - NOT PLAYED";
        case ReplayFault::Unreadable:
            return "REPLAY FILE CANNOT BE READ";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

// Needs only a prefix of the file; replaySummaryBytes is enough to hold any summary. A summary
// block that runs past size is Truncated, and a malformed one is Corrupt. tag and out change only
// on success.
ReplayFault decodeReplaySummary(const uint8_t* data, size_t size, std::string& tag,
                                ReplaySummary& out) {
    ByteReader r(data, size);
    std::string readTag;
    const ReplayFault preamble = readPreamble(r, readTag);
    if (preamble != ReplayFault::None) return preamble;
    ReplaySummary summary;
    const ByteReader block = r.block();
    if (r.ranOut) return ReplayFault::Truncated;
    if (!r.ok || !readSummary(block, summary)) return ReplayFault::Corrupt;
    tag = std::move(readTag);
    out = std::move(summary);
    return ReplayFault::None;
}

// The order of checks sets the fault reported: size first, then preamble and summary, then body
// and consistency. A cut-short body beats damage, and a checksum mismatch counts as damage. A
// replay with another tag is still filled in and is reported as OtherBuild.
ReplayFault decodeReplay(const uint8_t* data, size_t size, Replay& out) {
    if (size > maxReplayBytes) return ReplayFault::Oversized;
    Replay replay;
    const ReplayFault head = decodeReplaySummary(data, size, replay.tag, replay.summary);
    if (head != ReplayFault::None) return head;
    if (size < 8) return ReplayFault::Truncated;
    uint64_t stored = 0;
    // The last eight bytes, read big-endian, are the stored checksum.
    for (size_t i = size - 8; i < size; ++i)
        stored = stored << 8 | data[i];
    // The reader stops before the checksum, so the body is parsed without it and left() == 0 means
    // nothing lies between the end hash and the checksum. Preamble and summary are read again only
    // to advance the reader, since they were already validated on the same bytes.
    ByteReader r(data, size - 8);
    std::string tag;
    readPreamble(r, tag);
    r.block();
    const bool body = readBody(r, replay) && r.left() == 0 && consistent(replay);
    if (r.ranOut) return ReplayFault::Truncated;
    if (!body || fnv1a64(data, size - 8) != stored) return ReplayFault::Corrupt;
    const ReplayFault result =
        replay.tag == determinismTag ? ReplayFault::None : ReplayFault::OtherBuild;
    out = std::move(replay);
    return result;
}

}  // namespace vs3
