#pragma once

#include <cstdint>
#include <string>

#include "game/records.hpp"

namespace vs3::host {

// One room of the host. Port 0 switches the room off.
struct RoomSettings {
    unsigned port = 0;
    ArenaId arena = ArenaId::SitimusNova;
    std::string customMap;  // a .vsmap file; empty = the arena above
};

// The settings file "settings.conf": plain "key = value" lines, "#" comments.
struct HostSettings {
    std::string bindAddress = "0.0.0.0";
    std::string publicAddress = "127.0.0.1";  // what players type; shown in the start line
    unsigned accountsPort = 34570;
    unsigned workers = 4;
    unsigned maxConnections = 256;
    unsigned connectionsPerAddress = 8;
    double requestSeconds = 10;
    unsigned loginFailuresPerMinute = 5;
    uint32_t argonMemoryKib = 19 * 1024;
    uint32_t argonPasses = 2;
    uint32_t argonLanes = 1;
    std::string mailCommand;
    std::string mailFrom = "vs3-server@localhost";
    int64_t seasonStart = 0;
    // A libpq connection string: hosts that name the same database share accounts, ratings and
    // seasons. Empty = this folder's SQLite file accounts.db.
    std::string database;
    unsigned databaseConnections = 8;
    std::string cpuProfiles;         // a CPU profile text file; empty = the built-in pilots
    unsigned maxPlayers = 128;       // signed-in players the host holds at once
    unsigned emptyRoomSeconds = 60;  // an extra room closes after this long without anyone
    RoomSettings casual{34569, ArenaId::SitimusNova, {}};
    unsigned casualRooms = 16;
    bool casualCpuOpponents = true;
    RoomSettings duel{34571, ArenaId::TropulusRing, {}};
    unsigned duelRooms = 16;
    bool duelCpuOpponents = false;
    RoomSettings ranked{34572, ArenaId::EkolosCavern, {}};
    unsigned rankedRooms = 8;
    unsigned rankedPlayers = 8;
    bool rankedAllowCpus = true;
    unsigned rankedFillSeconds = 20;
    // Where Prometheus reads the host's metrics over HTTP: IPV4:PORT, or empty for none.
    std::string metricsAddress = "127.0.0.1:9469";
    unsigned replayDays = 30;  // how long ranked matches' recordings are kept
};

// The whole file with every setting written out and explained.
std::string settingsText(const HostSettings& settings);
// Reads the file over the defaults. On failure error names the line and the reason
// ("settings.conf line 7: unknown key 'prot'") and settings is untouched.
bool readSettings(const std::string& path, HostSettings& settings, std::string& error);
// The same for text already in memory (name is used in messages).
bool parseSettings(const std::string& text, const std::string& name, HostSettings& settings,
                   std::string& error);

const char* arenaKey(ArenaId arena);

}  // namespace vs3::host
