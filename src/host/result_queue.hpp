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

// Ranked results on their way into storage. A result is written at once while the database
// answers. While it does not, results wait here in the order they came, at most `capacity` of
// them, and a background thread writes them as soon as it is back; a room never waits for that.
// A result beyond the capacity, or one the database refuses for good, is dropped and logged.
class ResultQueue {
  public:
    // Writes one result; throws StorageUnavailable while the database cannot take it.
    using Write = std::function<void()>;

    // 256 results: a busy host finishes a ranked match about every 20 s per room, so this
    // holds more than an hour of four rooms' results, a few KiB each.
    static constexpr size_t defaultCapacity = 256;

    explicit ResultQueue(Log& log, size_t capacity = defaultCapacity, double retrySeconds = 1);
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
    };
    // True when written (or dropped for good), false while the database is away.
    bool attempt(const Pending& pending);
    void loop();

    Log& log_;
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
