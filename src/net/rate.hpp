#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace vs3::net {

// A token bucket refilled continuously; times are seconds of net::now().
struct Rate {
    double tokens = 0;
    double last = 0;  // 0 = never used; a new bucket starts full

    // Takes one token if one is available.
    bool allow(double now, double perSecond, double burst);
};

// One bucket per source plus one shared by all. The source table is bounded and swept of idle
// entries, so spoofed addresses cannot grow it.
struct Gate {
    struct Source {
        Rate rate;
        double seen = 0;
    };

    static constexpr size_t maxSources = 1024;
    static constexpr double sweepInterval = 1.0;
    static constexpr double idleAfter = 10.0;

    Rate total;
    double lastSweep = 0;
    std::map<uint32_t, Source> sources;  // keyed by IPv4 address

    // Admits one request when both the source's bucket and the shared bucket grant a token.
    // A source refused by its own bucket takes nothing from the shared one.
    bool allow(uint32_t source, double now, double sourcePerSecond, double sourceBurst,
               double totalPerSecond, double totalBurst);
};

}  // namespace vs3::net
