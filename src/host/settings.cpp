/*
 * Holds a table of every host setting, with key, comment, getter and setter, and uses it both to
 * write and to read the settings file. settingsText writes the entries in table order as commented
 * "key = value" lines. parseSettings reads such text line by line, sending each value to its
 * entry's setter on a copy of the settings. It then checks the values against each other and
 * commits only when everything passed. readSettings loads a whole file and hands it to
 * parseSettings with the path as the name used in errors.
 */
#include "host/settings.hpp"

#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include <libpq-fe.h>

#include "host/accounts/validation.hpp"
#include "platform/udp.hpp"

namespace vs3::host {

namespace {

// get yields the text written to the file; set parses text into the given settings.
struct Entry {
    const char* key;
    const char* comment;
    std::function<std::string(const HostSettings&)> get;
    // Empty string when the value was taken, else the reason.
    std::function<std::string(const std::string&, HostSettings&)> set;
};

// Indexed by ArenaId values: readArena casts the index to ArenaId, and arenaKey maps back.
constexpr const char* arenaKeys[] = {"sitimus-nova", "tropulus-ring",   "ekolos-cavern",
                                     "metarola-run", "likvidius-basin", "random-frontier"};

// canonicalNumber gets the upper bound, and the lower bound is checked here. Both failures give
// the same message; for example "0" with bounds 1 to 65535 gives "expected a whole number from 1
// to 65535". `out` is untouched on failure.
std::string readUnsigned(const std::string& value, unsigned low, unsigned high, unsigned& out) {
    unsigned long long n = 0;
    if (!canonicalNumber(value, high, n) || n < low)
        return "expected a whole number from " + std::to_string(low) + " to " +
               std::to_string(high);
    out = static_cast<unsigned>(n);
    return {};
}

std::string readBool(const std::string& value, bool& out) {
    // Exact, case-sensitive matches only, so "Yes" or "on" is refused.
    if (value == "yes" || value == "1" || value == "true") {
        out = true;
        return {};
    }
    if (value == "no" || value == "0" || value == "false") {
        out = false;
        return {};
    }
    return "expected yes or no";
}

std::string readAddress(const std::string& value, std::string& out) {
    uint32_t ip = 0;
    // The parsed number is only a check; the text is stored as written.
    if (!platform::parseIpv4(value, ip)) return "expected a numeric IPv4 address";
    out = value;
    return {};
}

// "IPV4:PORT" (port 1 to 65535), or "off" for none.
std::string readEndpoint(const std::string& value, std::string& out) {
    if (value == "off") {
        // An empty value means no endpoint; the metrics_address getter writes it back as "off".
        out.clear();
        return {};
    }
    const size_t colon = value.find(':');
    uint32_t ip = 0;
    unsigned long long port = 0;
    if (colon == std::string::npos || !platform::parseIpv4(value.substr(0, colon), ip) ||
        !canonicalNumber(value.substr(colon + 1), 65535, port) || port == 0)
        return "expected IPV4:PORT, for example 127.0.0.1:9469, or off";
    out = value;
    return {};
}

std::string readArena(const std::string& value, ArenaId& out) {
    // Linear search over the keys; `out` stays unchanged when none matches.
    for (int i = 0; i < arenaCount; ++i)
        if (value == arenaKeys[i]) {
            out = static_cast<ArenaId>(i);
            return {};
        }
    return "expected one of sitimus-nova, tropulus-ring, ekolos-cavern, metarola-run, "
           "likvidius-basin, random-frontier";
}

// Only the form is checked here; whether the server answers shows when the host starts.
std::string readConnection(const std::string& value, std::string& out) {
    // The empty string is accepted without parsing; the setting's comment says it selects the
    // SQLite file.
    if (!value.empty()) {
        char* error = nullptr;
        PQconninfoOption* options = PQconninfoParse(value.c_str(), &error);
        if (!options) {
            std::string reason = error ? error : "out of memory";
            PQfreemem(error);
            // libpq's message ends in newlines, which would break the one-line error.
            while (!reason.empty() && reason.back() == '\n')
                reason.pop_back();
            return "not a PostgreSQL connection string (" + reason + ")";
        }
        // Only the parse success matters, so the parsed options are freed unread.
        PQconninfoFree(options);
    }
    out = value;
    return {};
}

std::string yesNo(bool b) {
    return b ? "yes" : "no";
}

// The member pointer picks which room's settings the entry edits. Port 0 is allowed, since it
// switches the room off.
Entry portEntry(const char* key, const char* comment, RoomSettings HostSettings::*room) {
    return {key, comment, [room](const HostSettings& s) { return std::to_string((s.*room).port); },
            [room](const std::string& v, HostSettings& s) {
                return readUnsigned(v, 0, 65535, (s.*room).port);
            }};
}

Entry arenaEntry(const char* key, const char* comment, RoomSettings HostSettings::*room) {
    return {
        key, comment, [room](const HostSettings& s) { return arenaKey((s.*room).arena); },
        [room](const std::string& v, HostSettings& s) { return readArena(v, (s.*room).arena); }};
}

// Any text is taken; whether the file exists is not checked here.
Entry mapEntry(const char* key, const char* comment, RoomSettings HostSettings::*room) {
    return {key, comment, [room](const HostSettings& s) { return (s.*room).customMap; },
            [room](const std::string& v, HostSettings& s) {
                (s.*room).customMap = v;
                return std::string();
            }};
}

// Parses into unsigned within [low, high], then casts to the field's type. The range must fit T
// for the cast to keep the value.
template <typename T>
Entry numberEntry(const char* key, const char* comment, T HostSettings::*field, unsigned low,
                  unsigned high) {
    return {key, comment, [field](const HostSettings& s) { return std::to_string(s.*field); },
            [field, low, high](const std::string& v, HostSettings& s) {
                unsigned n = 0;
                std::string reason = readUnsigned(v, low, high, n);
                if (reason.empty()) s.*field = static_cast<T>(n);
                return reason;
            }};
}

// Written as yes/no; any form readBool takes is read back.
Entry boolEntry(const char* key, const char* comment, bool HostSettings::*field) {
    return {key, comment, [field](const HostSettings& s) { return yesNo(s.*field); },
            [field](const std::string& v, HostSettings& s) { return readBool(v, s.*field); }};
}

Entry textEntry(const char* key, const char* comment, std::string HostSettings::*field) {
    return {key, comment, [field](const HostSettings& s) { return s.*field; },
            [field](const std::string& v, HostSettings& s) {
                s.*field = v;
                return std::string();
            }};
}

// Built once on first use. Its order is the order of the written file, and every key must be
// unique because parseSettings takes the last match.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> table = {
        {"bind_address", "IPv4 address the account service and the rooms listen on (0.0.0.0 = all)",
         [](const HostSettings& s) { return s.bindAddress; },
         [](const std::string& v, HostSettings& s) { return readAddress(v, s.bindAddress); }},
        {"public_address", "IPv4 address players type in the game to reach this host",
         [](const HostSettings& s) { return s.publicAddress; },
         [](const std::string& v, HostSettings& s) { return readAddress(v, s.publicAddress); }},
        numberEntry("accounts_port", "TCP port of the account service", &HostSettings::accountsPort,
                    1, 65535),
        numberEntry(
            "workers",
            "threads answering account requests, at most one per core (logins are slow on purpose)",
            &HostSettings::workers, 1, 64),
        numberEntry("max_connections", "account connections open at once, all sources together",
                    &HostSettings::maxConnections, 1, 4096),
        numberEntry("connections_per_address", "account connections open at once from one address",
                    &HostSettings::connectionsPerAddress, 1, 1024),
        {"request_seconds", "seconds a client has for the TLS handshake, its request and the reply",
         [](const HostSettings& s) { return std::to_string(std::lround(s.requestSeconds)); },
         [](const std::string& v, HostSettings& s) {
             // The file holds whole seconds from 1 to 60. The field is a double, so the getter
             // rounds it with lround.
             unsigned n = 0;
             std::string reason = readUnsigned(v, 1, 60, n);
             if (reason.empty()) s.requestSeconds = n;
             return reason;
         }},
        numberEntry("login_failures_per_minute",
                    "failed logins allowed per account and per address each minute",
                    &HostSettings::loginFailuresPerMinute, 1, 1000),
        numberEntry("argon2_memory_kib", "Argon2id memory per password hash, in KiB",
                    &HostSettings::argonMemoryKib, 8, 4u << 20),
        numberEntry("argon2_passes", "Argon2id passes", &HostSettings::argonPasses, 1, 100),
        numberEntry("argon2_lanes", "Argon2id lanes", &HostSettings::argonLanes, 1, 16),
        textEntry("mail_command",
                  "sendmail-compatible command that reads a whole mail on standard input, for "
                  "example\n# /usr/sbin/sendmail -t   (empty = mails go to files in the outbox "
                  "folder)",
                  &HostSettings::mailCommand),
        textEntry("mail_from", "sender address of the code mails", &HostSettings::mailFrom),
        {"season_start",
         "UTC time (seconds since 1970) when season 1 began; seasons last two weeks",
         [](const HostSettings& s) { return std::to_string(s.seasonStart); },
         [](const std::string& v, HostSettings& s) {
             unsigned long long n = 0;
             // Accepts times up to 2^40 seconds; the number must be canonical, as in readUnsigned.
             if (!canonicalNumber(v, 1ull << 40, n)) return std::string("expected a UTC time");
             s.seasonStart = static_cast<int64_t>(n);
             return std::string();
         }},
        {"database",
         "PostgreSQL connection string shared by several hosts, for example\n# host=db.example.org "
         "dbname=vs3 user=vs3 (password in ~/.pgpass)   (empty = the SQLite file\n# accounts.db in "
         "this folder)",
         [](const HostSettings& s) { return s.database; },
         [](const std::string& v, HostSettings& s) { return readConnection(v, s.database); }},
        numberEntry("database_connections", "PostgreSQL connections this host keeps open at most",
                    &HostSettings::databaseConnections, 1, 64),
        textEntry("cpu_profiles", "CPU profile text file for every room (empty = built-in pilots)",
                  &HostSettings::cpuProfiles),
        numberEntry(
            "max_players",
            "players signed in to the rooms at once, all kinds together; a login beyond "
            "gets SERVER_FULL.\n# Each playing player takes about 35 kB/s of the host's upload",
            &HostSettings::maxPlayers, 1, 100000),
        numberEntry("empty_room_seconds",
                    "seconds a room beyond the first of its kind stays open without anyone in it",
                    &HostSettings::emptyRoomSeconds, 1, 86400),
        portEntry("casual_port",
                  "UDP port of the casual free-for-all rooms (0 = off); rooms open as players come",
                  &HostSettings::casual),
        numberEntry("casual_rooms",
                    "casual rooms open at most, 8 players each; a busy room takes about 0.4 % "
                    "of a core,\n# and every eight-pilot room about 15 MB of memory for its arena",
                    &HostSettings::casualRooms, 1, 1000),
        arenaEntry("casual_arena",
                   "arena: sitimus-nova, tropulus-ring, ekolos-cavern, metarola-run, "
                   "likvidius-basin or random-frontier",
                   &HostSettings::casual),
        mapEntry("casual_map", "custom arena file (.vsmap) instead of the arena",
                 &HostSettings::casual),
        boolEntry("casual_cpu_opponents", "CPU pilots fly the empty seats of the casual room",
                  &HostSettings::casualCpuOpponents),
        portEntry("duel_port", "UDP port of the duel rooms (0 = off)", &HostSettings::duel),
        numberEntry("duel_rooms", "duel rooms open at most, 2 players each, about 4 MB each",
                    &HostSettings::duelRooms, 1, 1000),
        arenaEntry("duel_arena", "arena of the duel room", &HostSettings::duel),
        mapEntry("duel_map", "custom arena file for the duel room", &HostSettings::duel),
        boolEntry("duel_cpu_opponents",
                  "a CPU pilot takes the second seat of the duel room (then one human per duel)",
                  &HostSettings::duelCpuOpponents),
        portEntry("ranked_port", "UDP port of the ranked free-for-all rooms (0 = off)",
                  &HostSettings::ranked),
        numberEntry("ranked_rooms", "ranked rooms open at most: ranked matches played side by side",
                    &HostSettings::rankedRooms, 1, 1000),
        arenaEntry("ranked_arena", "arena of the ranked room", &HostSettings::ranked),
        mapEntry("ranked_map", "custom arena file for the ranked room", &HostSettings::ranked),
        numberEntry("ranked_players", "pilots in a ranked match, 4 to 8",
                    &HostSettings::rankedPlayers, 4, 8),
        boolEntry("ranked_allow_cpus",
                  "CPU pilots fill the places of a ranked match that no human takes",
                  &HostSettings::rankedAllowCpus),
        numberEntry("ranked_fill_seconds",
                    "seconds the longest-waiting pilot waits for a full ranked match before CPU "
                    "pilots fill it",
                    &HostSettings::rankedFillSeconds, 0, 3600),
        {"metrics_address",
         "where Prometheus reads this host's metrics over HTTP (GET /metrics), IPV4:PORT, or off.\n"
         "# Keep it on 127.0.0.1 or a private network: the page is not protected",
         [](const HostSettings& s) { return s.metricsAddress.empty() ? "off" : s.metricsAddress; },
         [](const std::string& v, HostSettings& s) { return readEndpoint(v, s.metricsAddress); }},
        numberEntry("replay_days",
                    "days the recording of a ranked match is kept for players to watch again",
                    &HostSettings::replayDays, 1, 3650),
    };
    return table;
}

