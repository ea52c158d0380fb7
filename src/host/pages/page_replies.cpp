/*
 * Answers "SEASONS" page requests: seasonsReply checks the three arguments and sends each view to
 * its own builder, which are the season list, a frozen season's board, the honors table and one
 * pilot's frozen statistics. Every builder first calls currentSeason, so a season that has just
 * ended is frozen before storage is read. Rows are tab-separated lines ending in a newline, and
 * rowsReply packs them into three texts with packLines after a four-field head. Paged views ask
 * storage for one row more than a page, and that extra row only decides whether a next cursor is
 * offered.
 */
#include "host/pages/page_replies.hpp"

#include <cmath>
#include <limits>

#include "accounts/pages.hpp"
#include "game/game.hpp"
#include "host/pages/page_values.hpp"
#include "host/ranked/seasons.hpp"
#include "host/storage/storage.hpp"

namespace vs3::host {
namespace {

const std::string invalidRequest = "INVALID_REQUEST";
// Rows per page; the archive and honors queries ask for 11 so that a twelfth page row is never
// needed to know if more follow.
constexpr int64_t pageRows = 10;
// Upper bound for archive and honors offsets: seasonsReply rejects larger cursors, and nextOffset
// stops offering a page whose offset would pass it.
constexpr int64_t maxCursor = 1'000'000;

}  // namespace

// Season 1 has no predecessor, so it never triggers a freeze. From season 2 on, only season
// current - 1 is checked, and freezeSeasons gets the current season with the start and length to
// work from.
int64_t currentSeason(const PageContext& c) {
    const int64_t current = seasonAt(c.seasonStart, c.now);
    // A season that ended since the last match or upkeep freezes before anyone sees it; the
    // read comes first so that a page costs no write when nothing is due.
    if (current > 1 && !c.storage.seasonFrozen(current - 1))
        c.storage.freezeSeasons(current, c.seasonStart, seasonLength);
    return current;
}

namespace {

// Takes head by value so the packed texts can be appended and the vector returned. When the lines
// overflow `texts` texts, the whole reply becomes SERVICE_UNAVAILABLE and no partial page is sent.
std::vector<std::string> rowsReply(std::vector<std::string> head,
                                   const std::vector<std::string>& lines, size_t texts) {
    std::vector<std::string> packed;
    if (!packLines(lines, texts, packed)) return {"SERVICE_UNAVAILABLE"};
    head.insert(head.end(), packed.begin(), packed.end());
    return head;
}

// Lists seasons newest first. Cursor 0 starts at the current season; any other cursor is the
// bottom of the previous page, so the page starts one below it. With current 25: cursor 0 gives
// 25..16 and next "16", then 15..6 and next "6", then 5..1 and next "0". Cursor 1 gives top 0 and
// bottom 1, so no rows.
std::vector<std::string> seasonList(const PageContext& c, int64_t cursor) {
    const int64_t current = currentSeason(c);
    const int64_t top = cursor == 0 ? current : std::min(current, cursor - 1);
    const int64_t bottom = std::max<int64_t>(1, top - pageRows + 1);
    // One storage read covers the whole page; each season is then matched against it by linear
    // search, which is at most 10 by 10 comparisons.
    std::vector<std::pair<int64_t, std::string>> frozen = c.storage.frozenSeasons(bottom, top);
    std::vector<std::string> lines;
    for (int64_t season = top; season >= bottom; --season) {
        std::string champion;
        bool final = false;
        for (const auto& [id, name] : frozen)
            if (id == season) {
                final = true;
                // An empty stored name means no champion and stays blank; displayName would have
                // turned it into "?".
                champion = name.empty() ? "" : displayName(name, "?");
            }
        // Each row holds season, start, end (start + seasonLength), a 1/0 frozen flag and the
        // champion.
        const int64_t start = seasonStart(c.seasonStart, season);
        lines.push_back(std::to_string(season) + "\t" + std::to_string(start) + "\t" +
                        std::to_string(start + seasonLength) + "\t" + (final ? "1" : "0") + "\t" +
                        champion + "\n");
    }
    // A next page exists only after a full page that did not reach season 1, and its cursor is
    // this page's bottom because the next top is cursor - 1.
    const bool more = static_cast<int64_t>(lines.size()) == pageRows && bottom > 1;
    return rowsReply({"SEASONS", "list", "0", more ? std::to_string(bottom) : "0"}, lines, 3);
}

// found counts rows fetched with limit pageRows + 1, so 11 means another page. The maxCursor test
// keeps the offered offset within range: cursor 999,990 still offers 1,000,000, while 999,991
// offers "0".
std::string nextOffset(size_t found, int64_t cursor) {
    const bool more = static_cast<int64_t>(found) > pageRows && cursor <= maxCursor - pageRows;
    return more ? std::to_string(cursor + pageRows) : "0";
}

// Runs currentSeason only for its freezing, so a season that just ended can be read at once. Each
// row carries the stored rank, identity, CPU flag, mu, sigma, match counters and a sanitized name.
std::vector<std::string> seasonArchive(const PageContext& c, const std::string& parameter,
                                       int64_t season, int64_t cursor) {
    currentSeason(c);
    if (!c.storage.seasonFrozen(season)) return {"SEASON_NOT_FINAL"};
    const std::vector<BoardRow> rows = c.storage.frozenBoard(season, cursor, pageRows + 1);
    std::vector<std::string> lines;
    for (size_t i = 0; i < rows.size() && static_cast<int64_t>(i) < pageRows; ++i) {
        const Rating& r = rows[i].rating;
        lines.push_back(std::to_string(rows[i].rank) + "\t" + r.identity + "\t" +
                        (r.cpu ? "1" : "0") + "\t" + number(r.mu) + "\t" + number(r.sigma) + "\t" +
                        std::to_string(r.matches) + "\t" + std::to_string(r.wins) + "\t" +
                        std::to_string(r.podiums) + "\t" + std::to_string(r.kills) + "\t" +
                        displayName(r.name, r.identity) + "\n");
    }
    return rowsReply({"SEASONS", "archive", parameter, nextOffset(rows.size(), cursor)}, lines, 3);
}

// The parameter has already been checked to be "titles" or "podiums"; "titles" passes true to
// storage and "podiums" passes false, and the parameter is echoed in the head.
std::vector<std::string> seasonHonors(const PageContext& c, const std::string& parameter,
                                      int64_t cursor) {
    currentSeason(c);
    const std::vector<HonorRecord> rows =
        c.storage.honors(parameter == "titles", cursor, pageRows + 1);
    std::vector<std::string> lines;
    for (size_t i = 0; i < rows.size() && static_cast<int64_t>(i) < pageRows; ++i) {
        const HonorRecord& h = rows[i];
        lines.push_back(h.identity + "\t" + (h.cpu ? "1" : "0") + "\t" + std::to_string(h.titles) +
                        "\t" + std::to_string(h.podiums) + "\t" + std::to_string(h.lastSeason) +
                        "\t" + displayName(h.name, h.identity) + "\n");
    }
    return rowsReply({"SEASONS", "honors", parameter, nextOffset(rows.size(), cursor)}, lines, 3);
}

// Without stats the result is the single unavailable marker. Otherwise there are nine
// tab-separated fields: matches, wins, current and best streak, win %, average place, kills,
// deaths and K/D. With zero matches the last five fields are all the marker, so nothing divides by
// zero. For example, 4 matches, 1 win, placeSum 10 and 6 kills with 0 deaths give win % 25,
// average place 2.5 and a K/D of the marker.
std::string periodText(const std::optional<FrozenStats>& stats) {
    const std::string none(accounts::unavailable);
    if (!stats) return none;
    const FrozenStats& s = *stats;
    std::string text = std::to_string(s.matches) + "\t" + std::to_string(s.wins) + "\t" +
                       std::to_string(s.currentStreak) + "\t" + std::to_string(s.bestStreak) + "\t";
    if (s.matches == 0) return text + none + "\t" + none + "\t" + none + "\t" + none + "\t" + none;
    const double matches = static_cast<double>(s.matches);
    text += number(100.0 * static_cast<double>(s.wins) / matches) + "\t" +
            number(static_cast<double>(s.placeSum) / matches) + "\t" + std::to_string(s.kills) +
            "\t" + std::to_string(s.deaths) + "\t";
    return text + (s.deaths >= 1
                       ? number(static_cast<double>(s.kills) / static_cast<double>(s.deaths))
                       : none);
}

// The reply echoes the season text exactly as sent and carries two periodText results, from
// frozenStats with false and then with true.
std::vector<std::string> seasonStats(const PageContext& c, const std::string& seasonText,
                                     const std::string& player) {
    int64_t season = 0;
    // The season must be a canonical positive number below the int64 maximum; 0 is rejected.
    if (!integerArg(seasonText, std::numeric_limits<int64_t>::max() - 1, season) || season == 0)
        return {invalidRequest};
    // The player is accepted when either form of accounts::seasonIdentity accepts it.
    if (!accounts::seasonIdentity(player, false) && !accounts::seasonIdentity(player, true))
        return {invalidRequest};
    currentSeason(c);
    if (!c.storage.seasonFrozen(season)) return {"SEASON_NOT_FINAL"};
    return {"SEASON_STATS", seasonText, player,
            periodText(c.storage.frozenStats(season, player, false)),
            periodText(c.storage.frozenStats(season, player, true))};
}

}  // namespace

// Packs lines first-fit going forward only: the text index never moves back, so line order
// survives, and texts left over stay empty. With a 1024-byte limit and lines of 600, 500 and 300
// bytes, the 500 would make 1100 and goes to text 1, and the 300 joins it at 800. A single
// oversized line, or running out of texts, fails, and in that case texts is left untouched.
bool packLines(const std::vector<std::string>& lines, size_t count,
               std::vector<std::string>& texts) {
    std::vector<std::string> out(count);
    size_t field = 0;
    for (const std::string& line : lines) {
        if (line.size() > accounts::maxPageText) return false;
        while (field < count && out[field].size() + line.size() > accounts::maxPageText)
            ++field;
        if (field == count) return false;
        out[field] += line;
    }
    texts = std::move(out);
    return true;
}

// Arguments are view, parameter and a third field, which is the player for "stats" and a cursor
// for every other view. This is why "stats" is dispatched before the cursor is parsed.
std::vector<std::string> seasonsReply(const PageContext& c, const std::vector<std::string>& args) {
    if (args.size() != 3) return {invalidRequest};
    const std::string& view = args[0];
    const std::string& parameter = args[1];
    if (view == "stats") return seasonStats(c, parameter, args[2]);
    int64_t cursor = 0;
    if (!integerArg(args[2], std::numeric_limits<int64_t>::max(), cursor)) return {invalidRequest};
    // The list's cursor is a season number, so it is checked before and is not subject to the
    // maxCursor cap.
    if (view == "list" && parameter == "0") return seasonList(c, cursor);
    if (cursor > maxCursor) return {invalidRequest};
    int64_t season = 0;
    // An archive parameter must be a canonical nonzero season; it is passed on as text too, so the
    // head echoes it unchanged.
    if (view == "archive" &&
        integerArg(parameter, std::numeric_limits<int64_t>::max() - 1, season) && season != 0)
        return seasonArchive(c, parameter, season, cursor);
    if (view == "honors" && (parameter == "titles" || parameter == "podiums"))
        return seasonHonors(c, parameter, cursor);
    return {invalidRequest};
}

}  // namespace vs3::host
