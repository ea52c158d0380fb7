/*
 * Backs the replays list screen. openReplaysPage loads the entries; key and click handlers move
 * the selection, star and play, and scrollTo keeps the selection and first row consistent after
 * each handled key. watchReplay hands a replay to a ReplayViewer kept in page.viewer, and
 * replayListView turns the entries into text rows through replayRow. All state lives in the
 * ReplaysPage passed in.
 */
#include "app/replays/replays_page.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace vs3 {

namespace {

std::string localDate(int64_t date) {
    const std::time_t t = static_cast<std::time_t>(date);
    // The list shows local time, while file names use UTC.
    const std::tm* local = std::localtime(&t);
    if (!local) return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local);
    return text;
}

std::string seatName(const ReplaySummary& s, int seat) {
    if (seat < 0 || seat >= maxSeats) return "?";
    if (!s.names[seat].empty()) return s.names[seat];
    // Unnamed seats fall back to "CPU" for the second seat against the computer and to 1-based "P"
    // numbers otherwise.
    if (s.mode == MatchMode::HumanVsCpu && seat == 1) return "CPU";
    return "P" + std::to_string(seat + 1);
}

std::string arenaLabel(const ReplaySummary& s) {
    return s.customMap ? "CUSTOM MAP" : arenaName(s.arena);
}

// Keeps the selection on screen.
void scrollTo(ReplaysPage& page) {
    const int count = static_cast<int>(page.entries.size());
    // An empty list keeps both indices at 0. When the selection moves one row below the visible
    // window, the first row moves by one; the last clamp keeps the final page full.
    page.selected = std::clamp(page.selected, 0, std::max(count - 1, 0));
    if (page.selected < page.first) page.first = page.selected;
    if (page.selected >= page.first + replayRowsShown)
        page.first = page.selected - replayRowsShown + 1;
    page.first = std::clamp(page.first, 0, std::max(count - replayRowsShown, 0));
}

void play(ReplaysPage& page) {
    if (page.entries.empty()) return;
    const ReplayEntry& entry = page.entries[static_cast<size_t>(page.selected)];
    // Entries with any header fault, OtherBuild included, are refused; the whole file is then
    // read, since its body can still fail.
    if (entry.fault != ReplayFault::None) {
        page.status = replayFaultText(entry.fault);
        return;
    }
    auto replay = std::make_shared<Replay>();
    const ReplayFault fault = readReplayFile(entry.path, *replay);
    if (fault != ReplayFault::None) {
        page.status = replayFaultText(fault);
        return;
    }
    watchReplay(page, std::move(replay), replayTitle(entry.summary));
}

void star(ReplaysPage& page) {
    if (page.entries.empty()) return;
    ReplayEntry& entry = page.entries[static_cast<size_t>(page.selected)];
    const std::string path = setStarred(entry.path, !entry.starred);
    // setStarred hands back the same path whenever it did not rename, so equality means failure.
    if (path == entry.path) {
        page.status = "COULD NOT CHANGE THE STAR OF THIS REPLAY";
        return;
    }
    entry.path = path;
    entry.starred = !entry.starred;
    page.status = entry.starred ? "STARRED - KEPT WHATEVER THE LIMITS" : "STAR REMOVED";
}

}  // namespace

void openReplaysPage(ReplaysPage& page, const std::string& folder) {
    page.open = true;
    page.entries = listReplays(folder);
    page.selected = 0;
    page.first = 0;
    page.status = folder.empty() ? "NO PREFERENCE FOLDER - MATCHES ARE NOT RECORDED" : "";
}

bool watchReplay(ReplaysPage& page, std::shared_ptr<const Replay> replay, std::string title) {
    // The tag is checked here as well, so any replay handed over is refused if it was recorded
    // with another tag. A viewer whose start fails is discarded and the current page.viewer is
    // kept.
    if (replay->tag != determinismTag) {
        page.status = replayFaultText(ReplayFault::OtherBuild);
        return false;
    }
    auto viewer = std::make_unique<ReplayViewer>(std::move(replay), std::move(title));
    if (!viewer->ok()) {
        page.status = "THIS REPLAY'S START DOES NOT CHECK OUT - NOT PLAYED";
        return false;
    }
    page.viewer = std::move(viewer);
    page.status.clear();
    return true;
}

