#pragma once

#include <string>

#include "game/game.hpp"

namespace vs3 {

struct ControlSettings;

// Writes the whole content to path + ".tmp", then renames it over path. With `backupFallback`,
// a rename that cannot replace the target moves the old file to path + ".bak" first and puts it
// back if the new file cannot take its place. False on any failure; the previous file is never
// lost.
bool replaceFile(const std::string& path, const std::string& content, bool backupFallback);

// Saves the local ranking after a finished round or when leaving a match. Does nothing without
// a path or while a custom arena is loaded; a failure is reported on standard error. True when
// the file was written.
bool saveRanking(const std::string& path, const Game& game);

// The two local files in the preference folder; empty when there is none.
struct LocalPaths {
    std::string controls;
    std::string ranking;
};
LocalPaths localPaths(const std::string& preferenceFolder);

// Start-up reading: the controls, and the ranking from its file or once from the legacy file,
// whose race times belong to the older, smaller arenas and are dropped. Missing or damaged
// files keep what the objects already hold.
void loadControls(const std::string& path, ControlSettings& settings);
void loadRanking(const std::string& preferenceFolder, Ranking& ranking);

}  // namespace vs3
