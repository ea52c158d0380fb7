/*
 * Fills a new host folder with a simulated ranked history. demoSeason checks the folder and opens
 * its storage, refusing one that already holds matches. It then rewrites settings.conf with a
 * season start five and a half seasons back and hands a DemoLeague to playDemoLeague. That
 * function gathers pilots (new locked demo accounts plus any included ones), each with a hidden
 * skill. For each match it moves a shared clock forward and plays the match through the ladder
 * hooks, whose wallClock reads that clock. Seasons before the running one are frozen at the end.
 */
#include "host/ops/demo_season.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>

#include "game/game.hpp"
#include "host/accounts/passwords.hpp"
#include "host/hex.hpp"
#include "host/host.hpp"
#include "host/log.hpp"
#include "host/ranked/ladder.hpp"
#include "host/ranked/seasons.hpp"
#include "host/settings.hpp"
#include "host/storage/storage.hpp"

namespace vs3::host {
namespace {

// There are 24 names, and leaguePilots caps league.pilots at this count.
const char* const demoNames[] = {
    "Astra",  "Borealis", "Cinder",  "Drift",   "Ember",  "Flux",   "Gale",   "Halcyon",
    "Ion",    "Jolt",     "Kestrel", "Lumen",   "Mirage", "Nova",   "Onyx",   "Pulsar",
    "Quasar", "Rift",     "Solace",  "Tempest", "Umbra",  "Vortex", "Wraith", "Zenith",
};

// A ladder player with a hidden skill; the skill only weights drawPlaces and never reaches
// storage.
struct Pilot {
    ranked::Player player;
    double skill = 0;
};

// Uniform in [0, 1) from the generator's raw output, the same on every platform.
double uniform(std::mt19937_64& random) {
    // The shift keeps the top 53 bits and the factor is 2^-53, so the largest result is (2^53 - 1)
    // / 2^53, just below 1.
    return static_cast<double>(random() >> 11) * 0x1.0p-53;
}

// A password nobody knows: the demo accounts exist only to fly.
std::string lockedPasswordHash() {
    // The 32 random bytes become a 64-character hex password; both it and the bytes are wiped once
    // hashed, so only the hash outlives the call.
    unsigned char secret[32];
    if (RAND_bytes(secret, sizeof secret) != 1) throw std::runtime_error("random bytes failed");
    std::string password = lowerHex(secret, sizeof secret);
    OPENSSL_cleanse(secret, sizeof secret);
    const std::string hash = hashPassword(password, HashCost{64, 1, 1});
    OPENSSL_cleanse(password.data(), password.size());
    return hash;
}

std::vector<Pilot> leaguePilots(Storage& storage, const DemoLeague& league, std::mt19937_64& random,
                                int64_t& created) {
    std::vector<Pilot> pilots;
    const int count = std::min<int>(league.pilots, static_cast<int>(std::size(demoNames)));
    // One hash is shared by every demo account; with no pilots asked for, no random bytes are
    // drawn.
    const std::string hash = count > 0 ? lockedPasswordHash() : "";
    for (int i = 0; i < count; ++i) {
        const std::string name = demoNames[i];
        // A player who already holds a demo name keeps the account to themselves: it flies
        // only when included, and then once.
        int64_t id = 0;
        // A name already taken, or a creation that does not report Created, is skipped, so the
        // league can have fewer demo pilots than asked.
        if (storage.accountByName(name) ||
            storage.createAccount(name, "demo-" + name + "@example.invalid", hash,
                                  league.seasonStart, id) != NewAccount::Created)
            continue;
        storage.completeVerification(id, hash);
        ++created;
        pilots.push_back({{"human:" + std::to_string(id), name, false}, 0});
    }
    // The set drops repeated alsoFlying ids, and an id with no account is passed over silently.
    std::set<int64_t> included;
    for (int64_t id : league.alsoFlying) {
        std::optional<Account> account = storage.accountById(id);
        if (account && included.insert(id).second)
            pilots.push_back({{"human:" + std::to_string(id), account->name, false}, 0});
    }
    // Hidden skills, roughly normal.
    for (Pilot& p : pilots)
        p.skill = (uniform(random) + uniform(random) + uniform(random)) - 1.5;
    return pilots;
}

// Finishing order drawn pilot by pilot, stronger pilots more likely to place first.
std::vector<uint32_t> drawPlaces(const std::vector<double>& skills, std::mt19937_64& random) {
    // Each round sums the weights exp(2 * skill) of the pilots still unplaced, then walks them
    // subtracting weights until the pick is used up. Example: weights e^2 ≈ 7.39 (skill 1) and 1
    // (skill 0) total 8.39; a pick of 5 lands on the first pilot, who takes this place. A 0 in
    // places means not yet placed.
    std::vector<uint32_t> places(skills.size(), 0);
    for (uint32_t place = 1; place <= skills.size(); ++place) {
        double total = 0;
        for (size_t i = 0; i < skills.size(); ++i)
            if (places[i] == 0) total += std::exp(2.0 * skills[i]);
        double pick = uniform(random) * total;
        for (size_t i = 0; i < skills.size(); ++i) {
            if (places[i] != 0) continue;
            pick -= std::exp(2.0 * skills[i]);
            // In the last round the first unplaced pilot takes the seat whatever the pick.
            if (pick <= 0 || place == skills.size()) {
                places[i] = place;
                break;
            }
        }
        // Rounding may leave the last pick unplaced: give it to the first free seat.
        if (std::find(places.begin(), places.end(), place) == places.end())
            *std::find(places.begin(), places.end(), 0u) = place;
    }
    return places;
}

std::vector<std::optional<ranked::Combat>> drawCombats(const std::vector<uint32_t>& places,
                                                       std::mt19937_64& random) {
    std::vector<std::optional<ranked::Combat>> combats;
    for (uint32_t place : places) {
        // Eight seats give places 1 to 8, so the base kills run from 4 for first down to 0 for
        // eighth, plus 0 to 3. Only the winner can finish with 0 deaths.
        const uint64_t kills = (9 - place) / 2 + random() % 4;
        const uint64_t deaths = place == 1 ? random() % 2 : 1 + random() % 3;
        combats.push_back(ranked::Combat{kills, deaths});
    }
    return combats;
}

void playMatch(ranked::Hooks& hooks, std::vector<Pilot>& pilots, std::mt19937_64& random) {
    std::shuffle(pilots.begin(), pilots.end(), random);
    // Shuffling first changes which pilots fly. Each match seats 4 to 8 of them, fewer if the
    // league is smaller.
    const size_t humans = std::min<size_t>(pilots.size(), 4 + random() % 5);
    ranked::Match match;
    std::vector<double> skills;
    for (size_t i = 0; i < humans; ++i) {
        match.players.push_back(pilots[i].player);
        skills.push_back(pilots[i].skill);
    }
    // CPU profiles 1, 2, ... fill the seats up to eight, weaker as the number grows: profile 1 has
    // skill 0.25 and profile 4 has -0.05.
    for (int profile = 1; match.players.size() < 8; ++profile) {
        match.players.push_back({"cpu-profile:" + std::to_string(profile), cpuName(profile), true});
        skills.push_back(0.35 - 0.1 * profile);
    }
    // A throw here ends the league, and the matches already finished stay stored.
    match.id = hooks.start(match.players);
    if (match.id.empty()) throw std::runtime_error("demo match could not start");
    match.placements = drawPlaces(skills, random);
    hooks.finish(match, match.placements, drawCombats(match.placements, random));
}

}  // namespace

DemoResult playDemoLeague(Storage& storage, Log& log, const DemoLeague& league) {
    // The period must have positive length. The one generator seeded here drives every draw that
    // follows.
    if (league.end <= league.seasonStart) throw std::invalid_argument("demo league period");
    std::mt19937_64 random(league.seed);
    DemoResult result;
    std::vector<Pilot> pilots = leaguePilots(storage, league, random, result.accounts);
    if (pilots.empty()) throw std::invalid_argument("demo league without pilots");
    int64_t clock = league.seasonStart;
    LadderOptions options;
    options.seasonStart = league.seasonStart;
    // The hooks read the time through this reference, so each match finishes at the clock set just
    // before it.
    options.wallClock = [&clock] { return clock; };
    std::shared_ptr<ranked::Hooks> hooks = makeLadderHooks(storage, log, options);
    const double span = static_cast<double>(league.end - league.seasonStart);
    for (int64_t i = 0; i < league.matches; ++i) {
        // Match i falls at a random point in the i-th of `matches` equal slices of the period, so
        // match times never go backwards. Example: a span of 720,000 s, 720 matches, i = 3 and a
        // draw of 0.5 give seasonStart + 3,500.
        clock = league.seasonStart +
                static_cast<int64_t>(span * (static_cast<double>(i) + uniform(random)) /
                                     static_cast<double>(league.matches));
        playMatch(*hooks, pilots, random);
        ++result.matches;
    }
    // The season holding `end` is the running one; every season before it is counted as frozen.
    const int64_t current = seasonAt(league.seasonStart, league.end);
    storage.freezeSeasons(current, league.seasonStart, seasonLength);
    result.frozenSeasons = current - 1;
    return result;
}

DemoResult demoSeason(const std::string& dir, const std::vector<std::string>& include) {
    namespace fs = std::filesystem;
    const fs::path folder(dir);
    HostSettings settings;
    std::string error;
    if (!fs::is_regular_file(folder / "settings.conf"))
        throw std::runtime_error(dir + " is not a host folder: make one with vs3-server init " +
                                 dir);
    if (!readSettings((folder / "settings.conf").string(), settings, error))
        throw std::runtime_error(error);
    // An empty database setting means the folder must hold its own accounts.db.
    if (settings.database.empty() && !fs::is_regular_file(folder / "accounts.db"))
        throw std::runtime_error(dir + " is not a host folder: make one with vs3-server init " +
                                 dir);
    const std::unique_ptr<Storage> opened = openHostStorage(dir, settings, nullptr);
    Storage& storage = *opened;
    if (storage.lastMatch())
        throw std::runtime_error(dir + " already holds matches; demo-season fills only a new host");
    DemoLeague league;
    // The seed comes from the time, so every run draws a different league.
    league.seed = static_cast<uint64_t>(std::time(nullptr));
    league.end = static_cast<int64_t>(std::time(nullptr));
    // Five finished seasons and half of the running one.
    league.seasonStart = league.end / 86400 * 86400 - 5 * seasonLength - seasonLength / 2;
    league.matches = 720;
    // Names are resolved before anything is written, so an unknown name stops the run with
    // settings.conf untouched.
    for (const std::string& name : include) {
        std::optional<Account> account = storage.accountByName(name);
        if (!account) throw std::runtime_error("no account named '" + name + "' to include");
        league.alsoFlying.push_back(account->id);
    }
    settings.seasonStart = league.seasonStart;
    // Writing a sibling file and renaming it over settings.conf replaces the file whole.
    const fs::path temporary = folder / "settings.conf.new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << settingsText(settings);
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, folder / "settings.conf");
    Log log((folder / "server.log").string());
    log.setQuiet(true);
    return playDemoLeague(storage, log, league);
}

}  // namespace vs3::host
