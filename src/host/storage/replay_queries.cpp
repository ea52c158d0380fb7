/*
 * Stores, reads and prunes replay files keyed by match, each kept as lowercase hex text together
 * with its digest.
 */
#include "host/storage/storage.hpp"

#include "accounts/replay_chunks.hpp"
#include "host/hex.hpp"
#include "host/storage/rows.hpp"

namespace vs3::host {

using namespace rows;

// Only the first replay stored for a match is kept; a later store is dropped by DO NOTHING.
void Storage::storeReplay(int64_t match, int64_t recorded, const std::vector<uint8_t>& file) {
    const std::string digest = accounts::replayDigest(file.data(), file.size());
    once(*db_,
         "INSERT INTO replays(match, recorded, digest, data) VALUES(?1, ?2, ?3, ?4) "
         "ON CONFLICT(match) DO NOTHING",
         {match, recorded, digest, lowerHex(file.data(), file.size())});
}

std::optional<std::vector<uint8_t>> Storage::replay(int64_t match, std::string& digest) {
    const SqlRows r = once(*db_, "SELECT digest, data FROM replays WHERE match = ?1", {match});
    if (r.empty()) return std::nullopt;
    const std::string text = r.text(0, 1);
    std::vector<uint8_t> file;
    // Text that does not decode throws rather than returning a partial file. The out parameter
    // digest is set only on success.
    if (!fromLowerHex(text, file))
        throw std::runtime_error("replay of match " + std::to_string(match) + " is damaged");
    digest = r.text(0, 0);
    return file;
}

// Removes replays recorded strictly before `before` and counts them from the rows RETURNING gives
// back.
int64_t Storage::pruneReplays(int64_t before) {
    const SqlRows r =
        once(*db_, "DELETE FROM replays WHERE recorded < ?1 RETURNING match", {before});
    return static_cast<int64_t>(r.size());
}

}  // namespace vs3::host
