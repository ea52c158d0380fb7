/*
 * Checks the RANKED_QUEUE reply that tells a waiting player about the queue, and the sentence
 * shown while waiting. A reply carries the room size, the seconds before CPU pilots fill seats,
 * the seconds left in a running match or NONE, and the count queued. The parser must refuse
 * anything out of range or not canonical and leave its output as it was.
 */
#include "accounts/ranked_queue.hpp"

#include <gtest/gtest.h>

namespace vs3::accounts {
namespace {

using Fields = std::vector<std::string>;

TEST(RankedQueue, RepliesReadBackAsWritten) {
    // The cases cover a room without a running match, one without CPU fill, a match nearly over,
    // and the longest values the writer is meant to carry.
    const RankedQueueInfo infos[] = {
        {8, 20, false, std::nullopt, 1},
        {4, std::nullopt, true, std::nullopt, 3},
        {6, 0, true, 754, 6},
        {8, longestFill, true, longestMatchLeft, longestQueue},
    };
    for (const RankedQueueInfo& info : infos) {
        RankedQueueInfo read;
        ASSERT_TRUE(parseRankedQueue(rankedQueueReply(info), read));
        EXPECT_EQ(read.players, info.players);
        EXPECT_EQ(read.fillSeconds, info.fillSeconds);
        EXPECT_EQ(read.matchUnderWay, info.matchUnderWay);
        EXPECT_EQ(read.matchLeft, info.matchLeft);
        EXPECT_EQ(read.queued, info.queued);
    }
    // Nine players, 5000 seconds of fill, -3 seconds left and 0 queued are written as 8, 3600, 0
    // and 1.
    EXPECT_EQ(rankedQueueReply({9, 5000, true, -3, 0}),
              (Fields{"RANKED_QUEUE", "8", "3600", "0", "1"}))
        << "clamped into range";
}

TEST(RankedQueue, HostileRepliesAreRefused) {
    // Refused bounds: rooms of 3 or 9 players, fill of -1 or 3601 seconds, 86401 seconds left, and
    // 0 or 1000 queued. Also refused are leading zeros, spaces, lower-case none, empty fields and
    // wrong field counts.
    const Fields refused[] = {
        {"RANKED_QUEUE", "8", "20", "NONE"},         {"RANKED_QUEUE", "8", "20", "NONE", "1", ""},
        {"RANKED_VIEW", "8", "20", "NONE", "1"},     {"RANKED_QUEUE", "3", "20", "NONE", "1"},
        {"RANKED_QUEUE", "9", "20", "NONE", "1"},    {"RANKED_QUEUE", "08", "20", "NONE", "1"},
        {"RANKED_QUEUE", "8", "-1", "NONE", "1"},    {"RANKED_QUEUE", "8", "3601", "NONE", "1"},
        {"RANKED_QUEUE", "8", "off", "NONE", "1"},   {"RANKED_QUEUE", "8", "20", "86401", "1"},
        {"RANKED_QUEUE", "8", "20", "none", "1"},    {"RANKED_QUEUE", "8", "20", " 5", "1"},
        {"RANKED_QUEUE", "8", "", "NONE", "1"},      {"RANKED_QUEUE", "8", "20", "NONE", "0"},
        {"RANKED_QUEUE", "8", "20", "NONE", "1000"}, {"RANKED_QUEUE", "8", "20", "NONE", "02"},
        {"RANKED_QUEUE", "8", "20", "NONE", ""},     {"NOT_QUEUED"},
    };
    for (const Fields& reply : refused) {
        // Marker values that each refusal must keep.
        RankedQueueInfo info{5, 7, true, 9, 4};
        EXPECT_FALSE(parseRankedQueue(reply, info)) << reply[1] << " " << reply.back();
        EXPECT_EQ(info.players, 5);
        EXPECT_EQ(info.matchLeft, 9);
        EXPECT_EQ(info.queued, 4);
    }
}

// A queue waits for running matches only when every ranked room has one; without CPU pilots
// the missing pilots come first, whatever else it waits for.
TEST(RankedQueue, TheWaitingScreenSaysWhyInWords) {
    // With 20 seconds of fill and 3 waited, the fill comes in 17 seconds; once the fill time has
    // passed, the text says the match starts soon. 61 seconds left reads as about 2 minutes and 30
    // as any moment now; with no estimate the time is left out.
    const struct {
        RankedQueueInfo info;
        int64_t waited;
        const char* reason;
    } cases[] = {
        {{8, 20, false, {}, 3},
         3,
         "PILOTS HERE: 3 OF 8 - CPU PILOTS FILL THE EMPTY SEATS WITHIN 17 S."},
        {{8, 20, false, {}, 1}, 25, "STARTING SOON - CPU PILOTS FILL THE EMPTY SEATS."},
        {{8, 20, false, {}, 9}, 3, "STARTING SOON - ALL 8 PILOTS ARE HERE."},
        {{6, {}, false, {}, 1},
         3,
         "WAITING FOR 5 MORE PILOTS (1 OF 6 HERE) - THIS SERVER ADDS NO CPU PILOTS."},
        {{6, {}, true, 600, 5},
         3,
         "WAITING FOR 1 MORE PILOT (5 OF 6 HERE) - THIS SERVER ADDS NO CPU PILOTS."},
        {{6, {}, false, {}, 6}, 3, "STARTING SOON - ALL 6 PILOTS ARE HERE."},
        {{6, {}, true, 61, 6},
         3,
         "EVERY RANKED ROOM HAS A MATCH UNDER WAY - YOURS CAN START WHEN ONE ENDS, IN ABOUT 2 "
         "MIN."},
        {{8, 20, true, 30, 1},
         3,
         "EVERY RANKED ROOM HAS A MATCH UNDER WAY - YOURS CAN START WHEN ONE ENDS, ANY MOMENT "
         "NOW."},
        {{8, 20, true, {}, 1},
         30,
         "EVERY RANKED ROOM HAS A MATCH UNDER WAY - YOURS CAN START WHEN ONE ENDS."},
    };
    for (const auto& c : cases) {
        const std::string reason = rankedWaitReason(c.info, c.waited);
        EXPECT_EQ(reason, c.reason);
        // Each sentence stays within 94 bytes, including the one built from the longest values.
        EXPECT_LE(reason.size(), 94u);
    }
    EXPECT_LE(rankedWaitReason({8, 0, true, longestMatchLeft, longestQueue}, 0).size(), 94u);
}

}  // namespace
}  // namespace vs3::accounts