void replaysPageKey(ReplaysPage& page, int key) {
    const int count = static_cast<int>(page.entries.size());
    switch (key) {
        case SDL_SCANCODE_ESCAPE:
            // Escape resets the whole page, which also drops any viewer it holds.
            page = ReplaysPage{};
            return;
        case SDL_SCANCODE_UP:
            // Up and down wrap around; page jumps do not, and scrollTo clamps them into range.
            if (count > 0) page.selected = (page.selected + count - 1) % count;
            break;
        case SDL_SCANCODE_DOWN:
            if (count > 0) page.selected = (page.selected + 1) % count;
            break;
        case SDL_SCANCODE_PAGEUP:
            page.selected -= replayRowsShown;
            break;
        case SDL_SCANCODE_PAGEDOWN:
            page.selected += replayRowsShown;
            break;
        case SDL_SCANCODE_S:
            star(page);
            break;
        case SDL_SCANCODE_RETURN:
            play(page);
            break;
        default:
            // Unhandled keys return here without touching the scroll.
            return;
    }
    scrollTo(page);
}

void replaysPageClick(ReplaysPage& page, Vec2 point) {
    // Rows are 36 px tall from y = 116, between x 40 and 1240. Example: y = 200 gives (200 - 116)
    // / 36 = 2.33, slot 2. A first click selects a row; clicking the selected row plays it.
    const int slot = static_cast<int>(std::floor((point.y - 116) / 36));
    if (point.x < 40 || point.x >= 1240 || point.y < 116 || slot < 0 || slot >= replayRowsShown)
        return;
    const int row = page.first + slot;
    if (row >= static_cast<int>(page.entries.size())) return;
    if (row == page.selected) {
        play(page);
        return;
    }
    page.selected = row;
}

std::string replayResult(const ReplaySummary& s) {
    if (s.mode == MatchMode::SpeedRace) {
        if (s.raceFinished) {
            char text[32];
            // Example: a race time of 63.456 shows as "FINISH 63.46 S".
            std::snprintf(text, sizeof text, "FINISH %.2f S", static_cast<double>(s.raceTime));
            return text;
        }
        return s.ended ? "FLIGHT FAILED" : "UNFINISHED";
    }
    std::string result;
    if (!s.ended) {
        result = "QUIT AT " + replayClock(s.ticks);
    } else if (s.winner < 0) {
        result = "DRAW";
    } else if (s.rules == BattleRules::Teams) {
        // Teams alternate by seat, so even seats win as team 1 and odd seats as team 2.
        result = "TEAM " + std::to_string(s.winner % 2 + 1) + " WINS";
    } else {
        result = seatName(s, s.winner) + " WINS";
    }
    if (s.rules == BattleRules::Duel && s.ended)
        result += " " + std::to_string(s.scores[0]) + "-" + std::to_string(s.scores[1]);
    if (!s.matchId.empty()) result = "RANKED " + result;
    return result;
}

std::string replayTitle(const ReplaySummary& s) {
    // A host's ranked match: its id, and the mode its room plays rather than the menu's.
    if (!s.matchId.empty())
        return "REPLAY RANKED MATCH " + s.matchId + " - " + arenaLabel(s) + " - RANKED FFA";
    return "REPLAY " + localDate(s.date) + " - " + arenaLabel(s) + " - " + modeName(s.mode);
}

ReplayRow replayRow(const ReplayEntry& e) {
    ReplayRow row;
    row.starred = e.starred;
    const bool summary = e.fault == ReplayFault::None || e.fault == ReplayFault::OtherBuild;
    row.playable = e.fault == ReplayFault::None;
    if (!summary) {
        const size_t slash = e.path.find_last_of('/');
        // An unreadable file shows the first 16 characters of its file name in place of a date,
        // and its fault as the result.
        row.date = e.path.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 16);
        row.result = replayFaultText(e.fault);
        return row;
    }
    const ReplaySummary& s = e.summary;
    row.date = localDate(s.date);
    row.arena = arenaLabel(s);
    row.mode = s.matchId.empty() ? modeName(s.mode) : "RANKED FFA";
    // An OtherBuild entry still shows its summary but is marked as another version and not
    // playable.
    row.result = row.playable ? replayResult(s) : "OTHER GAME VERSION";
    row.length = replayClock(s.ticks);
    return row;
}

ReplayListView replayListView(const ReplaysPage& page) {
    ReplayListView view;
    for (const ReplayEntry& e : page.entries)
        view.rows.push_back(replayRow(e));
    view.selected = page.selected;
    view.first = page.first;
    view.status = page.status;
    return view;
}

}  // namespace vs3
