// Feeds hostile match details to parseHistoryMatch, the page's player and match id taken from
// the reply so that its echo checks can pass.
#include "accounts/pages.hpp"
#include "page_input.hpp"
#include "require.hpp"

using namespace vs3::accounts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> fields = nulPieces(data, size);
    std::vector<HistoryRow> rows(1);
    rows[0].id = "old";
    if (!parseHistoryMatch(fields, fieldOr(fields, 1), fieldOr(fields, 2), rows)) {
        require(rows.size() == 1 && rows[0].id == "old", "refusal changed the rows");
        return 0;
    }
    require(rows.size() <= maxMatchParticipants, "more than eight participants");
    for (const HistoryRow& row : rows) {
        require(profileIdentity(row.id), "participant not an identity");
        require(row.place >= 1 && row.place <= 8, "place outside 1 to 8");
        require(row.time == 0 && row.season == 0 && row.sequence == 0, "match row has a cursor");
    }
    return 0;
}
