// History pages and match details. A history row: match id, finish time, season, match id again
// as the sequence, place, then mean and spread before, mean and spread after, and the change of
// the shown rating.
#include <algorithm>
#include <limits>

#include "accounts/pages.hpp"
#include "host/pages/page_replies.hpp"
#include "host/pages/page_values.hpp"
#include "host/ranked/seasons.hpp"
#include "host/storage/storage.hpp"

namespace vs3::host {
namespace {

const std::string invalidRequest = "INVALID_REQUEST";
constexpr int64_t pageRows = 10;
constexpr int64_t thirtyDays = 30 * 86'400;
constexpr int64_t largest = std::numeric_limits<int64_t>::max();

// A mean and spread as the reader takes them, or two "UNAVAILABLE"s; the shown rating comes from
// the reader itself so that both sides floor alike.
std::string ratingPair(const std::optional<double>& mu, const std::optional<double>& sigma,
                       std::optional<double>& shown) {
    const std::string none(accounts::unavailable);
    shown.reset();
    if (!mu || !sigma) return none + " " + none;
    const std::string muText = number(*mu), sigmaText = number(*sigma);
    accounts::HistoryRow row;
    if (!accounts::historyRatings({muText, sigmaText, none, none, none}, 0, row) ||
        !row.ratingBefore)
        return none + " " + none;
    shown = row.ratingBefore;
    return muText + " " + sigmaText;
}

std::string ratingItems(const HistoryEntry& e) {
    std::optional<double> before, after;
    std::string items = ratingPair(e.muBefore, e.sigmaBefore, before) + " " +
                        ratingPair(e.muAfter, e.sigmaAfter, after) + " ";
    return items +
           (before && after ? number(*after - *before) : std::string(accounts::unavailable));
}

std::string resolve(const PageContext& c, const std::string& name) {
    if (name == "self") return c.viewer;
    return accounts::profileIdentity(name) ? name : std::string();
}

// The season filter and the oldest finish time of a period, seen from the snapshot.
bool periodQuery(const PageContext& c, const std::string& period, HistoryQuery& q) {
    const int64_t current = seasonAt(c.seasonStart, q.snapshot);
    if (period == "current") {
        q.season = current;
    } else if (period == "previous") {
        q.season = current > 1 ? current - 1 : -1;  // none before the first
    } else if (period == "30days") {
        q.since = q.snapshot - thirtyDays;
    } else if (period != "all") {
        return false;
    }
    return true;
}

// Rows without repeats: older databases may seat one pilot twice in a match, and a page must
// still list that match once (rows of one match come together, by their order).
std::vector<HistoryEntry> withoutRepeats(const std::vector<HistoryEntry>& rows, bool byMatch) {
    std::vector<HistoryEntry> out;
    for (const HistoryEntry& e : rows) {
        const bool repeat = std::any_of(out.begin(), out.end(), [&](const HistoryEntry& kept) {
            return byMatch ? kept.match == e.match : kept.identity == e.identity;
        });
        if (!repeat) out.push_back(e);
    }
    return out;
}

}  // namespace

std::vector<std::string> historyReply(const PageContext& c, const std::vector<std::string>& args) {
    if (args.size() != 5) return {invalidRequest};
    const std::string identity = resolve(c, args[0]);
    HistoryQuery q;
    if (identity.empty() || !integerArg(args[2], largest, q.snapshot) ||
        !integerArg(args[3], largest, q.cursorTime) || !integerArg(args[4], largest, q.cursorMatch))
        return {invalidRequest};
    if ((q.cursorTime == 0) != (q.cursorMatch == 0)) return {invalidRequest};
    if (q.snapshot == 0) q.snapshot = c.now;
    if (q.snapshot <= 0 || q.cursorTime > q.snapshot || !periodQuery(c, args[1], q))
        return {invalidRequest};
    std::vector<HistoryEntry> rows;
    if (q.season >= 0)
        rows = withoutRepeats(
            c.storage.history(identity, q, (pageRows + 1) * accounts::maxMatchParticipants), true);
    if (static_cast<int64_t>(rows.size()) > pageRows + 1) rows.resize(pageRows + 1);
    const bool more = static_cast<int64_t>(rows.size()) > pageRows;
    if (more) rows.resize(pageRows);
    std::vector<std::string> lines;
    for (const HistoryEntry& e : rows)
        lines.push_back(std::to_string(e.match) + " " + std::to_string(e.finished) + " " +
                        std::to_string(e.season) + " " + std::to_string(e.match) + " " +
                        std::to_string(e.place) + " " + ratingItems(e) + "\n");
    std::vector<std::string> texts;
    if (!packLines(lines, 3, texts)) return {"SERVICE_UNAVAILABLE"};
    return {"HISTORY",
            identity,
            std::to_string(q.snapshot),
            more ? std::to_string(rows.back().finished) : "0",
            more ? std::to_string(rows.back().match) : "0",
            texts[0],
            texts[1],
            texts[2]};
}

std::vector<std::string> historyMatchReply(const PageContext& c,
                                           const std::vector<std::string>& args) {
    if (args.size() != 2) return {invalidRequest};
    const std::string identity = resolve(c, args[0]);
    int64_t match = 0;
    if (identity.empty() || !integerArg(args[1], largest, match) || match == 0)
        return {invalidRequest};
    std::vector<HistoryEntry> players = withoutRepeats(c.storage.matchParticipants(match), false);
    bool tookPart = false;
    for (const HistoryEntry& e : players)
        tookPart = tookPart || e.identity == identity;
    if (!tookPart) return {"UNKNOWN_MATCH"};
    if (players.size() > accounts::maxMatchParticipants)
        players.resize(accounts::maxMatchParticipants);
    std::vector<std::string> lines;
    for (const HistoryEntry& e : players)
        lines.push_back(e.identity + " " + std::to_string(e.place) + " " + ratingItems(e) + "\n");
    std::vector<std::string> texts;
    if (!packLines(lines, 2, texts)) return {"SERVICE_UNAVAILABLE"};
    return {"HISTORY_MATCH",
            args[0] == "self" ? identity : args[0],
            args[1],
            texts[0],
            texts[1],
            "SEASON " + std::to_string(players.front().season) + " UTC " +
                std::to_string(players.front().finished)};
}

}  // namespace vs3::host
