// Profiles: three texts of up to four lines, "IDENTITY / RANKING", "CURRENT SEASON" and
// "ALL TIME" on the game's profile page.
#include <cstdio>

#include "accounts/pages.hpp"
#include "game/game.hpp"
#include "host/page_replies.hpp"
#include "host/page_values.hpp"
#include "host/ratings.hpp"
#include "host/seasons.hpp"
#include "host/storage.hpp"

namespace vs3::host {
namespace {

// Two decimals via snprintf, e.g. 2.0 / 3.0 gives "0.67".
std::string fixed2(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Percentage with two decimals, e.g. 1 win in 4 matches gives "25.00"; with no matches the
// unavailable marker is shown.
std::string share(int64_t part, int64_t whole) {
    return whole > 0 ? fixed2(100.0 * static_cast<double>(part) / static_cast<double>(whole))
                     : std::string(accounts::unavailable);
}

// Kills per death with two decimals; zero deaths yields the unavailable marker.
std::string ratio(int64_t kills, int64_t deaths) {
    return deaths > 0 ? fixed2(static_cast<double>(kills) / static_cast<double>(deaths))
                      : std::string(accounts::unavailable);
}

// The pilot's name, or nothing when there is no such pilot.
std::optional<std::string> pilotName(Storage& storage, const std::string& identity) {
    // Only the text after the first colon is parsed, and only the "cpu-profile:" prefix is tested
    // here, so other prefixes go to the account lookup. profileReply runs profileIdentity before
    // calling this.
    const size_t colon = identity.find(':');
    int64_t number = 0;
    if (!integerArg(identity.substr(colon + 1), 1'000'000'000'000'000'000, number)) return {};
    if (identity.starts_with("cpu-profile:")) return cpuName(static_cast<int>(number));
    std::optional<Account> account = storage.accountById(number);
    if (!account) return {};
    return account->name;
}

// The first two lines are the sanitized name tagged [CPU] or [HUMAN], then the raw identity. Rank
// and shown rating follow, or "NOT RANKED YET", then honors.
std::string identityText(Storage& storage, int64_t season, const std::string& identity,
                         const std::string& name) {
    const bool cpu = identity.starts_with("cpu-profile:");
    std::string text =
        displayName(name, identity) + (cpu ? " [CPU]" : " [HUMAN]") + "\n" + identity + "\n";
    std::optional<Rating> rating = storage.rating(season, identity);
    if (rating)
        text += "SEASON " + std::to_string(season) + " RANK #" +
                std::to_string(storage.boardRank(season, identity)) + " OF " +
                std::to_string(storage.boardSize(season)) + " - RATING " +
                std::to_string(shownRating(rating->mu, rating->sigma)) + "\n";
    else
        text += "SEASON " + std::to_string(season) + " - NOT RANKED YET\n";
    std::optional<HonorRecord> honors = storage.honorsOf(identity);
    if (honors)
        text += "TITLES " + std::to_string(honors->titles) + " - PODIUMS " +
                std::to_string(honors->podiums) + " - LAST PODIUM SEASON " +
                std::to_string(honors->lastSeason) + "\n";
    else
        text += "NO FROZEN PODIUM YET\n";
    return text;
}

// Besides the counters, win % and K/D, this shows mu and sigma with two decimals. Recent places
// come from a call given only the identity and a limit of 10.
std::string seasonText(Storage& storage, int64_t season, const std::string& identity) {
    std::optional<Rating> r = storage.rating(season, identity);
    if (!r) return "NO RANKED MATCH IN SEASON " + std::to_string(season) + "\n";
    std::string places = "RECENT PLACES";
    for (uint32_t place : storage.recentPlaces(identity, 10))
        places += " " + std::to_string(place);
    return "MATCHES " + std::to_string(r->matches) + " - WINS " + std::to_string(r->wins) +
           " - WIN % " + share(r->wins, r->matches) + " - PODIUMS " + std::to_string(r->podiums) +
           "\n" + "KILLS " + std::to_string(r->kills) + " - DEATHS " + std::to_string(r->deaths) +
           " - K/D " + ratio(r->kills, r->deaths) + "\n" + "MU " + fixed2(r->mu) + " - SIGMA " +
           fixed2(r->sigma) + "\n" + places + "\n";
}

// careerTotals also reports how many seasons were played; no totals gives a single line.
std::string allTimeText(Storage& storage, const std::string& identity) {
    int64_t seasons = 0;
    std::optional<Rating> r = storage.careerTotals(identity, seasons);
    if (!r) return "NO RANKED MATCH YET\n";
    return "SEASONS PLAYED " + std::to_string(seasons) + " - MATCHES " +
           std::to_string(r->matches) + "\n" + "WINS " + std::to_string(r->wins) + " - WIN % " +
           share(r->wins, r->matches) + " - PODIUM FINISHES " + std::to_string(r->podiums) + "\n" +
           "KILLS " + std::to_string(r->kills) + " - DEATHS " + std::to_string(r->deaths) +
           " - K/D " + ratio(r->kills, r->deaths) + "\n";
}

}  // namespace

// "self" resolves to the viewer before profileIdentity runs. An unknown pilot returns before
// currentSeason, so only known pilots can trigger a season freeze.
std::vector<std::string> profileReply(const PageContext& c, const std::vector<std::string>& args) {
    if (args.size() != 1) return {"INVALID_REQUEST"};
    const std::string identity = args[0] == "self" ? c.viewer : args[0];
    if (!accounts::profileIdentity(identity)) return {"INVALID_REQUEST"};
    std::optional<std::string> name = pilotName(c.storage, identity);
    if (!name) return {"UNKNOWN_PLAYER"};
    const int64_t season = currentSeason(c);
    return {"PROFILE", identity, identityText(c.storage, season, identity, *name),
            seasonText(c.storage, season, identity), allTimeText(c.storage, identity)};
}

}  // namespace vs3::host
