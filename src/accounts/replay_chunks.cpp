/*
 * Serves and reassembles a match recording in chunks of replayChunkBytes, each sent as two fields
 * of at most replayChunkField bytes. The host builds each reply with replayChunkReply. The client
 * passes each reply to addReplayChunk, which parses it against the chunk it expects next and holds
 * later chunks to what the first promised. On the last chunk it checks the assembled length and
 * SHA-256 before accepting. A ReplayDownload changes only when a chunk is accepted.
 */
#include "accounts/replay_chunks.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace vs3::accounts {

namespace {

constexpr std::string_view replayHeader = "REPLAY";

bool lowerHexDigest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Accepts a number from 0 to most, inclusive, writing out only then.
bool counter(const std::string& text, uint64_t most, uint64_t& out) {
    int64_t value = 0;
    if (!historyInteger(text, value) || value < 0 || static_cast<uint64_t>(value) > most)
        return false;
    out = static_cast<uint64_t>(value);
    return true;
}

// The bytes of chunk `index` of a file of `size` bytes.
uint64_t chunkLength(uint64_t size, uint32_t index) {
    // The product is taken in 64 bits so a large index cannot wrap. For a 5,000-byte file, chunks
    // 0 and 1 are 2,048 bytes, chunk 2 is 904, and chunk 3 is 0.
    const uint64_t start = uint64_t{index} * replayChunkBytes;
    return start >= size ? 0 : std::min<uint64_t>(replayChunkBytes, size - start);
}

}  // namespace

std::string replayDigest(const uint8_t* data, size_t size) {
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Anything but exactly 32 digest bytes throws rather than yield a short text.
    if (EVP_Digest(data, size, sum, &length, EVP_sha256(), nullptr) != 1 || length != 32)
        throw std::runtime_error("SHA-256 failure");
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so the byte 0x3f becomes "3f".
        text += digits[sum[i] >> 4];
        text += digits[sum[i] & 15];
    }
    return text;
}

// Rounds up: 5,000 bytes give (5000 + 2047) / 2048 = 3 chunks, and 0 bytes give 0.
uint32_t replayChunkCount(uint64_t size) {
    return static_cast<uint32_t>((size + replayChunkBytes - 1) / replayChunkBytes);
}

Fields replayChunkReply(const std::string& matchId, const std::vector<uint8_t>& file,
                        const std::string& digest, uint32_t index) {
    const uint64_t length = chunkLength(file.size(), index);
    const auto* start = reinterpret_cast<const char*>(file.data()) +
                        static_cast<size_t>(uint64_t{index} * replayChunkBytes);
    // A 904-byte chunk goes as 904 bytes and an empty field, and a full chunk as 1,024 and 1,024.
    const size_t first = static_cast<size_t>(std::min<uint64_t>(length, replayChunkField));
    return {std::string(replayHeader),
            matchId,
            std::to_string(index),
            std::to_string(replayChunkCount(file.size())),
            std::to_string(file.size()),
            digest,
            std::string(start, first),
            std::string(start + first, static_cast<size_t>(length) - first)};
}

bool parseReplayChunk(const Fields& fields, const std::string& matchId, uint32_t index,
                      ReplayChunk& out) {
    if (fields.size() != 8 || fields[0] != replayHeader || fields[1] != matchId) return false;
    uint64_t echoed = 0, count = 0, size = 0;
    // 8 MiB / 2,048 gives at most 4,096 chunks.
    const uint64_t mostChunks = replayChunkCount(maxReplayDownload);
    if (!counter(fields[2], mostChunks, echoed) || echoed != index ||
        !counter(fields[3], mostChunks, count) || !counter(fields[4], maxReplayDownload, size))
        return false;
    // A size of 0 is refused, the count must be exactly the size in chunks, and the index must
    // fall below it.
    if (size == 0 || count != replayChunkCount(size) || index >= count) return false;
    if (!lowerHexDigest(fields[5])) return false;
    const uint64_t length = chunkLength(size, index);
    const uint64_t first = std::min<uint64_t>(length, replayChunkField);
    // The two fields must match the chunk's place exactly: for 5,000 bytes, chunk 2 is 904 bytes
    // and then an empty field.
    if (fields[6].size() != first || fields[7].size() != length - first) return false;
    ReplayChunk chunk;
    chunk.index = index;
    chunk.count = static_cast<uint32_t>(count);
    chunk.size = size;
    chunk.digest = fields[5];
    chunk.data = fields[6] + fields[7];
    out = std::move(chunk);
    return true;
}

DownloadStep addReplayChunk(ReplayDownload& download, const Fields& fields) {
    ReplayChunk chunk;
    if (!parseReplayChunk(fields, download.matchId, download.next, chunk))
        return DownloadStep::Refused;
    // The first chunk sets the promise, and every later chunk must repeat its count, size and
    // digest.
    if (download.next > 0 && (chunk.count != download.count || chunk.size != download.size ||
                              chunk.digest != download.digest))
        return DownloadStep::Refused;
    const bool last = download.next + 1 == chunk.count;
    if (last) {
        // Assembles into a copy, so a digest or size mismatch leaves download.file as it was.
        std::vector<uint8_t> whole = download.file;
        whole.insert(whole.end(), chunk.data.begin(), chunk.data.end());
        if (whole.size() != chunk.size || replayDigest(whole.data(), whole.size()) != chunk.digest)
            return DownloadStep::Refused;
        download.file = std::move(whole);
    } else {
        download.file.insert(download.file.end(), chunk.data.begin(), chunk.data.end());
    }
    // Recorded only after acceptance. On the first chunk this stores the promise that later chunks
    // are held to.
    download.count = chunk.count;
    download.size = chunk.size;
    download.digest = chunk.digest;
    ++download.next;
    return last ? DownloadStep::Done : DownloadStep::More;
}

}  // namespace vs3::accounts
