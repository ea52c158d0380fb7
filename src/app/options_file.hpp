#pragma once

#include <iosfwd>
#include <string>

#include "render/screen_records.hpp"

namespace vs3 {

// The options file, "options-v1.txt" in the preference folder: a first line "VS3_OPTIONS 2",
// then one line per setting, each exactly once and in any order:
//   display window|fullscreen WIDTH HEIGHT   (the window's size when it is not full screen)
//   music 0..100                             (percent, in steps of 10)
//   effects 0..100
//   palette standard|colour-vision
//   flashes normal|fewer
//   replays 10..5000                         (recordings kept)
//   replay-space 10..50000                   (megabytes the replays may take)
//   ghost on|off                             (the speed race's best run flies along)
// A version 1 file has the first five lines only and leaves the others at their defaults.

// Replaces `options` only when the whole text is a valid options file.
bool readOptions(std::istream& in, Options& options);
void writeOptions(std::ostream& out, const Options& options);

// Start-up reading: a missing or damaged file leaves `options` as they are (the defaults).
bool loadOptions(const std::string& path, Options& options);
// Replaces the file safely; false without a path or on any failure, the old file kept.
bool saveOptions(const std::string& path, const Options& options);

// A volume moved by `steps` steps of 10, kept within 0..100.
int32_t steppedVolume(int32_t volume, int steps);
// The next (+1) or previous (-1) choice on the options screen's scale of replay limits; a
// value between two choices moves to the nearer one in that direction. `wrap` turns past the
// last choice to the first.
int32_t steppedReplaysKept(int32_t kept, int steps, bool wrap);
int32_t steppedReplaySpace(int32_t megabytes, int steps, bool wrap);

}  // namespace vs3
