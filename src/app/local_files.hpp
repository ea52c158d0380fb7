#pragma once

#include <string>
#include <string_view>

#include "game/game.hpp"

namespace vs3 {

struct ControlSettings;

// Writes the whole content to path + ".tmp", then renames it over path. With `backupFallback`,
// a rename that cannot replace the target moves the old file to path + ".bak" first and puts it
// back if the new file cannot take its place. False on any failure; the previous file is never
// lost.
bool replaceFile(const std::string& path, const std::string& content, bool backupFallback);
// The same for bytes written as they are (no line-ending translation), with the backup fallback.
bool replaceBinaryFile(const std::string& path, std::string_view content);

// Saves the local ranking after a finished round or when leaving a match. Does nothing without
// a path or while a custom arena is loaded; a failure is reported on standard error. True when
// the file was written.
bool saveRanking(const std::string& path, const Game& game);

// The local files in the preference folder; empty when there is none.
struct LocalPaths {
    std::string controls;
    std::string ranking;
    std::string lastServer;
    std::string options;
    std::string trustedServers;
};
LocalPaths localPaths(const std::string& preferenceFolder);

// Start-up reading: the controls, and the ranking from its file or once from the legacy file,
// whose race times belong to the older, smaller arenas and are dropped. Missing or damaged
// files keep what the objects already hold.
void loadControls(const std::string& path, ControlSettings& settings);
void loadRanking(const std::string& preferenceFolder, Ranking& ranking);

// The server address of the last successful sign-in, offered when the account form opens so
// that a remembered login (stored per address) is found after a restart. Empty when the file
// is missing or damaged.
std::string loadLastServer(const std::string& path);
// Replaces the file with the address; false without a path, for an unfit address or on failure.
bool saveLastServer(const std::string& path, const std::string& address);
// Removes the file (its server was forgotten); true when no file is left.
bool forgetLastServer(const std::string& path);

}  // namespace vs3
