// Profiles: three texts of up to four lines, "IDENTITY / RANKING", "CURRENT SEASON" and
// "ALL TIME" on the game's profile page.
#include <cstdio>

#include "accounts/pages.hpp"
#include "game/game.hpp"
#include "host/pages/page_replies.hpp"
#include "host/pages/page_values.hpp"
#include "host/ranked/seasons.hpp"
#include "host/storage/storage.hpp"

namespace vs3::host {
namespace {

// Largest number accepted after the colon of an identity; anything larger fails integerArg, so the
// lookup is skipped.
constexpr int64_t largestAccount = 1'000'000'000'000'000'000;

// Formats with two decimals, so a win rate of 1 in 3 becomes "33.33".
std::string fixed2(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Percentage of part in whole, e.g. 3 of 8 gives "37.50"; a whole of zero or less gives the
// unavailable marker instead of dividing.
std::string share(int64_t part, int64_t whole) {
    return whole > 0 ? fixed2(100.0 * static_cast<double>(part) / static_cast<double>(whole))
                     : std::string(accounts::unavailable);
}

// Kills per death, e.g. 7 and 2 give "3.50"; with no deaths the unavailable marker is shown.
std::string ratio(int64_t kills, int64_t deaths) {
    return deaths > 0 ? fixed2(static_cast<double>(kills) / static_cast<double>(deaths))
                      : std::string(accounts::unavailable);
}

// Who the pilot is, in words: the name, and since when a player flies or that the server's CPU
// flies this profile.
std::string whoText(Storage& storage, const std::string& identity, const std::string& name) {
    std::string text = displayName(name, identity);
    if (identity.starts_with("cpu-profile:")) return text + " - FLOWN BY THE SERVER'S CPU\n";
    int64_t number = 0;
    std::optional<Account> account;
    // Only the text after the first colon is parsed. If it fails or no account matches, the "PILOT
    // SINCE" part is left out and the line keeps just the name.
    if (integerArg(identity.substr(identity.find(':') + 1), largestAccount, number))
        account = storage.accountById(number);
    return text + (account ? " - PILOT SINCE " + accounts::utcDate(account->created) : "") + "\n";
}

// Three lines: who the pilot is, the current season's rank and shown rating (or "NOT RANKED YET"),
// and the frozen honors (or "NO FROZEN PODIUM YET").
std::string identityText(Storage& storage, int64_t season, const std::string& identity,
                         const std::string& name) {
    std::string text = whoText(storage, identity, name);
    std::optional<Rating> rating = storage.rating(season, identity);
    if (rating)
        text += "SEASON " + std::to_string(season) + " RANK #" +
                std::to_string(storage.boardRank(season, identity)) + " OF " +
                std::to_string(storage.boardSize(season)) + " - RATING " +
                std::to_string(accounts::displayRating(rating->mu, rating->sigma)) + "\n";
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

// Without a rating for this season the text is a single line. The recent places come from a call
// that is given the identity and a limit of 10 but not the season.
std::string seasonText(Storage& storage, int64_t season, const std::string& identity) {
    std::optional<Rating> r = storage.rating(season, identity);
    if (!r) return "NO RANKED MATCH IN SEASON " + std::to_string(season) + "\n";
    std::string places = "RECENT PLACES";
    for (uint32_t place : storage.recentPlaces(identity, 10))
        places += " " + std::to_string(place);
    return "MATCHES " + std::to_string(r->matches) + " - WINS " + std::to_string(r->wins) +
           " - WIN % " + share(r->wins, r->matches) + " - PODIUMS " + std::to_string(r->podiums) +
           "\n" + "KILLS " + std::to_string(r->kills) + " - DEATHS " + std::to_string(r->deaths) +
           " - K/D " + ratio(r->kills, r->deaths) + "\n" + places + "\n";
}

// careerTotals fills in the number of seasons played as well as the summed counters; no totals
// yields a single line.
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

// Rejects anything profileIdentity refuses and any number above largestAccount. CPU profiles are
// named by cpuName from the number; humans need an existing account.
std::optional<std::string> pilotName(Storage& storage, const std::string& identity) {
    int64_t number = 0;
    if (!accounts::profileIdentity(identity) ||
        !integerArg(identity.substr(identity.find(':') + 1), largestAccount, number))
        return {};
    if (identity.starts_with("cpu-profile:")) return cpuName(static_cast<int>(number));
    std::optional<Account> account = storage.accountById(number);
    if (!account) return {};
    return account->name;
}

// "self" is replaced by the viewer before validation, so the viewer's identity is checked too. An
// unknown pilot is answered before currentSeason runs, and the three texts follow in page order.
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
