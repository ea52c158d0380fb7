/*
 * Keeps the program's small local files in the preference folder: controls, ranking and the last
 * server address, with paths built by localPaths. Every write goes through replaceFileContent,
 * which writes a .tmp sibling and renames it over the target. When the caller allows it, a rename
 * that fails falls back to moving the old file to .bak first. Reads tolerate missing or damaged
 * files: they leave the caller's objects as they were or return an empty result.
 */
#include "app/local_files.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "app/input/controls.hpp"

namespace vs3 {

namespace {

bool writeWhole(const std::string& path, std::string_view content,
                std::ios::openmode mode = std::ios::openmode{}) {
    // Truncating means a leftover .tmp from an earlier failed write is overwritten, not appended
    // to.
    std::ofstream out(path, std::ios::out | std::ios::trunc | mode);
    if (!out) return false;
    out << content;
    out.close();
    // Checking after close also catches errors while flushing buffered output, not just on
    // opening.
    return !out.fail();
}

constexpr const char* lastServerMagic = "VS3_SERVER 1";

// What the form's address field may hold: 1 to 253 visible ASCII characters.
bool fitServerAddress(const std::string& address) {
    // The length must be 1 to 253; the loop refuses spaces, control characters and bytes above
    // '~', and bytes above 127 fail whatever the sign of char.
    if (address.empty() || address.size() > 253) return false;
    for (const char c : address)
        if (c <= ' ' || c > '~') return false;
    return true;
}

bool isRegularFile(const std::string& path) {
    std::error_code error;
    // The error_code overload returns false instead of throwing for paths it cannot inspect.
    return std::filesystem::is_regular_file(path, error);
}

// The target could not be replaced in one rename: move it aside, put the new file in its place
// and restore the old one when that fails.
bool replaceThroughBackup(const std::string& path, const std::string& temporary) {
    // Only an existing regular file is moved aside; a directory or a missing target makes this
    // route fail.
    if (!isRegularFile(path)) return false;
    const std::string backup = path + ".bak";
    // A backup left by an earlier run could block the rename, so it is removed first.
    std::remove(backup.c_str());
    if (std::rename(path.c_str(), backup.c_str()) != 0) return false;
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Putting the old file back is best effort; its result is not checked.
        std::rename(backup.c_str(), path.c_str());
        return false;
    }
    std::remove(backup.c_str());
    return true;
}

bool replaceFileContent(const std::string& path, std::string_view content, bool backupFallback,
                        std::ios::openmode mode) {
    if (path.empty()) return false;
    const std::string temporary = path + ".tmp";
    // The plain rename is tried first; the backup route runs only when it fails and the caller
    // allowed it.
    bool saved = writeWhole(temporary, content, mode) &&
                 (std::rename(temporary.c_str(), path.c_str()) == 0 ||
                  (backupFallback && replaceThroughBackup(path, temporary)));
    // Leave no stray temporary file behind; a directory in its place is not ours to remove.
    if (!saved && isRegularFile(temporary)) std::remove(temporary.c_str());
    return saved;
}

}  // namespace

bool replaceFile(const std::string& path, const std::string& content, bool backupFallback) {
    return replaceFileContent(path, content, backupFallback, std::ios::openmode{});
}

bool replaceBinaryFile(const std::string& path, std::string_view content) {
    return replaceFileContent(path, content, true, std::ios::binary);
}

bool saveRanking(const std::string& path, const Game& game) {
    // Results played in a custom arena are never written to the local ranking file.
    if (path.empty() || game.hasCustomArena()) return false;
    std::ostringstream text;
    // Only the Ranking part of Game is written.
    static_cast<const Ranking&>(game).save(text);
    if (replaceFile(path, text.str(), false)) return true;
    std::cerr << "Could not save local ranking\n";
    return false;
}

LocalPaths localPaths(const std::string& preferenceFolder) {
    // With no folder every path stays empty, and the load and save functions treat an empty path
    // as nothing to do.
    if (preferenceFolder.empty()) return {};
    return {preferenceFolder + "controls-v1.txt", preferenceFolder + "ranking-large-world.txt",
            preferenceFolder + "last-server-v1.txt", preferenceFolder + "options-v1.txt",
            preferenceFolder + "trusted-servers-v1.txt"};
}

void loadControls(const std::string& path, ControlSettings& settings) {
    if (path.empty()) return;
    std::ifstream in(path);
    // A file that cannot be opened is skipped, and load keeps the current settings when the file
    // is bad.
    if (in) settings.load(in);
}

void loadRanking(const std::string& preferenceFolder, Ranking& ranking) {
    if (preferenceFolder.empty()) return;
    // The current file wins even when it fails to parse; the legacy file is read only when the
    // current one cannot be opened.
    if (std::ifstream current(preferenceFolder + "ranking-large-world.txt"); current) {
        ranking.load(current);
        return;
    }
    std::ifstream legacy(preferenceFolder + "ranking-v1.txt");
    Ranking old;
    // Only duel scores carry over from the legacy file; race times are reset.
    if (legacy && old.load(legacy)) {
        ranking.bestRaceTimes = {};
        ranking.duelScores = old.duelScores;
    }
}

std::string loadLastServer(const std::string& path) {
    if (path.empty()) return {};
    std::ifstream in(path);
    std::string magic;
    std::string version;
    std::string address;
    std::string extra;
    // Exactly three words are allowed: a fourth word, a wrong header or an unfit address all give
    // an empty string.
    if (!(in >> magic >> version >> address) || magic + " " + version != lastServerMagic ||
        (in >> extra) || !fitServerAddress(address))
        return {};
    return address;
}

bool saveLastServer(const std::string& path, const std::string& address) {
    if (path.empty() || !fitServerAddress(address)) return false;
    // No backup fallback here, unlike the controls file.
    return replaceFile(path, std::string(lastServerMagic) + "\n" + address + "\n", false);
}

bool forgetLastServer(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    // filesystem::remove reports no error for a missing file, so forgetting twice still returns
    // true.
    std::filesystem::remove(path, error);
    return !error;
}

}  // namespace vs3
