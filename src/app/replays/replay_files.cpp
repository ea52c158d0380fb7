/*
 * Keeps the folder of recorded matches on disk: it lists files by decoding only the summary at the
 * start of each, saves recordings under date-based names, stars a file by renaming it, picks the
 * fastest finished race for a ghost key, prunes beyond the caps and verifies a file by playing it
 * through. listReplays builds its entries through entryOf and sorts them with newerFirst, and both
 * bestRace and pruneReplays work on that sorted list. Whether a file is starred lives only in its
 * name, so nothing else has to be stored.
 */
#include "app/replays/replay_files.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>

#include "app/local_files.hpp"
#include "game/replay_run.hpp"

namespace vs3 {

namespace fs = std::filesystem;

namespace {

constexpr const char* extension = ".vsreplay";
// A starred name ends in the mark followed by the extension, so every starred name is also a
// replay name.
constexpr const char* starMark = ".star";

// Needs more than the bare extension and skips names that begin with a dot.
bool isReplayName(const std::string& name) {
    return name.size() > std::char_traits<char>::length(extension) && name.ends_with(extension) &&
           name.front() != '.';
}

bool starredName(const std::string& name) {
    return name.ends_with(std::string(starMark) + extension);
}

// "2025-03-01_14-15-02" in UTC, the recording's own date.
std::string dateStem(int64_t date) {
    const std::time_t t = static_cast<std::time_t>(date);
    const std::tm* utc = std::gmtime(&t);
    // gmtime gives null for a date it cannot represent; such recordings fall back to the stem
    // "replay".
    if (!utc) return "replay";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", utc);
    return text;
}

// Up to `limit` bytes from the start of a file.
std::vector<uint8_t> readPrefix(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(limit);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
    // gcount is the number of bytes actually read, so a short file shrinks the vector to its
    // length and a file that cannot be opened gives an empty one.
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

ReplayEntry entryOf(const fs::directory_entry& file) {
    ReplayEntry entry;
    entry.path = file.path().string();
    entry.starred = starredName(file.path().filename().string());
    std::error_code error;
    // A size that cannot be read counts as 0 bytes, so the entry is still listed and its prefix
    // decode reports the fault.
    entry.bytes = file.file_size(error);
    if (error) entry.bytes = 0;
    if (entry.bytes > maxReplayBytes) {
        entry.fault = ReplayFault::Oversized;
        return entry;
    }
    const std::vector<uint8_t> prefix = readPrefix(entry.path, replaySummaryBytes);
    entry.fault = decodeReplaySummary(prefix.data(), prefix.size(), entry.tag, entry.summary);
    // A summary that decodes but carries another tag keeps its summary and is marked OtherBuild,
    // so the list can still show it.
    if (entry.fault == ReplayFault::None && entry.tag != determinismTag)
        entry.fault = ReplayFault::OtherBuild;
    return entry;
}

bool readable(const ReplayEntry& e) {
    // OtherBuild counts as readable because its summary was decoded, even though it cannot be
    // played.
    return e.fault == ReplayFault::None || e.fault == ReplayFault::OtherBuild;
}

// Newest first; files whose beginning cannot be read go last.
bool newerFirst(const ReplayEntry& a, const ReplayEntry& b) {
    // Readable entries go before unreadable ones, readable ones by date descending, and ties or
    // unreadable pairs by path descending.
    if (readable(a) != readable(b)) return readable(a);
    if (readable(a) && a.summary.date != b.summary.date) return a.summary.date > b.summary.date;
    return a.path > b.path;
}

// A free name for a new recording of this date.
std::string freshPath(const std::string& folder, int64_t date) {
    // The folder must end in a separator, as replayFolder's does. Tries the stem, then stem-1 up
    // to stem-999, testing both the plain and the starred name so a later star cannot collide;
    // after 1000 taken names it returns empty and saveReplay fails.
    const std::string stem = folder + dateStem(date);
    for (int n = 0; n < 1000; ++n) {
        const std::string base = n == 0 ? stem : stem + "-" + std::to_string(n);
        std::error_code error;
        if (!fs::exists(base + extension, error) && !fs::exists(base + starMark + extension, error))
            return base + extension;
    }
    return {};
}

}  // namespace

std::string replayFolder(const std::string& preferenceFolder) {
    if (preferenceFolder.empty()) return {};
    return preferenceFolder + "replays/";
}

std::vector<ReplayEntry> listReplays(const std::string& folder) {
    std::vector<ReplayEntry> entries;
    std::error_code error;
    if (folder.empty()) return entries;
    // Iteration stops at the first directory error, keeping whatever was listed so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isReplayName(name) || !it->is_regular_file(error)) continue;
        entries.push_back(entryOf(*it));
    }
    std::sort(entries.begin(), entries.end(), newerFirst);
    return entries;
}

std::string saveReplay(const std::string& folder, const Replay& replay, const std::string& path) {
    if (folder.empty()) return {};
    std::error_code error;
    fs::create_directories(folder, error);
    // An empty path picks a new date-based name; a given path is written over.
    const std::string target = path.empty() ? freshPath(folder, replay.summary.date) : path;
    if (target.empty()) return {};
    const std::vector<uint8_t> bytes = encodeReplay(replay);
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return replaceBinaryFile(target, content) ? target : std::string{};
}

ReplayFault readReplayFile(const std::string& path, Replay& out) {
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    if (error) return ReplayFault::Unreadable;
    // The size is checked before anything is read, so an oversized file is never loaded;
    // readPrefix with the full size then reads the whole file.
    if (size > maxReplayBytes) return ReplayFault::Oversized;
    std::ifstream in(path, std::ios::binary);
    if (!in) return ReplayFault::Unreadable;
    const std::vector<uint8_t> bytes = readPrefix(path, static_cast<size_t>(size));
    return decodeReplay(bytes.data(), bytes.size(), out);
}

std::string setStarred(const std::string& path, bool starred) {
    const fs::path file(path);
    const std::string name = file.filename().string();
    // Returns the path unchanged when the name is not a replay or already has the wanted state.
    if (!isReplayName(name) || starredName(name) == starred) return path;
    // Example: starring "a.vsreplay" strips the extension to "a" and gives "a.star.vsreplay";
    // unstarring strips extension and mark together, back to "a".
    const std::string stem =
        name.substr(0, name.size() - std::char_traits<char>::length(extension) -
                           (starred ? 0 : std::char_traits<char>::length(starMark)));
    const fs::path renamed = file.parent_path() / (stem + (starred ? starMark : "") + extension);
    std::error_code error;
    // An existing target or a failed rename leaves the file where it was, and the caller can tell
    // by the unchanged path.
    if (fs::exists(renamed, error)) return path;
    fs::rename(file, renamed, error);
    return error ? path : renamed.string();
}

std::optional<GhostKey> ghostKey(const ReplaySummary& s) {
    if (s.mode != MatchMode::SpeedRace) return std::nullopt;
    if (!s.customMap && s.arena == ArenaId::RandomFrontier) return std::nullopt;
    // Custom maps share arena -1 and are told apart by their map digest.
    return GhostKey{s.customMap ? -1 : static_cast<int32_t>(s.arena), s.mapDigest, s.raceFuel};
}

std::optional<ReplayEntry> bestRace(const std::vector<ReplayEntry>& entries, const GhostKey& key) {
    const ReplayEntry* best = nullptr;
    for (const ReplayEntry& e : entries) {
        // Only fully readable, finished races count; with equal times the first in list order
        // wins, because the comparison is strict.
        if (e.fault != ReplayFault::None || !e.summary.raceFinished) continue;
        if (ghostKey(e.summary) != key) continue;
        if (!best || e.summary.raceTime < best->summary.raceTime) best = &e;
    }
    if (!best) return std::nullopt;
    return *best;
}

int verifyReplayFile(const std::string& path, std::ostream& out, std::ostream& err) {
    auto replay = std::make_shared<Replay>();
    const ReplayFault fault = readReplayFile(path, *replay);
    if (fault != ReplayFault::None) {
        err << "Replay not verified: " << replayFaultText(fault) << "\n";
        return 1;
    }
    ReplayRun run(replay);
    if (!run.ok()) {
        err << "Replay not verified: ITS START DOES NOT CHECK OUT\n";
        return 1;
    }
    // The start checked out, so the run is stepped to its last tick before its end state is
    // compared with the recorded one.
    while (!run.finished())
        run.step();
    if (!run.matchesEnd()) {
        err << "Replay diverged: after " << run.length()
            << " ticks the state differs from the recorded one\n";
        return 1;
    }
    out << "Replay verified: " << run.length() << " ticks, " << modeName(replay->start.mode)
        << ", the end state matches\n";
    return 0;
}

std::vector<std::string> pruneReplays(const std::string& folder, const ReplayCaps& caps) {
    // First pass: every starred file, of any fault, and the best race of each ghost key found are
    // protected.
    const std::vector<ReplayEntry> entries = listReplays(folder);
    std::set<std::string> kept;
    for (const ReplayEntry& e : entries) {
        if (e.starred) kept.insert(e.path);
        if (e.fault != ReplayFault::None) continue;
        if (const auto key = ghostKey(e.summary))
            if (const auto best = bestRace(entries, *key)) kept.insert(best->path);
    }
    int64_t count = 0;
    int64_t bytes = 0;
    std::vector<std::string> removed;
    // Newest first: a file stays while the newer ones it joins fit both caps.
    for (const ReplayEntry& e : entries) {
        // A file we cannot read is not ours to judge.
        if (!readable(e)) continue;
        // Protected files count toward the totals too, so they can push newer unprotected files
        // past the caps. Example with a count cap of 2, newest first: A starred counts 1, B fits
        // at 2, C does not fit and is removed. Unreadable files are neither counted nor removed.
        const bool protectedFile = kept.count(e.path) != 0;
        const bool fits =
            count + 1 <= caps.count && bytes + static_cast<int64_t>(e.bytes) <= caps.bytes;
        if (protectedFile || fits) {
            count += 1;
            bytes += static_cast<int64_t>(e.bytes);
            continue;
        }
        std::error_code error;
        if (fs::remove(e.path, error)) removed.push_back(e.path);
    }
    return removed;
}

}  // namespace vs3
