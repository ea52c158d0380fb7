// Feeds hostile "RANKED_QUEUE" replies to their reader: NUL-separated fields.
#include "accounts/ranked_queue.hpp"
#include "page_input.hpp"
#include "require.hpp"

using namespace vs3::accounts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> fields = nulPieces(data, size);
    RankedQueueInfo info;
    // A refused reply has no output to compare.
    if (!parseRankedQueue(fields, info)) return 0;
    // The seat count must be 4 to 8, and the fill time is optional but, when present, runs from 0
    // to longestFill.
    require(info.players >= 4 && info.players <= 8, "seat count out of range");
    require(!info.fillSeconds || (*info.fillSeconds >= 0 && *info.fillSeconds <= longestFill),
            "fill time out of range");
    // Time left is allowed only while a match is under way.
    require(info.matchUnderWay || !info.matchLeft, "time left without a match");
    require(info.queued >= 1 && info.queued <= longestQueue, "queue length out of range");
    // Accepted info must rebuild the very same field list.
    require(rankedQueueReply(info) == fields, "a reply that does not round-trip");
    // With 0 as its second argument, the reason text may be at most 94 characters.
    require(rankedWaitReason(info, 0).size() <= 94, "a reason wider than the waiting screen");
    return 0;
}
