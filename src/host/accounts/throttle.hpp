#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace vs3::host {

// Counts events per key (an account or a source address) in a sliding window. Bounded: when
// full, the entry that was quiet longest is dropped.
class Throttle {
  public:
    Throttle(size_t limit, double window, size_t maxKeys = 65536);

    // True when the key has fewer than limit events inside the window ending at now.
    bool allowed(const std::string& key, double now);
    void record(const std::string& key, double now);
    // allowed() and, when allowed, record() in one step.
    bool take(const std::string& key, double now);
    void clear(const std::string& key);

  private:
    void prune(std::deque<double>& times, double now) const;

    std::mutex mutex_;
    size_t limit_;
    double window_;
    size_t maxKeys_;
    std::map<std::string, std::deque<double>> events_;
};

}  // namespace vs3::host
