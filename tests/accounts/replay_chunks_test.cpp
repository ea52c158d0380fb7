#include "accounts/replay_chunks.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "accounts/transport.hpp"

namespace vs3::accounts {
namespace {

std::vector<uint8_t> file(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    return bytes;
}

// Every chunk of a file, as the host sends it.
std::vector<Fields> served(const std::vector<uint8_t>& bytes, const std::string& match = "42") {
    const std::string digest = replayDigest(bytes.data(), bytes.size());
    std::vector<Fields> replies;
    for (uint32_t i = 0; i < replayChunkCount(bytes.size()); ++i)
        replies.push_back(replayChunkReply(match, bytes, digest, i));
    return replies;
}

DownloadStep fetch(const std::vector<Fields>& replies, ReplayDownload& d) {
    DownloadStep step = DownloadStep::More;
    for (size_t i = 0; i < replies.size() && step == DownloadStep::More; ++i)
        step = addReplayChunk(d, replies[i]);
    return step;
}

TEST(ReplayChunks, FilesOfEverySizeArriveWholeInFramesOfTheProtocol) {
    for (const size_t size : {1, 1023, 1024, 1025, 2048, 2049, 10000}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> bytes = file(size);
        const std::vector<Fields> replies = served(bytes);
        ASSERT_EQ(replies.size(), (size + 2047) / 2048);
        for (const Fields& reply : replies) {
            Fields decoded;
            ASSERT_TRUE(decodeFields(encodeFields(reply), decoded)) << "fits one frame";
            EXPECT_EQ(decoded, reply);
        }
        ReplayDownload d;
        d.matchId = "42";
        EXPECT_EQ(fetch(replies, d), DownloadStep::Done);
        EXPECT_EQ(d.file, bytes);
    }
}

TEST(ReplayChunks, RepliesWithAWrongLengthChunkOrHashAreRefused) {
    const std::vector<Fields> replies = served(file(3000));  // chunks of 2048 and 952 bytes
    const std::function<void(Fields&)> faults[] = {
        [](Fields& f) { f[0] = "REPLAYS"; },
        [](Fields& f) { f[1] = "43"; },          // another match
        [](Fields& f) { f[2] = "1"; },           // another chunk than asked for
        [](Fields& f) { f[2] = "00"; },          // not canonical
        [](Fields& f) { f[3] = "3"; },           // count that does not fit the size
        [](Fields& f) { f[4] = "4097"; },        // size that does not fit the count
        [](Fields& f) { f[4] = "0"; },           // empty file
        [](Fields& f) { f[4] = "9999999999"; },  // beyond any replay
        [](Fields& f) { f[5][0] = 'A'; },        // upper-case digest
        [](Fields& f) { f[5].pop_back(); },      // short digest
        [](Fields& f) { f[6].pop_back(); },      // first part short
        [](Fields& f) { f[7] += 'x'; },          // chunk too long
        [](Fields& f) {  // the first field not full while the second holds bytes
            f[7].insert(f[7].begin(), f[6].back());
            f[6].pop_back();
        },
        [](Fields& f) { f.push_back(""); },  // an extra field
        [](Fields& f) { f.pop_back(); },     // a missing one
    };
    for (size_t k = 0; k < std::size(faults); ++k) {
        SCOPED_TRACE(k);
        Fields reply = replies[0];
        faults[k](reply);
        ReplayChunk chunk;
        chunk.digest = "kept";
        EXPECT_FALSE(parseReplayChunk(reply, "42", 0, chunk));
        EXPECT_EQ(chunk.digest, "kept") << "a refusal writes nothing";
        ReplayDownload d;
        d.matchId = "42";
        EXPECT_EQ(addReplayChunk(d, reply), DownloadStep::Refused);
        EXPECT_EQ(d.next, 0u);
    }
}

TEST(ReplayChunks, ALaterChunkMustAgreeWithTheFirstAndTheWholeWithItsHash) {
    const std::vector<uint8_t> bytes = file(3000);
    const std::vector<Fields> replies = served(bytes);
    // A second chunk of another file of the same size claims another digest.
    std::vector<uint8_t> other = bytes;
    other[2999] ^= 1;
    ReplayDownload d;
    d.matchId = "42";
    ASSERT_EQ(addReplayChunk(d, replies[0]), DownloadStep::More);
    EXPECT_EQ(addReplayChunk(d, served(other)[1]), DownloadStep::Refused);
    // The same digest over a changed byte: the whole file does not match it.
    Fields tampered = replies[1];
    tampered[7].back() ^= 1;
    EXPECT_EQ(addReplayChunk(d, tampered), DownloadStep::Refused);
    EXPECT_EQ(d.next, 1u) << "the download waits for a good second chunk";
    EXPECT_EQ(addReplayChunk(d, replies[1]), DownloadStep::Done);
    EXPECT_EQ(d.file, bytes);
}

}  // namespace
}  // namespace vs3::accounts
