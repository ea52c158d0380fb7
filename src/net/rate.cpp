#include "net/rate.hpp"

#include <algorithm>
#include <limits>

namespace vs3::net {

namespace {

// Clock differences in double seconds come out a hair short (1 ms after t = 1000 s refills
// 0.99999999997 tokens at 1000/s); a billionth of a token is not worth a refusal.
constexpr double roundingSlack = 1e-9;

// A full table is swept at most once a second; a new source gets in only if that frees a slot.
bool makeRoom(Gate& gate, double now) {
    if (gate.sources.size() < Gate::maxSources) return true;
    if (now - gate.lastSweep < Gate::sweepInterval) return false;
    gate.lastSweep = now;
    std::erase_if(gate.sources,
                  [now](const auto& entry) { return now - entry.second.seen > Gate::idleAfter; });
    return gate.sources.size() < Gate::maxSources;
}

}  // namespace

bool Rate::allow(double now, double perSecond, double burst) {
    if (last == 0) {
        last = now;
        tokens = burst;
    }
    // A caller's older `now` must not drain the bucket.
    double elapsed = std::max(0.0, now - last);
    tokens = std::min(tokens + elapsed * perSecond, burst);
    // 0 marks a bucket never used, so a bucket used at time 0 keeps the smallest positive
    // time instead; otherwise it would count as new and start full again on every request.
    last = now != 0 ? now : std::numeric_limits<double>::denorm_min();
    if (tokens + roundingSlack < 1) return false;
    tokens -= 1;
    return true;
}

bool Gate::allow(uint32_t source, double now, double sourcePerSecond, double sourceBurst,
                 double totalPerSecond, double totalBurst) {
    auto found = sources.find(source);
    if (found == sources.end()) {
        if (!makeRoom(*this, now)) return false;
        found = sources.emplace(source, Source{}).first;
    }
    found->second.seen = now;
    if (!found->second.rate.allow(now, sourcePerSecond, sourceBurst)) return false;
    return total.allow(now, totalPerSecond, totalBurst);
}

}  // namespace vs3::net
