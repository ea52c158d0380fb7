#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace vs3::host {

// The threads that run the rooms: every job runs again at the time it asks for, on the first
// free thread, never on two at once. One thread per core does the work; when a job overruns a
// tick, a stand-in thread takes over that thread's share until it is back, so a room stuck in a
// long update holds the others back by about one tick at most.
class TickPool {
  public:
    // Runs at (or just after) `due`, monotonic seconds; returns when it wants to run next.
    // An exception leaving a job takes the job out of the pool.
    using Job = std::function<double(double due)>;

    // `threads` 0 = one per core. A job counts as stuck once it has run longer than `overrun`.
    explicit TickPool(unsigned threads = 0, double overrun = 1.0 / 120);
    ~TickPool();
    TickPool(const TickPool&) = delete;
    TickPool& operator=(const TickPool&) = delete;

    uint64_t add(Job job, double due);
    // Takes the job out and waits while it runs; never call it from the job itself.
    void remove(uint64_t id);
    // The job runs as soon as a thread is free rather than at its due time.
    void wake(uint64_t id);
    // Ends every thread after the jobs running now; jobs stay where they are.
    void stop();

    unsigned workers() const { return workers_; }
    // Threads now, stand-ins included (for tests and the status report).
    size_t threads();

  private:
    struct Entry {
        Job job;
        double due = 0;
        uint64_t generation = 0;  // heap entries of older generations are stale
        bool running = false;
        bool removed = false;
        bool woken = false;
    };
    struct Slot {
        std::thread thread;
        double busySince = -1;  // when its current job began; -1 = idle
        bool standIn = false;
        bool finished = false;
    };
    struct Due {
        double at;
        uint64_t id;
        uint64_t generation;
        bool operator>(const Due& other) const { return at > other.at; }
    };

    void work(size_t slot);
    void supervise();
    void schedule(uint64_t id, Entry& entry);
    size_t unstuck(double now) const;
    void spawn(bool standIn);

    const unsigned workers_;
    const double overrun_;
    std::mutex mutex_;
    std::condition_variable wakeup_;
    std::condition_variable finished_;
    std::map<uint64_t, Entry> entries_;
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> heap_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::thread supervisor_;
    uint64_t nextId_ = 1;
    bool stopping_ = false;
};

}  // namespace vs3::host
