#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vs3::host {

class Storage;

// The four texts of the ranked page for one viewer: 0 the viewer's rank and placements, 1 a page
// of the season board (ten players, "text TAB identity" so names are clickable), 2 the
// champions of past seasons, 3 the last completed match with its participants.
struct RankingTexts {
    std::array<std::string, 4> blocks;
    bool hasNext = false;
};

inline constexpr int64_t boardPageSize = 10;

RankingTexts rankingTexts(Storage& storage, int64_t season, const std::string& viewer,
                          int64_t page);

}  // namespace vs3::host
