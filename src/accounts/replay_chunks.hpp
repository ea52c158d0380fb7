#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "accounts/pages.hpp"

// A ranked match's recording, fetched from the account service chunk by chunk: each reply
// carries one chunk in two fields, beside the whole file's size and SHA-256, so that every
// frame stays within the account protocol's 4,096 bytes and the assembled file is checked.
namespace vs3::accounts {

inline constexpr size_t replayChunkField = 1024;
inline constexpr size_t replayChunkBytes = 2 * replayChunkField;
// Larger recordings are neither served nor fetched (a replay file's own limit).
inline constexpr uint64_t maxReplayDownload = 8u << 20;

// SHA-256 of a file as 64 lower-case hex digits.
std::string replayDigest(const uint8_t* data, size_t size);
// How many chunks a file of `size` bytes (1 or more) travels in.
uint32_t replayChunkCount(uint64_t size);

// The reply "REPLAY", match id, chunk index, chunk count, file size, digest, then the chunk's
// first 1,024 bytes and the rest (empty when the chunk is shorter).
Fields replayChunkReply(const std::string& matchId, const std::vector<uint8_t>& file,
                        const std::string& digest, uint32_t index);

struct ReplayChunk {
    uint32_t index = 0;
    uint32_t count = 0;
    uint64_t size = 0;
    std::string digest;
    std::string data;  // this chunk's bytes

    friend bool operator==(const ReplayChunk&, const ReplayChunk&) = default;
};

// Reads one reply strictly: exactly eight fields, the header, the match id and chunk index
// asked for, canonical numbers that agree (count = size in chunks, index below it), a digest of
// 64 lower-case hex digits, and a chunk exactly as long as its place in the file says, its
// first field full before the second holds anything. Writes `out` only on success.
bool parseReplayChunk(const Fields& fields, const std::string& matchId, uint32_t index,
                      ReplayChunk& out);

// A download in progress: the chunks so far and what the first one promised.
struct ReplayDownload {
    std::string matchId;
    uint32_t next = 0;   // the chunk to ask for
    uint32_t count = 0;  // known from the first chunk on
    uint64_t size = 0;
    std::string digest;
    std::vector<uint8_t> file;
};

enum class DownloadStep { More, Done, Refused };

// Adds the reply to chunk `download.next`. Refused (and the download left as it was) when the
// reply does not parse or disagrees with the first chunk, or when the whole file's digest does
// not match at the end.
DownloadStep addReplayChunk(ReplayDownload& download, const Fields& fields);

}  // namespace vs3::accounts
