// Feeds hostile seasons replies to parseSeasons. Input: the request cursor, then the fields; the
// view and parameter are taken from the reply so that its echo checks can pass. A refusal must
// leave the page as it was; an accepted page must hold only what the rules allow.
#include "accounts/pages.hpp"
#include "page_input.hpp"
#include "require.hpp"

using namespace vs3::accounts;

namespace {

SeasonsPage sentinel() {
    SeasonsPage page;
    page.nextCursor = 77;
    page.honorRows.push_back({"human:1", "OLD", false, 1, 2, 3});
    return page;
}

bool isSentinel(const SeasonsPage& page) {
    return page.nextCursor == 77 && page.listRows.empty() && page.archiveRows.empty() &&
           page.honorRows.size() == 1 && page.honorRows[0].displayName == "OLD";
}

void checkAccepted(const SeasonsPage& page, const std::string& view, int64_t cursor) {
    const size_t rows = page.listRows.size() + page.archiveRows.size() + page.honorRows.size();
    require(rows <= maxPageRows, "more than ten rows");
    require(page.nextCursor == 0 || rows == maxPageRows, "next cursor on a short page");
    require(view == "list" || page.listRows.empty(), "list rows in another view");
    require(view == "archive" || page.archiveRows.empty(), "archive rows in another view");
    require(view == "honors" || page.honorRows.empty(), "honor rows in another view");
    for (const SeasonListRow& row : page.listRows) {
        require(row.end - row.start == seasonSeconds, "season not two weeks");
        require(row.final || row.champion.empty(), "champion of an open season");
        require(cursor == 0 || row.season < cursor, "season not below the cursor");
    }
    for (const SeasonArchiveRow& row : page.archiveRows) {
        require(row.sigma > 0 && row.wins <= row.matches, "archive figures disagree");
        require(seasonIdentity(row.player, row.cpu), "archive identity of the wrong kind");
    }
    for (const SeasonHonorRow& row : page.honorRows)
        require(row.titles <= row.podiums && !row.displayName.empty(), "honor figures disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> fields = nulPieces(data, size);
    const int64_t cursor = fuzzNumber(fields.front());
    fields.erase(fields.begin());
    const std::string view = fieldOr(fields, 1), parameter = fieldOr(fields, 2);
    SeasonsPage page = sentinel();
    if (!parseSeasons(fields, view, parameter, cursor, page)) {
        require(isSentinel(page), "refusal changed the page");
        return 0;
    }
    checkAccepted(page, view, cursor);
    return 0;
}
