#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a pilot waiting in the ranked queue is told about the wait. The request "ranked-queue"
// sends the ticket and join key; the reply is "RANKED_QUEUE", the seats of a ranked match (4 to
// 8), the seconds after which CPU pilots fill a match for the longest-waiting pilot ("OFF" when
// the server never fills with CPU pilots) and the state of a ranked match under way: "NONE",
// "UNKNOWN" when one runs but its end cannot be told, or the seconds it has left about.
namespace vs3::accounts {

inline constexpr int64_t longestFill = 3600;
inline constexpr int64_t longestMatchLeft = 86400;

struct RankedQueueInfo {
    int32_t players = 8;
    std::optional<int64_t> fillSeconds;  // none: CPU pilots never fill
    bool matchUnderWay = false;
    std::optional<int64_t> matchLeft;  // with a match under way, when the server can tell
};

// The reply's fields, as the host sends them; numbers beyond their range are clamped.
std::vector<std::string> rankedQueueReply(const RankedQueueInfo& info);
// Exactly four fields as above, numbers canonical and in range; info untouched on failure.
bool parseRankedQueue(const std::vector<std::string>& fields, RankedQueueInfo& info);

// Why the pilot waits, for the waiting screen, after `waited` seconds in the queue. The fill
// time counts from the longest wait, which is at least the pilot's own.
std::string rankedWaitReason(const RankedQueueInfo& info, int64_t waited);

}  // namespace vs3::accounts
