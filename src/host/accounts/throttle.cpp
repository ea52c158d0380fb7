/*
 * Keeps, for each key, a deque of event times within the sliding window, all guarded by one mutex.
 * prune drops the times that have left the window. allowed counts a key's events, record appends a
 * time and bounds both the deque and the number of keys, and take combines the two.
 */
#include "host/accounts/throttle.hpp"

namespace vs3::host {

Throttle::Throttle(size_t limit, double window, size_t maxKeys)
    : limit_(limit), window_(window), maxKeys_(maxKeys) {}

void Throttle::prune(std::deque<double>& times, double now) const {
    // A time exactly window_ old has left the window: with window 60, an event at 0 no longer
    // counts at now 60.
    while (!times.empty() && times.front() <= now - window_)
        times.pop_front();
}

bool Throttle::allowed(const std::string& key, double now) {
    std::lock_guard lock(mutex_);
    auto it = events_.find(key);
    // An unseen key has no events, so it is allowed whenever limit_ is above zero.
    if (it == events_.end()) return limit_ > 0;
    prune(it->second, now);
    return it->second.size() < limit_;
}

void Throttle::record(const std::string& key, double now) {
    std::lock_guard lock(mutex_);
    // Eviction happens only when a new key would go past maxKeys_; recording for an existing key
    // never evicts.
    if (events_.size() >= maxKeys_ && events_.find(key) == events_.end()) {
        // Forget quiet keys first; if everything is busy, the oldest.
        for (auto it = events_.begin(); it != events_.end();) {
            prune(it->second, now);
            it = it->second.empty() ? events_.erase(it) : std::next(it);
        }
        if (events_.size() >= maxKeys_) {
            auto oldest = events_.begin();
            for (auto it = events_.begin(); it != events_.end(); ++it)
                if (it->second.back() < oldest->second.back()) oldest = it;
            events_.erase(oldest);
        }
    }
    auto& times = events_[key];
    prune(times, now);
    times.push_back(now);
    // At most limit+1 times are kept per key. That is enough for allowed() to see the limit is
    // reached, and a flood of records cannot grow the deque.
    while (times.size() > limit_ + 1)
        times.pop_front();
}

bool Throttle::take(const std::string& key, double now) {
    if (!allowed(key, now)) return false;
    record(key, now);
    return true;
}

void Throttle::clear(const std::string& key) {
    std::lock_guard lock(mutex_);
    events_.erase(key);
}

}  // namespace vs3::host
