#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vs3::host {

class Log;

// Ranked results on their way into storage, in the order they came. In the background, a
// thread of the queue writes them, so a room never waits for the database, not even for one
// that hangs; otherwise the caller writes while nothing waits (a tool that plays many matches
// and wants each stored before the next). While the database cannot be reached, results wait
// here, at most `capacity` of them, and are written as soon as it is back. A result beyond the
// capacity, or one the database refuses for good, is dropped and logged.
class ResultQueue {
  public:
    // Writes one result; throws StorageUnavailable while the database cannot take it.
    using Write = std::function<void()>;

    // 256 results: a busy host finishes a ranked match about every 20 s per room, so this
    // holds more than an hour of four rooms' results, a few KiB each.
    static constexpr size_t defaultCapacity = 256;

    ResultQueue(Log& log, bool background, size_t capacity = defaultCapacity,
                double retrySeconds = 1);
    // Stops; results still waiting are named in the log as lost.
    ~ResultQueue();
    ResultQueue(const ResultQueue&) = delete;
    ResultQueue& operator=(const ResultQueue&) = delete;

    // `what` names the result in log lines ("ranked match 12").
    void submit(const std::string& what, Write write);
    size_t waiting();

  private:
    struct Pending {
        std::string what;
        Write write;
        double since = 0;
        bool waited = false;  // told in the log that it waits
    };
    // True when written (or dropped for good), false while the database is away.
    bool attempt(const Pending& pending);
    // The same with the lock let go, marked as the one write under way.
    bool attemptUnlocked(const Pending& pending, std::unique_lock<std::mutex>& lock);
    // Queues behind the others; the lock is held.
    void enqueue(Pending pending, std::unique_lock<std::mutex>& lock);
    void tellWaiting(const std::string& what, size_t waiting);
    void loop();

    Log& log_;
    bool background_;
    size_t capacity_;
    double retrySeconds_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Pending> queue_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace vs3::host