// Strips spaces, tabs and carriage returns, so files with CRLF endings parse the same. An
// all-blank line becomes empty.
std::string trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Only nonzero ports take part, so several rooms may be off at once. Casual and duel both on 9000
// is refused.
std::string checkTogether(const HostSettings& s) {
    std::set<unsigned> udp;
    for (unsigned port : {s.casual.port, s.duel.port, s.ranked.port}) {
        if (port != 0 && !udp.insert(port).second)
            return "two rooms share UDP port " + std::to_string(port);
    }
    return {};
}

}  // namespace

const char* arenaKey(ArenaId arena) {
    int index = static_cast<int>(arena);
    // An out-of-range value falls back to the first arena's key.
    return index >= 0 && index < arenaCount ? arenaKeys[index] : arenaKeys[0];
}

std::string settingsText(const HostSettings& settings) {
    std::string text =
        "# vs3-server settings. One \"key = value\" per line; lines starting with # are comments.\n"
        "# Every setting is written out with its default. Restart the server after a change.\n";
    for (const Entry& e : entries()) {
        // Multi-line comments carry "\n# " inside their text, so their continuation lines stay
        // comments.
        text += "\n# ";
        text += e.comment;
        text += "\n";
        text += e.key;
        std::string value = e.get(settings);
        // An empty value is written as "key =". Reading trims the value, so it comes back empty.
        text += value.empty() ? " =\n" : " = " + value + "\n";
    }
    return text;
}

