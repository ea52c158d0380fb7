/*
 * Builds a plain-text report of what is kept for one account: its fields, its suspension state,
 * its ratings for each season and its finished matches. accountExportText names the pilot "human:"
 * plus the account id and queries storage with that identity and the caller's `now`. Each section
 * is a fixed-width table that prints a placeholder line when empty. All times go through utcText.
 */
#include "host/accounts/account_export.hpp"

#include <cstdio>
#include <ctime>
#include <limits>

#include "host/ranked/ratings.hpp"

namespace vs3::host {

namespace {

// Three decimals, so 25.0 becomes "25.000".
std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Pads to the width and adds one separating space, so "abc" at width 5 becomes "abc" plus three
// spaces. Longer text is kept whole and shifts the later columns.
std::string column(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text + " ";
}

// A ban with no end date prints "until lifted".
std::string banText(const std::optional<Ban>& ban) {
    if (!ban) return "no";
    return "since " + utcText(ban->began) +
           (ban->ends ? ", until " + utcText(*ban->ends) : std::string(", until lifted")) +
           " - reason: " + ban->reason;
}

std::string ratingsSection(Storage& storage, const std::string& identity) {
    std::string text = "RATINGS, SEASON BY SEASON\n";
    text += column("season", 7) + column("rating", 7) + column("mu", 8) + column("sigma", 8) +
            column("matches", 8) + column("wins", 5) + column("podiums", 8) + column("kills", 6) +
            "deaths\n";
    const std::vector<SeasonRating> seasons = storage.seasonRatings(identity);
    for (const SeasonRating& s : seasons) {
        const Rating& r = s.rating;
        // The rating column is shownRating of mu and sigma; the raw mu and sigma follow it.
        text += column(std::to_string(s.season), 7) +
                column(std::to_string(shownRating(r.mu, r.sigma)), 7) + column(fixed(r.mu), 8) +
                column(fixed(r.sigma), 8) + column(std::to_string(r.matches), 8) +
                column(std::to_string(r.wins), 5) + column(std::to_string(r.podiums), 8) +
                column(std::to_string(r.kills), 6) + std::to_string(r.deaths) + "\n";
    }
    if (seasons.empty()) text += "(no rated match yet)\n";
    return text;
}

std::string matchesSection(Storage& storage, const std::string& identity, int64_t now) {
    std::string text = "MATCHES, NEWEST FIRST\n";
    text += column("match", 8) + column("finished", 23) + column("season", 7) + column("place", 6) +
            column("rating before", 14) + "rating after\n";
    HistoryQuery query;
    query.snapshot = now;
    // Passes the export time as the snapshot and the int32 maximum as the limit on entries.
    const std::vector<HistoryEntry> matches =
        storage.history(identity, query, std::numeric_limits<int32_t>::max());
    for (const HistoryEntry& m : matches) {
        // A rating is shown only when both mu and sigma are present, otherwise "-".
        auto shown = [](const std::optional<double>& mu, const std::optional<double>& sigma) {
            return mu && sigma ? std::to_string(shownRating(*mu, *sigma)) : std::string("-");
        };
        text += column(std::to_string(m.match), 8) + column(utcText(m.finished), 23) +
                column(std::to_string(m.season), 7) + column(std::to_string(m.place), 6) +
                column(shown(m.muBefore, m.sigmaBefore), 14) + shown(m.muAfter, m.sigmaAfter) +
                "\n";
    }
    if (matches.empty()) text += "(no finished match yet)\n";
    return text;
}

}  // namespace

std::string utcText(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // gmtime_r is the POSIX reentrant form and writes into the local utc struct.
    gmtime_r(&t, &utc);
    char text[40];
    // The format always gives 23 characters, which fills the 23-wide "finished" column.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

std::string accountExportText(Storage& storage, const Account& account, int64_t now) {
    const std::string identity = "human:" + std::to_string(account.id);
    std::string text = "VAMOR SKARVENS - YOUR ACCOUNT DATA\n";
    text += "Made " + utcText(now) + " by the server you play on.\n\n";
    text += "ACCOUNT\n";
    text += "name:            " + account.name + "\n";
    text += "e-mail:          " + account.email + "\n";
    text += "e-mail verified: " + std::string(account.verified ? "yes" : "no") + "\n";
    text += "created:         " + utcText(account.created) + "\n";
    text += "pilot identity:  " + identity + " (how rankings and match lists name you)\n";
    // The suspension is looked up as of `now`, the same time printed in the header.
    text += "suspended:       " + banText(storage.banOf(account.id, now)) + "\n";
    text += "Also kept: your password as an Argon2id hash (never the password itself), e-mail\n";
    text += "codes while they are valid (as hashes), and failed logins of the last hour.\n\n";
    text += ratingsSection(storage, identity) + "\n";
    text += matchesSection(storage, identity, now);
    return text;
}

}  // namespace vs3::host
