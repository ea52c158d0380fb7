#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a pilot waiting in the ranked queue is told about the wait. The request "ranked-queue"
// sends the ticket and join key; the reply is "RANKED_QUEUE", the seats of a ranked match (4 to
// 8), the seconds after which CPU pilots fill a match for the longest-waiting pilot ("OFF" when
// the server never fills with CPU pilots), the state of the matches the queue waits for:
// "NONE" while a room is free to start the next one, else (every ranked room of the server
// has a match under way) "UNKNOWN" when their end cannot be told, or about the seconds until
// the first ends; and the pilots in the queue, the asker included. A pilot not in a ranked
// queue gets "NOT_QUEUED".
namespace vs3::accounts {

inline constexpr int64_t longestFill = 3600;
inline constexpr int64_t longestMatchLeft = 86400;
inline constexpr int32_t longestQueue = 999;

struct RankedQueueInfo {
    int32_t players = 8;
    std::optional<int64_t> fillSeconds;  // none: CPU pilots never fill
    bool matchUnderWay = false;          // every ranked room is in a match
    std::optional<int64_t> matchLeft;    // with matches under way, when the server can tell
    int32_t queued = 1;                  // pilots in the queue, the asker included
};

// The reply's fields, as the host sends them; numbers beyond their range are clamped.
std::vector<std::string> rankedQueueReply(const RankedQueueInfo& info);
// Exactly five fields as above, numbers canonical and in range; info untouched on failure.
bool parseRankedQueue(const std::vector<std::string>& fields, RankedQueueInfo& info);

// Why the pilot waits, for the waiting screen, after `waited` seconds in the queue. The fill
// time counts from the longest wait, which is at least the pilot's own.
std::string rankedWaitReason(const RankedQueueInfo& info, int64_t waited);

}  // namespace vs3::accounts
