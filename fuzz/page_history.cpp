// Feeds hostile history replies to parseHistory. Input: the requested name (empty: the reply's
// own player), then the fields.
#include "accounts/pages.hpp"
#include "page_input.hpp"
#include "require.hpp"

using namespace vs3::accounts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // nulPieces always begins with one piece, so front() has an element even for empty input; that
    // first piece is the requested name, and the rest are the reply fields.
    std::vector<std::string> fields = nulPieces(data, size);
    std::string name = fields.front();
    fields.erase(fields.begin());
    // An empty requested name takes reply field 1 instead; for example, input "\0OK\0human:5"
    // gives fields {"OK", "human:5"} and the name "human:5".
    if (name.empty()) name = fieldOr(fields, 1);
    HistoryPage page;
    // A token of 77, with an empty player and no rows, marks the untouched page that a refusal
    // must leave.
    page.token = 77;
    if (!parseHistory(fields, name, page)) {
        require(page.token == 77 && page.player.empty() && page.rows.empty(),
                "refusal changed the page");
        return 0;
    }
    require(profileIdentity(page.player), "player not an identity");
    // The name "self" accepts any human identity; any other name must come back exactly as asked.
    require(name == "self" ? page.player.starts_with("human:") : page.player == name,
            "player does not answer the request");
    require(page.rows.size() <= maxPageRows, "more than ten rows");
    // The token must be positive and no older than the time half (first) of the next cursor.
    require(page.token > 0 && page.token >= page.nextCursor.first, "token older than cursor");
    for (size_t i = 0; i < page.rows.size(); ++i) {
        const HistoryRow& row = page.rows[i];
        require(row.place >= 1 && row.place <= 8, "place outside 1 to 8");
        require(!row.id.empty() && row.id.size() <= maxMatchId, "bad match id");
        // Each row's time may not pass the page token, and a zero sequence is never a valid cursor
        // half.
        require(row.sequence != 0 && row.time <= page.token, "bad cursor pair");
        require(!row.ratingChange || (row.ratingBefore && row.ratingAfter &&
                                      *row.ratingChange == *row.ratingAfter - *row.ratingBefore),
                "change disagrees with the ratings");
        // Each row is compared with the row before it; (time, sequence) pairs must strictly fall,
        // so duplicates fail too.
        if (i > 0) {
            const HistoryRow& newer = page.rows[i - 1];
            require(
                HistoryCursor(row.time, row.sequence) < HistoryCursor(newer.time, newer.sequence),
                "rows not newest first");
        }
    }
    // A (0, 0) cursor means there is no next page; any other cursor must equal the last row's
    // pair.
    if (page.nextCursor != HistoryCursor(0, 0))
        require(!page.rows.empty() && HistoryCursor(page.rows.back().time,
                                                    page.rows.back().sequence) == page.nextCursor,
                "next cursor is not the last row");
    return 0;
}
