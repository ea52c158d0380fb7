#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vs3::host {

class Log;
class Storage;

// A league of demo pilots flying simulated ranked matches over several seasons, so that the
// online pages have real data to show. Every match goes through the ranked ladder's own start
// and finish hooks (ratings, kills, seasons freezing as their time passes); only the outcome is
// drawn by chance, from each pilot's hidden skill.
struct DemoLeague {
    uint64_t seed = 1;
    int pilots = 24;          // demo accounts, which nobody can log in to
    int64_t seasonStart = 0;  // the host's first season starts here
    int64_t end = 0;          // matches are spread from seasonStart to here (UTC seconds)
    int64_t matches = 600;
    std::vector<int64_t> alsoFlying;  // existing accounts that join the league
};

struct DemoResult {
    int64_t matches = 0;
    int64_t accounts = 0;
    int64_t frozenSeasons = 0;
};

DemoResult playDemoLeague(Storage& storage, Log& log, const DemoLeague& league);

// `vs3-server demo-season DIR [--include NAME]...`: fills a host folder that has no matches yet
// with a league over five finished seasons and half of a sixth. Moves the folder's season start
// back so that those seasons lie in the past. Throws std::runtime_error with a message.
DemoResult demoSeason(const std::string& dir, const std::vector<std::string>& include);

}  // namespace vs3::host