bool parseSettings(const std::string& text, const std::string& name, HostSettings& settings,
                   std::string& error) {
    // Works on a copy, so `settings` is untouched when any line fails.
    HostSettings next = settings;
    std::istringstream in(text);
    std::set<std::string> seen;
    // Every physical line is counted, comments and blanks included, so errors point at the real
    // line.
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::string where = name + " line " + std::to_string(number) + ": ";
        std::string content = trim(line);
        // Only a leading # starts a comment; a # after a value is part of the value.
        if (content.empty() || content[0] == '#') continue;
        // Splits at the first '=' only, so values may contain '='. For example, "database =
        // host=db dbname=vs3" gives key "database" and value "host=db dbname=vs3".
        size_t equals = content.find('=');
        if (equals == std::string::npos) {
            error = where + "expected key = value";
            return false;
        }
        std::string key = trim(content.substr(0, equals));
        std::string value = trim(content.substr(equals + 1));
        const Entry* entry = nullptr;
        for (const Entry& e : entries())
            if (key == e.key) entry = &e;
        if (!entry) {
            error = where + "unknown key '" + key + "'";
            return false;
        }
        // A repeated key is refused even with the same value. Keys left out keep the values
        // `settings` already had.
        if (!seen.insert(key).second) {
            error = where + "'" + key + "' is set twice";
            return false;
        }
        // The first bad value ends parsing, and its reason is prefixed with file, line and key.
        std::string reason = entry->set(value, next);
        if (!reason.empty()) {
            error = where + key + ": " + reason;
            return false;
        }
    }
    // Cross-setting checks run only after every line has parsed, and their error names no line.
    std::string reason = checkTogether(next);
    if (!reason.empty()) {
        error = name + ": " + reason;
        return false;
    }
    settings = next;
    return true;
}

bool readSettings(const std::string& path, HostSettings& settings, std::string& error) {
    // Binary mode keeps carriage returns, which trim then strips from each line.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseSettings(text.str(), path, settings, error);
}

}  // namespace vs3::host
