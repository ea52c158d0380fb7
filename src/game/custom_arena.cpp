/*
 * Reads a custom map from a text stream and installs it. readCustomArena takes white-space
 * separated tokens in a fixed order: a header with size and bay count, the bays, a wall count and
 * the walls, then nothing else. It rejects the whole map at the first bad token or broken rule and
 * writes its result only on full success. Coordinates are divided by width / 2560, so both
 * accepted sizes end up in duel-world units. loadCustomArena then builds the map on a copy of the
 * game and swaps it in only if that works.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <istream>
#include <string_view>

#include "game/game.hpp"

namespace vs3 {

namespace {

constexpr int minWalls = 4;
constexpr int maxWalls = 12000;
constexpr float minBaySpacing = 180;
constexpr float bayClearance = 70;

// Reads white-space separated tokens straight from the stream buffer. A token longer than
// any number the format needs ends the read, so junk input fails at once and never grows a
// buffer.
class TokenReader {
  public:
    explicit TokenReader(std::istream& in) : buffer_(in ? in.rdbuf() : nullptr) {}

    // The view points into text_ and is overwritten by the next call; a token that still goes on
    // after 64 bytes fails the read.
    bool next(std::string_view& token) {
        if (!buffer_ || !skipSpace()) return false;
        size_t size = 0;
        for (int c = buffer_->sgetc(); c != eof && !isSpace(c); c = buffer_->snextc()) {
            if (size == text_.size()) return false;
            text_[size++] = static_cast<char>(c);
        }
        token = {text_.data(), size};
        return true;
    }

    // True when nothing but white space is left.
    bool atEnd() { return buffer_ && !skipSpace(); }

  private:
    static constexpr int eof = std::char_traits<char>::eof();

    static bool isSpace(int c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    // Skips white space; false at the end of the input.
    bool skipSpace() {
        int c = buffer_->sgetc();
        while (c != eof && isSpace(c))
            c = buffer_->snextc();
        return c != eof;
    }

    std::streambuf* buffer_;
    std::array<char, 64> text_{};
};

std::string_view withoutPlus(std::string_view token) {
    // std::from_chars takes no leading plus, so one is dropped; "+-5" and a lone "+" keep it and
    // fail.
    if (token.size() > 1 && token.front() == '+' && token[1] != '-') token.remove_prefix(1);
    return token;
}

bool readInteger(TokenReader& reader, long long& value) {
    std::string_view token;
    if (!reader.next(token)) return false;
    token = withoutPlus(token);
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token must be the number, so "12abc" and out-of-range values fail.
    return error == std::errc() && end == token.data() + token.size();
}

bool readFinite(TokenReader& reader, double& value) {
    std::string_view token;
    if (!reader.next(token)) return false;
    token = withoutPlus(token);
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // from_chars accepts "inf" and "nan", hence the separate finiteness check.
    return error == std::errc() && end == token.data() + token.size() && std::isfinite(value);
}

double distanceSquared(Vec2 p, const Wall& wall) {
    const double dx = p.x - std::clamp(p.x, wall.x, wall.x + wall.w);
    const double dy = p.y - std::clamp(p.y, wall.y, wall.y + wall.h);
    return dx * dx + dy * dy;
}

bool readHeader(TokenReader& reader, long long& width, long long& height, int& bays) {
    std::string_view magic;
    long long version = 0;
    if (!reader.next(magic) || magic != "VS3_MAP" || !readInteger(reader, version) ||
        (version != 1 && version != 2) || !readInteger(reader, width) ||
        !readInteger(reader, height))
        return false;
    // Only these two sizes pass, so the later scale is exactly 1 or 2.
    if (!(width == 2560 && height == 1440) && !(width == 5120 && height == 2880)) return false;
    long long count = 8;
    // Version 1 carries no bay count and means eight bays.
    if (version == 2 && (!readInteger(reader, count) || (count != 8 && count != 2))) return false;
    bays = static_cast<int>(count);
    return true;
}

// Bays in seat order, each inside the margin, returned in duel-world units.
bool readBays(TokenReader& reader, double width, double height, int count, CustomArena& arena) {
    // Example: on 5120 x 2880 the margin is 240 and a bay at (4000, 1000) is stored as (2000,
    // 500); spacing is then checked in stored units.
    const double scale = width / 2560;
    const double margin = 120 * scale;
    for (int k = 0; k < count; ++k) {
        double x = 0;
        double y = 0;
        if (!readFinite(reader, x) || x < margin || x > width - margin || !readFinite(reader, y) ||
            y < margin || y > height - margin)
            return false;
        arena.spawns[k] = {static_cast<float>(x / scale), static_cast<float>(y / scale)};
    }
    for (int a = 0; a < count; ++a)
        for (int b = a + 1; b < count; ++b)
            if (length(arena.spawns[a] - arena.spawns[b]) < minBaySpacing) return false;
    return true;
}

bool readWall(TokenReader& reader, double width, double height, Wall& wall) {
    double v[4];
    for (double& value : v)
        if (!readFinite(reader, value) || value != std::floor(value)) return false;
    const auto [x, y, w, h] = v;
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width || y + h > height) return false;
    const double scale = width / 2560;
    wall = {static_cast<float>(x / scale), static_cast<float>(y / scale),
            static_cast<float>(w / scale), static_cast<float>(h / scale)};
    return true;
}

}  // namespace

bool readCustomArena(std::istream& in, CustomArena& out) {
    TokenReader reader(in);
    long long width = 0;
    long long height = 0;
    CustomArena arena;
    if (!readHeader(reader, width, height, arena.spawnCount) ||
        !readBays(reader, static_cast<double>(width), static_cast<double>(height), arena.spawnCount,
                  arena))
        return false;
    long long count = 0;
    // The count is bounded before reserve, so the header alone cannot request a huge allocation.
    if (!readInteger(reader, count) || count < minWalls || count > maxWalls) return false;
    arena.walls.reserve(static_cast<size_t>(count));
    for (long long i = 0; i < count; ++i) {
        Wall wall;
        if (!readWall(reader, static_cast<double>(width), static_cast<double>(height), wall))
            return false;
        for (int k = 0; k < arena.spawnCount; ++k)
            if (distanceSquared(arena.spawns[k], wall) < bayClearance * bayClearance) return false;
        arena.walls.push_back(wall);
    }
    // Trailing tokens reject the map.
    if (!reader.atEnd()) return false;
    out = std::move(arena);
    return true;
}

bool Game::loadCustomArena(std::istream& in) {
    CustomArena arena;
    // Battle worlds need eight bays; other worlds take either header count.
    if (!readCustomArena(in, arena) || arena.spawnCount < (battleWorld() ? 8 : 2)) return false;
    try {
        // resetMatch builds the map on this copy, and the resulting wall list is checked against
        // maxCompactedWalls; a rejection or exception before the final assignment leaves this game
        // unchanged.
        Game trial(*this);
        trial.customSpawnCount = arena.spawnCount;
        trial.customWalls = std::move(arena.walls);
        trial.customSpawns = arena.spawns;
        trial.arena = ArenaId::SitimusNova;
        trial.resetMatch();
        if (trial.walls.size() > maxCompactedWalls) return false;
        *this = std::move(trial);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace vs3
