#include "host/rooms/tick_pool.hpp"

#include <algorithm>
#include <chrono>

#include "net/codec.hpp"

namespace vs3::host {

namespace {

// Stand-ins beyond the workers: rooms stuck for good must not pile up threads without end.
constexpr size_t maxStandIns = 8;
constexpr auto idleWait = std::chrono::milliseconds(100);

// A steady_clock point `seconds` after that clock's epoch, for wait_until on a due time.
std::chrono::steady_clock::time_point at(double seconds) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds)));
}

}  // namespace

// hardware_concurrency may report 0, hence the floor of 1.
TickPool::TickPool(unsigned threads, double overrun)
    : workers_(threads ? threads : std::max(1u, std::thread::hardware_concurrency())),
      overrun_(overrun) {
    // Held across spawning, so new threads and the supervisor block on mutex_ until construction
    // ends.
    std::lock_guard lock(mutex_);
    for (unsigned k = 0; k < workers_; ++k)
        spawn(false);
    supervisor_ = std::thread([this] { supervise(); });
}

TickPool::~TickPool() {
    stop();
}

// Caller holds mutex_. The Slot is heap-owned, so `self` survives reallocation of slots_.
void TickPool::spawn(bool standIn) {
    auto slot = std::make_unique<Slot>();
    slot->standIn = standIn;
    Slot* self = slot.get();
    slots_.push_back(std::move(slot));
    self->thread = std::thread([this, self] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (self->standIn && unstuck(net::now()) > workers_) break;
            if (heap_.empty()) {
                wakeup_.wait_for(lock, idleWait);
                continue;
            }
            const Due top = heap_.top();
            auto found = entries_.find(top.id);
            // Skips records whose entry was erased, was rescheduled since, or is running.
            if (found == entries_.end() || found->second.generation != top.generation ||
                found->second.running) {
                heap_.pop();  // stale
                continue;
            }
            const double now = net::now();
            if (top.at > now) {
                // A new, earlier record notifies wakeup_, so the loop re-reads the top.
                wakeup_.wait_until(lock, at(top.at));
                continue;
            }
            heap_.pop();
            Entry& entry = found->second;
            // Set before unlocking so remove() and wake() defer to this thread, and unstuck() sees
            // how long it has run.
            entry.running = true;
            self->busySince = now;
            lock.unlock();
            double next = 0;
            bool failed = false;
            try {
                // The job gets its scheduled due time, not the actual start time.
                next = entry.job(top.at);
            } catch (...) {
                failed = true;
            }
            lock.lock();
            self->busySince = -1;
            entry.running = false;
            // A removed or throwing job is erased here, which releases remove() waiting on
            // finished_.
            if (entry.removed || failed) {
                entries_.erase(top.id);
                finished_.notify_all();
                continue;
            }
            if (entry.woken) {
                entry.woken = false;
                // A wake() during the run makes the next run immediate.
                next = std::min(next, net::now());
            }
            entry.due = next;
            schedule(top.id, entry);
        }
        self->finished = true;
    });
}

void TickPool::schedule(uint64_t id, Entry& entry) {
    // Invalidates every older heap record of this entry.
    ++entry.generation;
    heap_.push({entry.due, id, entry.generation});
    wakeup_.notify_one();
}

size_t TickPool::unstuck(double now) const {
    size_t count = 0;
    for (const auto& slot : slots_)
        if (!slot->finished && (slot->busySince < 0 || now - slot->busySince <= overrun_)) ++count;
    return count;
}

// Every tick: a thread stuck in one job longer than a tick gets a stand-in, and stand-ins that
// have ended are joined.
void TickPool::supervise() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Wakes every overrun_ seconds, or earlier when an entry is erased or stop begins.
        finished_.wait_for(lock, std::chrono::duration<double>(overrun_));
        if (stopping_) break;
        for (auto it = slots_.begin(); it != slots_.end();) {
            if (!(*it)->finished || !(*it)->standIn) {
                ++it;
                continue;
            }
            std::unique_ptr<Slot> ended = std::move(*it);
            it = slots_.erase(it);
            lock.unlock();
            ended->thread.join();
            lock.lock();
            // Restarts the scan, since slots_ may have changed while the lock was dropped for the
            // join.
            it = slots_.begin();
        }
        if (unstuck(net::now()) < workers_ && slots_.size() < workers_ + maxStandIns) spawn(true);
    }
}

uint64_t TickPool::add(Job job, double due) {
    std::lock_guard lock(mutex_);
    const uint64_t id = nextId_++;
    Entry& entry = entries_[id];
    entry.job = std::move(job);
    entry.due = due;
    schedule(id, entry);
    return id;
}

// An idle entry is erased at once, and its heap records turn stale. A running one is flagged and
// erased by its thread.
void TickPool::remove(uint64_t id) {
    std::unique_lock lock(mutex_);
    auto found = entries_.find(id);
    if (found == entries_.end()) return;
    if (!found->second.running) {
        entries_.erase(found);
        return;
    }
    found->second.removed = true;
    finished_.wait(lock, [&] { return !entries_.contains(id); });
}

void TickPool::wake(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(id);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    if (entry.running) {
        entry.woken = true;
        return;
    }
    const double now = net::now();
    // Already due: moving it earlier would change nothing.
    if (entry.due <= now) return;
    entry.due = now;
    schedule(id, entry);
}

void TickPool::stop() {
    {
        std::lock_guard lock(mutex_);
        // A second call returns at once.
        if (stopping_) return;
        stopping_ = true;
    }
    wakeup_.notify_all();
    finished_.notify_all();
    if (supervisor_.joinable()) supervisor_.join();
    std::vector<std::unique_ptr<Slot>> slots;
    {
        std::lock_guard lock(mutex_);
        slots = std::move(slots_);
    }
    for (auto& slot : slots)
        slot->thread.join();
}

size_t TickPool::threads() {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const auto& slot : slots_)
        if (!slot->finished) ++count;
    return count;
}

}  // namespace vs3::host
