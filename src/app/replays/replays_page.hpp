#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/replays/replay_files.hpp"
#include "app/replays/replay_viewer.hpp"
#include "render/screens/replay_screens.hpp"

namespace vs3 {

// The REPLAYS page: the recordings in the replays folder, newest first, and the viewer of the
// one being watched (also a replay downloaded from a server's match page).
struct ReplaysPage {
    bool open = false;
    std::vector<ReplayEntry> entries;
    int32_t selected = 0;
    int32_t first = 0;
    std::string status;
    std::unique_ptr<ReplayViewer> viewer;
};

// Reads the folder and shows the page.
void openReplaysPage(ReplaysPage& page, const std::string& folder);
// UP / DOWN select, PAGE UP / PAGE DOWN by a screenful, S stars, RETURN plays, ESCAPE closes.
void replaysPageKey(ReplaysPage& page, int key);
// A click on a row selects it; on the selected row it plays.
void replaysPageClick(ReplaysPage& page, Vec2 point);
// Starts watching a replay; false (with the page's status saying why) when it cannot be shown.
bool watchReplay(ReplaysPage& page, std::shared_ptr<const Replay> replay, std::string title);

// What the page shows of an entry.
ReplayRow replayRow(const ReplayEntry& entry);
ReplayListView replayListView(const ReplaysPage& page);
// "FINISH 41.25 S", "P1 WINS 300-100", "QUIT AT 1:05" ...
std::string replayResult(const ReplaySummary& summary);
// The status strip of a replay being watched: its date, arena and mode.
std::string replayTitle(const ReplaySummary& summary);

}  // namespace vs3
