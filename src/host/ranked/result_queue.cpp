/*
 * Carries ranked results into storage in arrival order through a mutex-guarded deque and one
 * worker thread. In foreground mode submit writes inline only when nothing is queued or being
 * written; otherwise the result is queued and loop writes the front, retrying every retrySeconds
 * while the database throws StorageUnavailable. writing_ marks the single write under way, so
 * submit and the worker never write at once and a new result cannot overtake a queued one. The
 * waited flag records that a result's wait was announced, so each wait is logged once and its end
 * reported.
 */
#include "host/ranked/result_queue.hpp"

#include <chrono>
#include <cmath>

#include "host/log.hpp"
#include "host/storage/storage.hpp"
#include "net/codec.hpp"

namespace vs3::host {

ResultQueue::ResultQueue(Log& log, bool background, size_t capacity, double retrySeconds)
    : log_(log), background_(background), capacity_(capacity), retrySeconds_(retrySeconds) {
    // The worker runs in both modes; in foreground mode it only writes what submit had to queue.
    worker_ = std::thread([this] { loop(); });
}

ResultQueue::~ResultQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // After the join the worker has exited, so queue_ is read without the lock; what is left is
    // logged as lost and never written.
    worker_.join();
    for (const Pending& p : queue_)
        log_.event("result_lost",
                   p.what + " result lost: the database was still unreachable at shutdown",
                   {{"result", p.what}});
}

size_t ResultQueue::waiting() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool ResultQueue::attempt(const Pending& pending) {
    try {
        pending.write();
        return true;
    } catch (const StorageUnavailable&) {
        return false;
    } catch (const std::exception& e) {
        log_.event("result_dropped", pending.what + " result dropped: " + e.what(),
                   {{"result", pending.what}, {"reason", e.what()}});
        return true;
    }
}

bool ResultQueue::attemptUnlocked(const Pending& pending, std::unique_lock<std::mutex>& lock) {
    // The lock is released for the write, so submit and waiting() never block on a hanging
    // database; writing_ keeps anyone else from starting a second write meanwhile.
    writing_ = true;
    lock.unlock();
    const bool done = attempt(pending);
    lock.lock();
    writing_ = false;
    return done;
}

void ResultQueue::tellWaiting(const std::string& what, size_t waiting) {
    log_.event("result_waiting",
               what + " result waits for the database (" + std::to_string(waiting) + " waiting)",
               {{"result", what}, {"waiting", waiting}});
}

void ResultQueue::submit(const std::string& what, Write write) {
    Pending pending{what, std::move(write), net::now(), false};
    std::unique_lock lock(mutex_);
    // The inline write happens only with nothing ahead, so order is kept; the notify below wakes a
    // worker that was waiting for writing_ to clear.
    if (!background_ && queue_.empty() && !writing_) {
        if (attemptUnlocked(pending, lock)) {
            changed_.notify_all();
            return;
        }
        // The inline attempt failed, so enqueue announces the wait at once.
        pending.waited = true;
    }
    enqueue(std::move(pending), lock);
}

void ResultQueue::enqueue(Pending pending, std::unique_lock<std::mutex>& lock) {
    // A full queue drops the newcomer rather than an older result; with capacity 0, every result
    // that reaches the queue is dropped.
    if (queue_.size() >= capacity_) {
        lock.unlock();
        log_.event("result_dropped",
                   pending.what + " result dropped: " + std::to_string(capacity_) +
                       " results already wait for the database",
                   {{"result", pending.what}, {"reason", "queue full"}});
        return;
    }
    // Behind a result that waits for the database, this one waits too.
    if (!queue_.empty() && queue_.back().waited) pending.waited = true;
    const bool tell = pending.waited;
    const std::string what = pending.what;
    queue_.push_back(std::move(pending));
    const size_t waiting = queue_.size();
    lock.unlock();
    changed_.notify_all();
    if (tell) tellWaiting(what, waiting);
}

void ResultQueue::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Wakes on stop or when there is work that nobody is writing, including right after an
        // inline write in submit finishes.
        changed_.wait(lock, [this] { return stopping_ || (!queue_.empty() && !writing_); });
        if (stopping_) break;
        Pending& front = queue_.front();
        if (attemptUnlocked(front, lock)) {
            const Pending finished = std::move(queue_.front());
            queue_.pop_front();
            const size_t left = queue_.size();
            lock.unlock();
            if (finished.waited) {
                const long seconds = std::lround(net::now() - finished.since);
                log_.event(
                    "result_stored",
                    finished.what + " result stored after waiting " + std::to_string(seconds) +
                        " s (" + std::to_string(left) + " still waiting)",
                    {{"result", finished.what}, {"waited_seconds", seconds}, {"waiting", left}});
            }
            lock.lock();
            continue;
        }
        // This is the front's first failure: every queued result is marked and the wait is logged
        // once, not once per retry.
        if (!front.waited) {
            // Everything queued waits with it.
            for (Pending& p : queue_)
                p.waited = true;
            const std::string what = front.what;
            const size_t waiting = queue_.size();
            lock.unlock();
            tellWaiting(what, waiting);
            lock.lock();
        }
        // Sleeps retrySeconds (1 s is 1000 ms) before trying again; only stopping ends it early,
        // since new submissions do not satisfy the predicate.
        changed_.wait_for(lock,
                          std::chrono::milliseconds(static_cast<int64_t>(retrySeconds_ * 1000)),
                          [this] { return stopping_; });
    }
}

}  // namespace vs3::host
