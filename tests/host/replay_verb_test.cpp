// Ranked replays over the account service: the recording comes back whole, chunk by chunk,
// through both credentials, and what cannot be served gets a status word.
#include <gtest/gtest.h>

#include "accounts/replay_chunks.hpp"
#include "service_fixture.hpp"

namespace vs3::host {
namespace {

using accounts::Fields;

class ReplayVerbTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override { VS3_NEED_BACKEND(); }
};
VS3_BOTH_BACKENDS(ReplayVerbTest);

std::vector<uint8_t> recording(size_t size) {
    std::vector<uint8_t> file(size);
    for (size_t i = 0; i < size; ++i)
        file[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    return file;
}

// Fetches a whole recording the way the game does; the step that ended it.
accounts::DownloadStep download(ServiceFixture& host, const std::vector<std::string>& credentials,
                                const std::string& match, std::vector<uint8_t>& file) {
    accounts::ReplayDownload d;
    d.matchId = match;
    accounts::DownloadStep step = accounts::DownloadStep::More;
    while (step == accounts::DownloadStep::More) {
        Fields request = credentials;
        request.push_back(match);
        request.push_back(std::to_string(d.next));
        step = accounts::addReplayChunk(d, host.ask(request));
    }
    file = d.file;
    return step;
}

TEST_P(ReplayVerbTest, ARecordingArrivesWholeByTicketAndByLogin) {
    ServiceFixture host(ServiceFixture::cheap(), GetParam());
    host.makeAccount("Watcher", "password123");
    const Fields login = host.ask({"login", "Watcher", "password123"});
    ASSERT_EQ(login.at(0), "AUTHENTICATED");
    ASSERT_TRUE(host.tickets.claim(std::stoull(login.at(1)), 1, 2));
    // One byte, a chunk and one more, and a long one that ends part way into a second field.
    for (const size_t size : {size_t{1}, size_t{2049}, size_t{40000}}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> file = recording(size);
        const auto match = static_cast<int64_t>(size);
        host.storage.storeReplay(match, 100, file);
        std::vector<uint8_t> got;
        EXPECT_EQ(download(host, {"replay-ticket", login[1], login[2]}, std::to_string(match), got),
                  accounts::DownloadStep::Done);
        EXPECT_EQ(got, file);
        if (size == 2049) {
            EXPECT_EQ(download(host, {"replay-login", "Watcher", "password123"}, "2049", got),
                      accounts::DownloadStep::Done);
            EXPECT_EQ(got, file);
        }
    }
    const struct {
        std::vector<std::string> args;
        const char* status;
    } cases[] = {
        {{"999", "0"}, "UNKNOWN_REPLAY"}, {{"1", "1"}, "INVALID_REQUEST"},  // past the last chunk
        {{"0", "0"}, "INVALID_REQUEST"},  {{"01", "0"}, "INVALID_REQUEST"},
        {{"1", "-1"}, "INVALID_REQUEST"}, {{"1"}, "INVALID_REQUEST"},
    };
    for (const auto& c : cases) {
        Fields request = {"replay-ticket", login[1], login[2]};
        request.insert(request.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(host.ask(request), Fields{c.status}) << c.args[0];
    }
    EXPECT_EQ(host.ask({"replay-ticket", "1", std::string(64, 'a'), "1", "0"}),
              Fields{"INVALID_TICKET"});
    EXPECT_EQ(host.ask({"replay-login", "Watcher", "wrong-password", "1", "0"}),
              Fields{"LOGIN_FAILED"});
}

}  // namespace
}  // namespace vs3::host
