#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accounts/pages.hpp"
#include "accounts/replay_chunks.hpp"
#include "game/records.hpp"
#include "game/replay.hpp"

namespace vs3 {

// The server-verified pages as the shell keeps them: the ranked page at the base, the seasons,
// history and profile pages stacked over it, the frozen statistics over the seasons page and a
// match detail over the history. A plain record; OnlinePagesClient fills and navigates it.
struct OnlinePages {
    // Ranked page: the four strings of the last RANKED_VIEW reply and its clickable names.
    bool rankedPageOpen = false;
    std::array<std::string, 4> rankedStrings;
    std::string rankedStatus;
    int32_t currentPage = 0;  // ranking-only mode: the page shown / asked for
    int32_t requestedPage = 0;
    bool hasNextPage = false;
    int32_t selectedLink = 0;
    double rankedRefreshAt = 0;  // ranked play: seconds since start-up of the next refresh

    // Seasons and hall of fame, with a season player's frozen statistics on top.
    bool seasonsOpen = false;
    bool statsOpen = false;
    std::string seasonView = "list";  // "list", "archive" or "honors"
    std::string seasonParam = "0";    // "0", a season id, or "titles" / "podiums"
    std::vector<int64_t> seasonCursors{0};
    accounts::SeasonsPage seasonsPage;
    accounts::SeasonStatsPage seasonStatsPage;
    int32_t selectedSeasonRow = 0;  // a list row, or a visible slot of the archive
    bool topThreeOnly = false;
    std::string statsPlayer;
    std::string statsLabel;
    std::string seasonsStatus;

    // A player's match history, with a match detail on top.
    bool historyOpen = false;
    bool matchOpen = false;
    int32_t historyPeriod = 0;  // index into historyPeriods
    std::vector<accounts::HistoryCursor> historyCursors{{0, 0}};
    int64_t historyToken = 0;  // snapshot token of the pages shown; 0 = none yet
    accounts::HistoryPage historyPage;
    std::vector<accounts::HistoryRow> matchRows;
    std::vector<std::string> matchNames;  // the names of matchRows' pilots, once they came
    bool matchNamesPending = false;       // the history worker is asking for them
    int32_t selectedMatch = 0;
    std::string matchId;
    std::string historyStatus;
    // The recording of the match shown, on its way chunk by chunk (W on the match detail),
    // and once checked, the replay waiting for the shell to play it.
    accounts::ReplayDownload replayDownload;
    std::shared_ptr<const Replay> downloadedReplay;

    // A player's profile.
    bool profileOpen = false;
    std::string profileName;  // "self" for the own profile
    std::array<std::string, 3> profileStrings;
    std::string profileStatus;
    bool pendingSelfProfile = false;  // F9: the own profile once the ranking page is shown
};

inline constexpr std::array<const char*, 4> historyPeriods{"current", "previous", "30days", "all"};

// The page that is shown and owns the keys: the first open one of seasons (or its statistics),
// history, profile and ranked page.
enum class OnlinePage { None, Seasons, SeasonStats, History, Profile, Ranked };
OnlinePage topPage(const OnlinePages& pages);

// Indices of the archive rows the seasons page shows: all, or the original top three.
std::vector<size_t> visibleArchiveRows(const OnlinePages& pages);
// Rows UP and DOWN move among on the seasons page (list or visible archive rows; none else).
size_t seasonRowCount(const OnlinePages& pages);

// What a left click on the top page stands for: a key, and for a row or name first the index
// to select (the key is then RETURN). rankingOnly tells the ranked page's page buttons apart.
struct PageClick {
    int key = 0;
    int select = -1;
};
PageClick pageClickAt(const OnlinePages& pages, bool rankingOnly, Vec2 point);

}  // namespace vs3
