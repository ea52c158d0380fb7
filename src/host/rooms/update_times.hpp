#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vs3::host {

// How long room updates take and how late they start, for every room of a pool: a histogram
// of 20-microsecond steps up to 100 ms, filled by the pool's threads without a lock.
class UpdateTimes {
  public:
    void record(double seconds, double lateSeconds);
    // The p-quantile (0 < p <= 1) in milliseconds; 0 before any update. The last step holds
    // everything of 100 ms and more.
    double updateMs(double p) const { return quantile(updates_, p); }
    double latenessMs(double p) const { return quantile(lateness_, p); }
    uint64_t count() const;
    // Starts counting afresh (after a warm-up).
    void clear();

  private:
    static constexpr double step = 20e-6;
    static constexpr size_t steps = 5000;
    using Counts = std::array<std::atomic<uint64_t>, steps + 1>;
    static void add(Counts& counts, double seconds);
    static double quantile(const Counts& counts, double p);

    Counts updates_{};
    Counts lateness_{};
};

}  // namespace vs3::host
