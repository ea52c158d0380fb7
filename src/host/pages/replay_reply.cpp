// Ranked matches watched again: a recording in chunks that each fit the account frame.
#include <limits>

#include "accounts/replay_chunks.hpp"
#include "host/pages/page_replies.hpp"
#include "host/pages/page_values.hpp"
#include "host/storage/storage.hpp"

namespace vs3::host {

// Arguments are match id and chunk index. The index is first bounded by the chunk count of the
// largest allowed download, then by the file's own count. A missing, empty or oversized recording
// gives UNKNOWN_REPLAY, and storage.replay fills the digest that goes into the chunk reply.
std::vector<std::string> replayReply(const PageContext& c, const std::vector<std::string>& args) {
    const std::string invalidRequest = "INVALID_REQUEST";
    if (args.size() != 2) return {invalidRequest};
    int64_t match = 0;
    int64_t index = 0;
    if (!integerArg(args[0], std::numeric_limits<int64_t>::max(), match) || match == 0 ||
        !integerArg(args[1], accounts::replayChunkCount(accounts::maxReplayDownload), index))
        return {invalidRequest};
    std::string digest;
    const std::optional<std::vector<uint8_t>> file = c.storage.replay(match, digest);
    if (!file || file->empty() || file->size() > accounts::maxReplayDownload)
        return {"UNKNOWN_REPLAY"};
    // A recording that exists but has fewer chunks makes the index an invalid request rather than
    // an unknown replay.
    if (static_cast<uint64_t>(index) >= accounts::replayChunkCount(file->size()))
        return {invalidRequest};
    return accounts::replayChunkReply(args[0], *file, digest, static_cast<uint32_t>(index));
}

}  // namespace vs3::host
