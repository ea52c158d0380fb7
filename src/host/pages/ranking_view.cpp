/*
 * Builds the four texts of the ranked page from storage for a given season and viewer: the
 * viewer's own standing, one page of the season board, recent champions, and the last stored
 * match. Each block is built on its own from separate storage reads, and only the board block sets
 * hasNext. The season comes from the caller, so nothing here freezes seasons.
 */
#include "host/pages/ranking_view.hpp"

#include "accounts/pages.hpp"
#include "host/storage/storage.hpp"

namespace vs3::host {

namespace {

// An unranked viewer gets only the season line and a prompt; otherwise rank, rating, counters and
// up to 8 recent places follow.
std::string viewerBlock(Storage& storage, int64_t season, const std::string& viewer) {
    std::string block = "SEASON " + std::to_string(season) + "\n";
    std::optional<Rating> own = storage.rating(season, viewer);
    if (!own) return block + "NOT RANKED YET - PLAY A RANKED MATCH\n";
    block += "RANK " + std::to_string(storage.boardRank(season, viewer)) + " OF " +
             std::to_string(storage.boardSize(season)) + "\n";
    block += "RATING " + std::to_string(accounts::displayRating(own->mu, own->sigma)) + "\n";
    block += "MATCHES " + std::to_string(own->matches) + "  WINS " + std::to_string(own->wins) +
             "  PODIUMS " + std::to_string(own->podiums) + "\n";
    block +=
        "KILLS " + std::to_string(own->kills) + "  DEATHS " + std::to_string(own->deaths) + "\n";
    std::string places = "LAST PLACES";
    for (uint32_t place : storage.recentPlaces(viewer, 8))
        places += " " + std::to_string(place);
    return block + places + "\n";
}

// page counts from zero and the offset is page * 10. Eleven rows are asked for so that an eleventh
// sets hasNext. Numbering continues across pages, so row 0 of page 2 is "#21".
std::string boardBlock(Storage& storage, int64_t season, int64_t page, bool& hasNext) {
    std::vector<Rating> rows = storage.board(season, page * boardPageSize, boardPageSize + 1);
    hasNext = static_cast<int64_t>(rows.size()) > boardPageSize;
    std::string block;
    for (int64_t i = 0; i < static_cast<int64_t>(rows.size()) && i < boardPageSize; ++i) {
        const Rating& r = rows[static_cast<size_t>(i)];
        block += "#" + std::to_string(page * boardPageSize + i + 1) + " " + r.name + " " +
                 std::to_string(accounts::displayRating(r.mu, r.sigma)) + "\t" + r.identity + "\n";
    }
    return block;
}

// At most four entries, in the order storage returns them.
std::string championsBlock(Storage& storage) {
    std::string block;
    for (const auto& [season, name] : storage.champions(4))
        block += "SEASON " + std::to_string(season) + ": " + name + "\n";
    return block;
}

// places[i] belongs to players[i]. Every pilot placed 1 is listed as a winner, joined by ", ". The
// header counts all pilots, while the list below stops at 8.
std::string lastMatchBlock(Storage& storage) {
    std::optional<StoredMatch> match = storage.lastMatch();
    if (!match) return "NO RANKED MATCH PLAYED YET\n";
    std::string block = accounts::utcMinute(match->finished) + " UTC - SEASON " +
                        std::to_string(match->season) + " - " +
                        std::to_string(match->players.size()) + " PILOTS\n";
    std::string winners;
    for (size_t i = 0; i < match->players.size(); ++i)
        if (match->places[i] == 1)
            winners += (winners.empty() ? "" : ", ") + match->players[i].name;
    block += "WINNER " + winners + "\n";
    for (size_t i = 0; i < match->players.size() && i < 8; ++i)
        block += std::to_string(match->places[i]) + " " + match->players[i].name + "\t" +
                 match->players[i].identity + "\n";
    return block;
}

}  // namespace

// Block indices are fixed as the page expects: 0 viewer, 1 board, 2 champions, 3 last match.
RankingTexts rankingTexts(Storage& storage, int64_t season, const std::string& viewer,
                          int64_t page) {
    RankingTexts texts;
    texts.blocks[0] = viewerBlock(storage, season, viewer);
    texts.blocks[1] = boardBlock(storage, season, page, texts.hasNext);
    texts.blocks[2] = championsBlock(storage);
    texts.blocks[3] = lastMatchBlock(storage);
    return texts;
}

}  // namespace vs3::host
