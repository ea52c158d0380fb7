/*
 * Keeps two lock-free histograms in 20 µs buckets, one for update durations and one for lateness,
 * and reads quantiles from them.
 */
#include "host/rooms/update_times.hpp"

#include <algorithm>
#include <cmath>

namespace vs3::host {

void UpdateTimes::add(Counts& counts, double seconds) {
    // Example: 0.00105 s gives 52.5, which floors to bucket 52. Negatives go to bucket 0, and 0.1
    // s or more goes to the last bucket.
    const double index = std::floor(std::max(0.0, seconds) / step);
    counts[static_cast<size_t>(std::min(index, static_cast<double>(steps)))].fetch_add(
        1, std::memory_order_relaxed);
}

void UpdateTimes::record(double seconds, double lateSeconds) {
    add(updates_, seconds);
    add(lateness_, lateSeconds);
}

uint64_t UpdateTimes::count() const {
    uint64_t total = 0;
    for (const auto& c : updates_)
        total += c.load(std::memory_order_relaxed);
    return total;
}

void UpdateTimes::clear() {
    for (auto* counts : {&updates_, &lateness_})
        for (auto& c : *counts)
            c.store(0, std::memory_order_relaxed);
}

double UpdateTimes::quantile(const Counts& counts, double p) {
    uint64_t total = 0;
    for (const auto& c : counts)
        total += c.load(std::memory_order_relaxed);
    if (total == 0) return 0;
    // Example: p = 0.5 over 10 updates wants 5. If bucket 52 reaches it, the result is 53 × 0.02 =
    // 1.06 ms.
    const auto wanted = static_cast<uint64_t>(std::ceil(p * static_cast<double>(total)));
    uint64_t seen = 0;
    for (size_t k = 0; k <= steps; ++k) {
        seen += counts[k].load(std::memory_order_relaxed);
        // The upper edge of the step: a quantile never reads better than it was.
        if (seen >= wanted) return static_cast<double>(k + 1) * step * 1000;
    }
    return static_cast<double>(steps + 1) * step * 1000;
}

}  // namespace vs3::host
