#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "game/replay.hpp"

namespace vs3 {

// The replays folder: "replays/" in the preference folder, one ".vsreplay" file per recording,
// named after its date ("2025-03-01_14-15-02.vsreplay"). A starred file carries ".star" before
// the extension, so starring is one rename and survives anything else.
std::string replayFolder(const std::string& preferenceFolder);

// One file of the folder as a list shows it.
struct ReplayEntry {
    std::string path;
    bool starred = false;
    uint64_t bytes = 0;
    ReplayFault fault = ReplayFault::None;  // of its beginning; the rest is read when played
    std::string tag;
    ReplaySummary summary;  // valid unless fault is set (OtherBuild keeps it)
};

// Every replay file, newest first (unreadable ones last, by name).
std::vector<ReplayEntry> listReplays(const std::string& folder);

// Writes a recording as a new file (or over `path` when it is given: the same recording saved
// again); the path written, empty on failure. Files are replaced atomically.
std::string saveReplay(const std::string& folder, const Replay& replay,
                       const std::string& path = {});

// Reads a whole file: its fault, and `out` filled when there is none (or OtherBuild).
ReplayFault readReplayFile(const std::string& path, Replay& out);

// Stars or unstars a file; the path it has afterwards (unchanged on failure).
std::string setStarred(const std::string& path, bool starred);

// How much the folder keeps: the newest files up to both limits, and always the starred ones
// and the best race of every arena and fuel.
struct ReplayCaps {
    int32_t count = 100;
    int64_t bytes = 200ll << 20;
};
// Removes the oldest files beyond the caps; the paths removed.
std::vector<std::string> pruneReplays(const std::string& folder, const ReplayCaps& caps);

// Which races a ghost is drawn from: the same arena (or the same custom arena) and fuel.
// None for RANDOM FRONTIER, whose terrain is new every match.
struct GhostKey {
    int32_t arena = 0;
    uint64_t mapDigest = 0;
    int32_t fuel = 0;

    friend bool operator==(const GhostKey&, const GhostKey&) = default;
};
std::optional<GhostKey> ghostKey(const ReplaySummary& summary);

// The fastest finished race of that key among the entries (playable ones only), or none.
std::optional<ReplayEntry> bestRace(const std::vector<ReplayEntry>& entries, const GhostKey& key);

// `--replay FILE --verify`: plays the file through without a window; 0 when it ends in the
// state it recorded, 1 otherwise (the reason on `err`).
int verifyReplayFile(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace vs3
