#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The server-verified pages: records for the seasons, statistics, history and profile pages, and
// the strict readers that turn account replies into them. A reader that returns false has left
// its output exactly as it was.
namespace vs3::accounts {

// One period of a season player's frozen statistics.
struct SeasonStatsPeriod {
    int64_t matches = 0;
    int64_t wins = 0;
    int64_t currentStreak = 0;
    int64_t bestStreak = 0;
    std::optional<double> winPercent;
    std::optional<double> averagePlace;
    std::optional<int64_t> kills;
    std::optional<int64_t> deaths;
    std::optional<double> killDeathRatio;
};

struct SeasonStatsPage {
    int64_t season = 0;
    std::string player;
    std::optional<SeasonStatsPeriod> seasonPeriod;
    std::optional<SeasonStatsPeriod> allTime;
};

// A season of the list view; start and end are UTC seconds.
struct SeasonListRow {
    int64_t season = 0;
    int64_t start = 0;
    int64_t end = 0;
    bool final = false;
    std::string champion;  // empty when the season has none
};

// A row of a season's frozen board. Podiums and kills travel with the board but the page does
// not show them.
struct SeasonArchiveRow {
    int64_t rank = 0;
    int64_t matches = 0;
    int64_t wins = 0;
    int64_t podiums = 0;
    int64_t kills = 0;
    std::string player;
    std::string displayName;
    bool cpu = false;
    double mu = 0;
    double sigma = 0;
};

struct SeasonHonorRow {
    std::string player;
    std::string displayName;
    bool cpu = false;
    int64_t titles = 0;
    int64_t podiums = 0;
    int64_t lastSeason = 0;
};

// Only the row list of the requested view is filled. A next cursor of 0 marks the last page.
struct SeasonsPage {
    int64_t nextCursor = 0;
    std::vector<SeasonListRow> listRows;
    std::vector<SeasonArchiveRow> archiveRows;
    std::vector<SeasonHonorRow> honorRows;
};

// A match of a history page (id is the match identifier), or a participant of a match detail
// (id is the participant's identity, time, season and sequence stay 0).
struct HistoryRow {
    std::string id;
    int64_t time = 0;
    int64_t season = 0;
    int64_t sequence = 0;
    int32_t place = 0;
    std::optional<double> ratingBefore;
    std::optional<double> ratingAfter;
    std::optional<double> ratingChange;
};

using HistoryCursor = std::pair<int64_t, int64_t>;  // (time, sequence); (0, 0) = none

struct HistoryPage {
    std::string player;
    int64_t token = 0;  // snapshot token of the listing
    HistoryCursor nextCursor{0, 0};
    std::vector<HistoryRow> rows;
};

// A clickable name on the ranked page, in logical units.
struct ProfileLink {
    std::string name;  // a player identity, or "self"
    std::string label;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

inline constexpr std::string_view unavailable = "UNAVAILABLE";
inline constexpr int64_t seasonSeconds = 1'209'600;  // two weeks
inline constexpr size_t maxPageRows = 10;
inline constexpr size_t maxMatchParticipants = 8;
inline constexpr size_t maxPageText = 1024;
inline constexpr size_t maxMatchId = 128;

using Fields = std::vector<std::string>;

// Digits only, no sign, no leading zero unless the whole text is "0", fits int64.
bool historyInteger(std::string_view text, int64_t& out);
// A finite double of the classic locale, the whole text consumed, |value| <= 1e12.
bool historyNumber(std::string_view text, double& out);
// A history number, or nothing for "UNAVAILABLE".
bool optionalHistoryNumber(std::string_view text, std::optional<double>& out);
// "human:N" (cpu false) or "cpu-profile:N" (cpu true), N a canonical integer above 0.
bool seasonIdentity(std::string_view text, bool cpu);
// "human:N" or "cpu-profile:N" with N of 1 to 19 digits above 0, below 8 for a CPU profile.
bool profileIdentity(std::string_view text);

// A pilot's name with " [CPU]" for a CPU pilot, unless the name says so already (the CPU
// profiles are called "ShadowFang cpu" and the like).
std::string pilotLabel(const std::string& name, bool cpu);

// A UTC time in seconds as players read it: "2026-12-14" and "2026-12-14 18:39".
std::string utcDate(int64_t seconds);
std::string utcMinute(int64_t seconds);

// The shown rating of a mean and spread, as the history readers take it: floor(100 (mu - 3
// sigma)), in extended precision.
double shownRating(double mu, double sigma);
// The rating players read: 1500 + 20 (mu - 3 sigma), from a shown rating or a mean and spread.
// A new pilot reads 1500.
int64_t displayRating(double shown);
int64_t displayRating(double mu, double sigma);

bool parseSeasons(const Fields& fields, const std::string& view, const std::string& parameter,
                  int64_t cursor, SeasonsPage& page);
bool parseSeasonStats(const Fields& fields, const std::string& season, const std::string& player,
                      SeasonStatsPage& page);
bool parseSeasonStatsPeriod(std::string_view text, std::optional<SeasonStatsPeriod>& out);

bool parseHistory(const Fields& fields, const std::string& name, HistoryPage& page);
bool parseHistoryMatch(const Fields& fields, const std::string& pageName,
                       const std::string& matchId, std::vector<HistoryRow>& rows);
// Five rating items from `first` on: mean and spread before, mean and spread after, change.
// Writes only the three ratings of row.
bool historyRatings(const std::vector<std::string_view>& items, size_t first, HistoryRow& row);

// Whether a profile reply answers a request for name ("self" for one's own); the display
// strings are then fields 2, 3 and 4.
bool profileResponseMatches(const Fields& fields, const std::string& name);
// The own-profile button, then the clickable names of the players list (block 1) and of the
// last match's participants (block 3).
std::vector<ProfileLink> profileLinks(const std::array<std::string, 4>& blocks);

}  // namespace vs3::accounts
