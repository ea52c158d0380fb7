// Seasons replies: "SEASONS", view, parameter, next cursor, then three texts of TAB-separated
// rows (each text whole lines, at most 1024 bytes) read as one list of at most 10 rows.
#include <algorithm>
#include <limits>
#include <set>

#include "accounts/page_text.hpp"
#include "accounts/pages.hpp"

namespace vs3::accounts {
namespace {

// Upper bound on the row offset used by the archive and honors views.
constexpr int64_t maxCursor = 1'000'000;
constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();

// A season number is canonical, not 0 and not the int64 maximum.
bool seasonNumber(std::string_view text, int64_t& season) {
    return historyInteger(text, season) && season != 0 && season != int64Max;
}

// The rows of fields 4 to 6, read in order; false when a text is too long, does not end with
// a line feed, or there are more than 10 rows.
bool rowLines(const Fields& fields, std::vector<std::string_view>& lines) {
    for (size_t i = 4; i < 7; ++i) {
        const std::string& text = fields[i];
        if (text.size() > maxPageText) return false;
        // Each nonempty text must end with a line feed, so no row spans two fields; an empty text
        // adds no rows.
        if (!text.empty() && text.back() != '\n') return false;
        for (const std::string_view line : pageLines(text, maxPageRows)) {
            // An 11th line refuses the reply, whichever field it falls in.
            if (lines.size() == maxPageRows) return false;
            lines.push_back(line);
        }
    }
    return true;
}

bool listRow(std::string_view line, int64_t cursor, const SeasonListRow* previous,
             SeasonListRow& row) {
    const auto items = tabItems(line);
    if (items.size() != 5) return false;
    // Items are season, start, end, final flag and champion.
    if (!historyInteger(items[0], row.season) || row.season == 0) return false;
    if (!historyInteger(items[1], row.start) || !historyInteger(items[2], row.end)) return false;
    // A season lasts exactly seasonSeconds: a start of 0 needs an end of 1209600.
    if (row.end <= row.start || row.end - row.start != seasonSeconds) return false;
    if (items[3] != "0" && items[3] != "1") return false;
    row.final = items[3] == "1";
    // Only a final season may name a champion, and a final one may still leave it empty.
    if (!displayText(items[4]) || (!row.final && !items[4].empty())) return false;
    row.champion = std::string(items[4]);
    // Seasons strictly descend down the page. With a nonzero cursor, every season lies below it:
    // cursor 12 allows 11, 10 and so on.
    if (previous && row.season >= previous->season) return false;
    return cursor == 0 || row.season < cursor;
}

bool kindFlag(std::string_view text, bool& cpu) {
    if (text != "0" && text != "1") return false;
    cpu = text == "1";
    return true;
}

bool archiveRow(std::string_view line, const SeasonArchiveRow* previous, SeasonArchiveRow& row) {
    const auto items = tabItems(line);
    if (items.size() != 10) return false;
    if (!historyInteger(items[0], row.rank) || row.rank == 0) return false;
    // The flag is read first because it chooses which identity prefix the player must carry.
    if (!kindFlag(items[2], row.cpu) || !seasonIdentity(items[1], row.cpu)) return false;
    row.player = std::string(items[1]);
    if (!historyNumber(items[3], row.mu) || !historyNumber(items[4], row.sigma)) return false;
    // Sigma must be positive; wins and podiums may not exceed matches.
    if (!(row.sigma > 0)) return false;
    if (!historyInteger(items[5], row.matches) || !historyInteger(items[6], row.wins) ||
        !historyInteger(items[7], row.podiums) || !historyInteger(items[8], row.kills))
        return false;
    if (row.wins > row.matches || row.podiums > row.matches) return false;
    if (items[9].empty() || !displayText(items[9])) return false;
    row.displayName = std::string(items[9]);
    // Ranks strictly increase with gaps allowed, so 1, 2, 4 passes.
    return !previous || row.rank > previous->rank;
}

// Largest count named by the parameter first, then the other count, then identity bytes.
bool honorsBefore(const SeasonHonorRow& a, const SeasonHonorRow& b, bool byTitles) {
    // By titles, (3 titles, 5 podiums) comes before (3, 4), which comes before (2, 9). Full ties
    // fall to byte order, where "human:10" sorts before "human:9".
    const int64_t firstA = byTitles ? a.titles : a.podiums;
    const int64_t firstB = byTitles ? b.titles : b.podiums;
    if (firstA != firstB) return firstA > firstB;
    const int64_t secondA = byTitles ? a.podiums : a.titles;
    const int64_t secondB = byTitles ? b.podiums : b.titles;
    if (secondA != secondB) return secondA > secondB;
    return a.player < b.player;
}

bool honorRow(std::string_view line, bool byTitles, const SeasonHonorRow* previous,
              SeasonHonorRow& row) {
    const auto items = tabItems(line);
    if (items.size() != 6) return false;
    // Any flag other than "1" is taken as human, and the identity must then carry the human
    // prefix.
    row.cpu = items[1] == "1";
    if (!seasonIdentity(items[0], row.cpu)) return false;
    row.player = std::string(items[0]);
    if (!historyInteger(items[2], row.titles) || !historyInteger(items[3], row.podiums) ||
        !historyInteger(items[4], row.lastSeason))
        return false;
    // Titles may not exceed podiums, and a lastSeason of 0 is refused.
    if (row.titles > row.podiums || row.lastSeason == 0) return false;
    if (items[5].empty() || !displayText(items[5])) return false;
    row.displayName = std::string(items[5]);
    // Each row must come strictly after the previous one in honors order, so two rows with equal
    // counts and players are refused.
    return !previous || honorsBefore(*previous, row, byTitles);
}

template <typename Row, typename Read>
bool readRows(const std::vector<std::string_view>& lines, std::vector<Row>& rows, Read read) {
    for (const std::string_view line : lines) {
        Row row;
        // Each reader receives the row before it, or null for the first, to check order; the first
        // refused line stops reading.
        if (!read(line, rows.empty() ? nullptr : &rows.back(), row)) return false;
        rows.push_back(std::move(row));
    }
    return true;
}

template <typename Row>
bool playersUnique(const std::vector<Row>& rows) {
    // The views point into the rows' strings, which stay unchanged while the set lives.
    std::set<std::string_view> seen;
    for (const Row& row : rows)
        if (!seen.insert(row.player).second) return false;
    return true;
}

// A negative cursor is never valid. The list view takes parameter "0" and a season cursor with no
// upper bound. Archive takes a season number and honors takes "titles" or "podiums", both with
// offset cursors up to maxCursor.
bool requestValid(const std::string& view, const std::string& parameter, int64_t cursor) {
    if (cursor < 0) return false;
    if (view == "list") return parameter == "0";
    int64_t season = 0;
    if (view == "archive") return seasonNumber(parameter, season) && cursor <= maxCursor;
    if (view == "honors")
        return (parameter == "titles" || parameter == "podiums") && cursor <= maxCursor;
    return false;
}

bool pagingValid(const std::string& view, int64_t cursor, size_t rowCount, int64_t next,
                 const SeasonsPage& page) {
    // A next cursor of 0 ends paging and needs no further check.
    if (next == 0) return true;
    // Any other next cursor needs a full page of 10 rows.
    if (rowCount != maxPageRows) return false;
    // The list pages by season: the next request asks for seasons below the last one shown.
    if (view == "list") return next == page.listRows.back().season;
    // The other views page by offset: cursor 20 must give next 30, and the step may not pass
    // maxCursor.
    return cursor <= maxCursor - 10 && next == cursor + 10;
}

}  // namespace

bool parseSeasons(const Fields& fields, const std::string& view, const std::string& parameter,
                  int64_t cursor, SeasonsPage& page) {
    if (fields.size() != 7 || fields[0] != "SEASONS") return false;
    // The reply must echo the requested view and parameter, and the request itself must be well
    // formed.
    if (fields[1] != view || fields[2] != parameter) return false;
    if (!requestValid(view, parameter, cursor)) return false;
    SeasonsPage parsed;
    if (!historyInteger(fields[3], parsed.nextCursor)) return false;
    std::vector<std::string_view> lines;
    if (!rowLines(fields, lines)) return false;
    bool read = false;
    if (view == "list") {
        // The lambdas adapt readers that take extra arguments to the three-argument call readRows
        // makes.
        read = readRows(lines, parsed.listRows, [cursor](auto line, auto previous, auto& row) {
            return listRow(line, cursor, previous, row);
        });
    } else if (view == "archive") {
        // Archive and honors pages also refuse a player listed twice.
        read = readRows(lines, parsed.archiveRows, archiveRow) && playersUnique(parsed.archiveRows);
    } else {
        const bool byTitles = parameter == "titles";
        read = readRows(lines, parsed.honorRows,
                        [byTitles](auto line, auto previous, auto& row) {
                            return honorRow(line, byTitles, previous, row);
                        }) &&
               playersUnique(parsed.honorRows);
    }
    if (!read || !pagingValid(view, cursor, lines.size(), parsed.nextCursor, parsed)) return false;
    page = std::move(parsed);
    return true;
}

}  // namespace vs3::accounts
