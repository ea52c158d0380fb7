// Feeds hostile replies to the replay chunk reader: as a field list off the wire, the match id
// and chunk index taken from the reply so that its echo checks can pass. An accepted chunk
// agrees with itself; a download of one chunk is Done only with the whole file checked. The
// input is also served as a file, chunk by chunk, and must arrive whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "accounts/replay_chunks.hpp"
#include "accounts/transport.hpp"
#include "page_input.hpp"
#include "require.hpp"

using namespace vs3::accounts;

namespace {

void hostile(const std::vector<std::string>& fields) {
    const std::string matchId = fieldOr(fields, 1);
    const auto index =
        static_cast<uint32_t>(std::clamp<int64_t>(fuzzNumber(fieldOr(fields, 2)), 0, 1 << 20));
    ReplayChunk chunk;
    chunk.digest = "old";
    if (!parseReplayChunk(fields, matchId, index, chunk)) {
        require(chunk.digest == "old" && chunk.data.empty(), "refusal changed the chunk");
    } else {
        require(chunk.index == index && index < chunk.count, "chunk index beyond the count");
        require(chunk.count == replayChunkCount(chunk.size), "count disagrees with the size");
        require(chunk.size <= maxReplayDownload && chunk.data.size() <= replayChunkBytes,
                "chunk beyond its limits");
    }
    ReplayDownload download;
    download.matchId = matchId;
    const DownloadStep step = addReplayChunk(download, fields);
    if (step == DownloadStep::Refused) {
        require(download.next == 0 && download.file.empty(), "refusal changed the download");
    } else if (step == DownloadStep::Done) {
        require(download.file.size() == download.size &&
                    replayDigest(download.file.data(), download.file.size()) == download.digest,
                "a finished download is not the promised file");
    }
}

void served(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const std::vector<uint8_t> file(data, data + size);
    const std::string digest = replayDigest(file.data(), file.size());
    ReplayDownload download;
    download.matchId = "42";
    DownloadStep step = DownloadStep::More;
    for (uint32_t index = 0; step == DownloadStep::More; ++index) {
        std::vector<std::string> fields;
        require(decodeFields(encodeFields(replayChunkReply("42", file, digest, index)), fields),
                "a chunk reply does not fit a frame");
        step = addReplayChunk(download, fields);
    }
    require(step == DownloadStep::Done && download.file == file, "a served file did not arrive");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> fields;
    if (decodeFields(std::vector<uint8_t>(data, data + size), fields)) hostile(fields);
    hostile(nulPieces(data, size));
    served(data, size);
    return 0;
}
