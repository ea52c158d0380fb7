#include "accounts/ranked_queue.hpp"

#include <gtest/gtest.h>

namespace vs3::accounts {
namespace {

using Fields = std::vector<std::string>;

TEST(RankedQueue, RepliesReadBackAsWritten) {
    const RankedQueueInfo infos[] = {
        {8, 20, false, std::nullopt},
        {4, std::nullopt, true, std::nullopt},
        {6, 0, true, 754},
        {8, longestFill, true, longestMatchLeft},
    };
    for (const RankedQueueInfo& info : infos) {
        RankedQueueInfo read;
        ASSERT_TRUE(parseRankedQueue(rankedQueueReply(info), read));
        EXPECT_EQ(read.players, info.players);
        EXPECT_EQ(read.fillSeconds, info.fillSeconds);
        EXPECT_EQ(read.matchUnderWay, info.matchUnderWay);
        EXPECT_EQ(read.matchLeft, info.matchLeft);
    }
    EXPECT_EQ(rankedQueueReply({9, 5000, true, -3}), (Fields{"RANKED_QUEUE", "8", "3600", "0"}))
        << "clamped into range";
}

TEST(RankedQueue, HostileRepliesAreRefused) {
    const Fields refused[] = {
        {"RANKED_QUEUE", "8", "20"},          {"RANKED_QUEUE", "8", "20", "NONE", ""},
        {"RANKED_VIEW", "8", "20", "NONE"},   {"RANKED_QUEUE", "3", "20", "NONE"},
        {"RANKED_QUEUE", "9", "20", "NONE"},  {"RANKED_QUEUE", "08", "20", "NONE"},
        {"RANKED_QUEUE", "8", "-1", "NONE"},  {"RANKED_QUEUE", "8", "3601", "NONE"},
        {"RANKED_QUEUE", "8", "off", "NONE"}, {"RANKED_QUEUE", "8", "20", "86401"},
        {"RANKED_QUEUE", "8", "20", "none"},  {"RANKED_QUEUE", "8", "20", " 5"},
        {"RANKED_QUEUE", "8", "", "NONE"},
    };
    for (const Fields& reply : refused) {
        RankedQueueInfo info{5, 7, true, 9};
        EXPECT_FALSE(parseRankedQueue(reply, info)) << reply[1] << " " << reply.back();
        EXPECT_EQ(info.players, 5);
        EXPECT_EQ(info.matchLeft, 9);
    }
}

TEST(RankedQueue, TheWaitingScreenSaysWhyInWords) {
    const struct {
        RankedQueueInfo info;
        int64_t waited;
        const char* reason;
    } cases[] = {
        {{8, 20, false, {}},
         3,
         "A MATCH NEEDS 8 PILOTS - CPU PILOTS FILL THE EMPTY SEATS WITHIN 17 S."},
        {{8, 20, false, {}}, 25, "STARTING SOON - CPU PILOTS FILL THE EMPTY SEATS."},
        {{6, {}, false, {}}, 3, "WAITING FOR 6 PILOTS - THIS SERVER ADDS NO CPU PILOTS."},
        {{8, 20, true, 61},
         3,
         "A RANKED MATCH IS UNDER WAY - YOURS STARTS WHEN IT ENDS, IN ABOUT 2 MIN."},
        {{8, 20, true, 30},
         3,
         "A RANKED MATCH IS UNDER WAY - YOURS STARTS WHEN IT ENDS, ANY "
         "MOMENT NOW."},
        {{8, 20, true, {}}, 3, "A RANKED MATCH IS UNDER WAY - YOURS STARTS WHEN IT ENDS."},
    };
    for (const auto& c : cases) {
        const std::string reason = rankedWaitReason(c.info, c.waited);
        EXPECT_EQ(reason, c.reason);
        EXPECT_LE(reason.size(), 94u);
    }
}

}  // namespace
}  // namespace vs3::accounts
