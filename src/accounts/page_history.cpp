// History replies: "HISTORY", player, snapshot token, next cursor (two numbers), then three
// texts joined into at most 10 lines of ten items: match id, time, season, sequence, place and
// five rating items. Match details: "HISTORY_MATCH", player, match id, then two texts joined
// into at most 8 lines of seven items: identity, place and five rating items.
#include <cmath>

#include "accounts/page_text.hpp"
#include "accounts/pages.hpp"

namespace vs3::accounts {
namespace {

// The shown rating of a mean and spread pair: floor(100 (mean - 3 spread)).
bool ratingPair(std::string_view meanText, std::string_view spreadText,
                std::optional<double>& rating) {
    // Both items are numbers or both are "UNAVAILABLE"; a mean without its spread, or a spread
    // without its mean, refuses the whole row.
    std::optional<double> mean, spread;
    if (!optionalHistoryNumber(meanText, mean) || !optionalHistoryNumber(spreadText, spread))
        return false;
    if (mean.has_value() != spread.has_value()) return false;
    if (!mean) {
        rating.reset();
        return true;
    }
    // Spread must be strictly positive, so zero or a negative value refuses the pair; rating is
    // written only after this check passes.
    if (!(*spread > 0)) return false;
    rating = shownRating(*mean, *spread);
    return true;
}

// Places run 1 to 8, so "0" or "9" is refused.
bool placeItem(std::string_view text, int32_t& place) {
    int64_t value = 0;
    if (!historyInteger(text, value) || value < 1 || value > 8) return false;
    place = static_cast<int32_t>(value);
    return true;
}

// "self" accepts any human identity in the reply. Any other requested name must equal the reply's
// player exactly, so a CPU profile never answers "self".
bool historyName(const std::string& player, const std::string& name) {
    if (!profileIdentity(player)) return false;
    if (name == "self") return player.starts_with("human:");
    return player == name;
}

// Items are match id, time, season, sequence, place, then five rating items. The match time may
// not exceed the snapshot token: with token 1000, a row at time 1001 is refused.
bool historyRow(std::string_view line, int64_t token, HistoryRow& row) {
    const auto items = spaceItems(line);
    if (items.size() != 10) return false;
    if (items[0].empty() || items[0].size() > maxMatchId) return false;
    row.id = std::string(items[0]);
    if (!historyInteger(items[1], row.time) || !historyInteger(items[2], row.season) ||
        !historyInteger(items[3], row.sequence))
        return false;
    if (row.sequence == 0 || token < row.time) return false;
    return placeItem(items[4], row.place) && historyRatings(items, 5, row);
}

// Pairs compare by time first, then by sequence; rows and the next cursor are ordered by this.
HistoryCursor cursorOf(const HistoryRow& row) {
    return {row.time, row.sequence};
}

}  // namespace

bool historyRatings(const std::vector<std::string_view>& items, size_t first, HistoryRow& row) {
    // The second test is written as a difference so the unsigned arithmetic cannot wrap when first
    // lies past the end.
    if (first > items.size() || items.size() - first < 5) return false;
    std::optional<double> before, after;
    if (!ratingPair(items[first], items[first + 1], before) ||
        !ratingPair(items[first + 2], items[first + 3], after))
        return false;
    std::optional<double> change;
    // The change item is read only when both ratings are known, and it must equal their difference
    // exactly: before 2500 and after 2512 require a change of 12. With either side unavailable,
    // the fifth item is not read and the change stays empty.
    if (before && after) {
        double value = 0;
        if (!historyNumber(items[first + 4], value) || value != *after - *before) return false;
        change = value;
    }
    row.ratingBefore = before;
    row.ratingAfter = after;
    row.ratingChange = change;
    return true;
}

bool parseHistory(const Fields& fields, const std::string& name, HistoryPage& page) {
    if (fields.size() != 8 || fields[0] != "HISTORY") return false;
    if (!historyName(fields[1], name)) return false;
    HistoryPage parsed;
    parsed.player = fields[1];
    // A token of 0 is refused; the token bounds every row time and the next cursor's time.
    if (!historyInteger(fields[2], parsed.token) || parsed.token == 0) return false;
    if (!historyInteger(fields[3], parsed.nextCursor.first) ||
        !historyInteger(fields[4], parsed.nextCursor.second))
        return false;
    // (0, 0) means there is no further page; any other cursor needs both parts nonzero.
    const bool noNext = parsed.nextCursor == HistoryCursor{0, 0};
    if (!noNext && (parsed.nextCursor.first == 0 || parsed.nextCursor.second == 0)) return false;
    if (parsed.token < parsed.nextCursor.first) return false;
    // The three texts are joined without a separator, so one line may run across field boundaries.
    const std::string text = fields[5] + fields[6] + fields[7];
    const auto lines = pageLines(text, maxPageRows);
    // pageLines stops after 11 lines, so an 11th line means too many rows.
    if (lines.size() > maxPageRows) return false;
    for (const std::string_view line : lines) {
        HistoryRow row;
        if (!historyRow(line, parsed.token, row)) return false;
        // Rows must strictly descend by (time, sequence): (500, 3) then (500, 2) passes, while a
        // repeat of (500, 3) is refused.
        if (!parsed.rows.empty() && !(cursorOf(row) < cursorOf(parsed.rows.back()))) return false;
        parsed.rows.push_back(std::move(row));
    }
    // A next cursor must equal the cursor of the last row shown, so the following request resumes
    // right after it.
    if (!noNext && (parsed.rows.empty() || cursorOf(parsed.rows.back()) != parsed.nextCursor))
        return false;
    page = std::move(parsed);
    return true;
}

bool parseHistoryMatch(const Fields& fields, const std::string& pageName,
                       const std::string& matchId, std::vector<HistoryRow>& rows) {
    if (fields.size() != 6 || fields[0] != "HISTORY_MATCH") return false;
    // "self" is not accepted here: the page name must itself be an identity and is echoed in field
    // 1, with the match id echoed in field 2.
    if (!profileIdentity(pageName) || fields[1] != pageName || fields[2] != matchId) return false;
    const std::string text = fields[3] + fields[4];
    const auto lines = pageLines(text, maxMatchParticipants);
    if (lines.size() > maxMatchParticipants) return false;
    std::vector<HistoryRow> parsed;
    for (const std::string_view line : lines) {
        const auto items = spaceItems(line);
        // Each participant line has seven items; time, season and sequence stay 0 in these rows.
        if (items.size() != 7 || !profileIdentity(items[0])) return false;
        HistoryRow row;
        row.id = std::string(items[0]);
        if (!placeItem(items[1], row.place) || !historyRatings(items, 2, row)) return false;
        parsed.push_back(std::move(row));
    }
    rows = std::move(parsed);
    return true;
}

}  // namespace vs3::accounts
