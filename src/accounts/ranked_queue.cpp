/*
 * Encodes, decodes and explains the ranked-queue reply. rankedQueueReply clamps each number into
 * the range that parseRankedQueue checks. parseRankedQueue fills a local RankedQueueInfo and
 * copies it out only once all five fields pass, so a refused reply leaves the caller's info as it
 * was. rankedWaitReason turns a parsed info, plus the seconds the pilot has waited, into the line
 * for the waiting screen.
 */
#include "accounts/ranked_queue.hpp"

#include <algorithm>

#include "accounts/pages.hpp"

namespace vs3::accounts {
namespace {

// Both bounds are inclusive. out is written only when the text reads as a number within them.
bool numberIn(const std::string& text, int64_t low, int64_t high, int64_t& out) {
    int64_t value = 0;
    if (!historyInteger(text, value) || value < low || value > high) return false;
    out = value;
    return true;
}

}  // namespace

std::vector<std::string> rankedQueueReply(const RankedQueueInfo& info) {
    std::string match = "NONE";
    // matchLeft is sent only with matchUnderWay set; otherwise it is dropped and the field reads
    // NONE.
    if (info.matchUnderWay)
        match = info.matchLeft
                    ? std::to_string(std::clamp<int64_t>(*info.matchLeft, 0, longestMatchLeft))
                    : "UNKNOWN";
    return {"RANKED_QUEUE", std::to_string(std::clamp<int32_t>(info.players, 4, 8)),
            info.fillSeconds
                ? std::to_string(std::clamp<int64_t>(*info.fillSeconds, 0, longestFill))
                : "OFF",
            match, std::to_string(std::clamp<int32_t>(info.queued, 1, longestQueue))};
}

bool parseRankedQueue(const std::vector<std::string>& fields, RankedQueueInfo& info) {
    if (fields.size() != 5 || fields[0] != "RANKED_QUEUE") return false;
    RankedQueueInfo parsed;
    int64_t players = 0;
    if (!numberIn(fields[1], 4, 8, players)) return false;
    parsed.players = static_cast<int32_t>(players);
    // Any text other than exactly "OFF" must be a number from 0 to 3600, so "off" is refused.
    if (fields[2] != "OFF") {
        int64_t fill = 0;
        if (!numberIn(fields[2], 0, longestFill, fill)) return false;
        parsed.fillSeconds = fill;
    }
    if (fields[3] != "NONE") {
        parsed.matchUnderWay = true;
        // "UNKNOWN" sets matchUnderWay but leaves matchLeft empty.
        if (fields[3] != "UNKNOWN") {
            int64_t left = 0;
            if (!numberIn(fields[3], 0, longestMatchLeft, left)) return false;
            parsed.matchLeft = left;
        }
    }
    int64_t queued = 0;
    if (!numberIn(fields[4], 1, longestQueue, queued)) return false;
    parsed.queued = static_cast<int32_t>(queued);
    info = parsed;
    return true;
}

std::string rankedWaitReason(const RankedQueueInfo& info, int64_t waited) {
    const std::string seats = std::to_string(info.players);
    // missing goes negative when more pilots queue than there are seats. The min below caps the
    // count shown, so 10 queued for 8 seats reads "8 OF 8".
    const int32_t missing = info.players - info.queued;
    const std::string here = std::to_string(std::min(info.queued, info.players)) + " OF " + seats;
    // Without CPU pilots the seats must fill first, whatever else the queue waits for.
    if (!info.fillSeconds && missing > 0)
        return "WAITING FOR " + std::to_string(missing) +
               (missing == 1 ? " MORE PILOT (" : " MORE PILOTS (") + here +
               " HERE) - THIS SERVER ADDS NO CPU PILOTS.";
    if (info.matchUnderWay) {
        const std::string head =
            "EVERY RANKED ROOM HAS A MATCH UNDER WAY - YOURS CAN START WHEN ONE ENDS";
        if (!info.matchLeft) return head + ".";
        if (*info.matchLeft < 60) return head + ", ANY MOMENT NOW.";
        // Rounds up to whole minutes: 61 s gives 2 MIN, and 120 s also gives 2.
        const int64_t minutes = (*info.matchLeft + 59) / 60;
        return head + ", IN ABOUT " + std::to_string(minutes) + " MIN.";
    }
    if (missing <= 0) return "STARTING SOON - ALL " + seats + " PILOTS ARE HERE.";
    // fillSeconds is set here, since without it every path returned above. A negative waited
    // counts as 0, so a fill of 120 after 45 s leaves 75 S.
    const int64_t left = *info.fillSeconds - std::max<int64_t>(waited, 0);
    if (left <= 0) return "STARTING SOON - CPU PILOTS FILL THE EMPTY SEATS.";
    return "PILOTS HERE: " + here + " - CPU PILOTS FILL THE EMPTY SEATS WITHIN " +
           std::to_string(left) + " S.";
}

}  // namespace vs3::accounts
