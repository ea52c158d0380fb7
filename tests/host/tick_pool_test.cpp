/*
 * Checks the pool of threads that runs timed jobs: each job is called with its due time and
 * returns the time it wants to run next. The tests cover many jobs repeating without any job
 * running on two threads at once, an extra thread when a job blocks, waking a job early, removing
 * one, and dropping a job that throws.
 */
#include "host/rooms/tick_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "eventually.hpp"
#include "net/codec.hpp"

namespace vs3::host {
namespace {

// inside counts the threads currently in the job; runs counts finished calls.
struct Counter {
    std::atomic<int> runs{0};
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

    TickPool::Job job(double period) {
        return [this, period](double due) {
            // fetch_add returning non-zero means another thread was already inside this same job.
            if (inside.fetch_add(1) != 0) overlapped = true;
            ++runs;
            // The 200 µs pause widens the span in which a second thread entering would be caught.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            --inside;
            // The next time is counted from the due time, not the finish: due 10.000 with period
            // 0.002 asks for 10.002.
            return due + period;
        };
    }
};

TEST(TickPool, EveryJobRunsAgainAndNeverOnTwoThreadsAtOnce) {
    TickPool pool(2);
    // Each job captures its Counter by pointer, so the counters live behind unique_ptr and keep
    // their addresses while the vector grows.
    std::vector<std::unique_ptr<Counter>> counters;
    for (int k = 0; k < 12; ++k) {
        counters.push_back(std::make_unique<Counter>());
        pool.add(counters.back()->job(0.002), net::now());
    }
    EXPECT_TRUE(eventually([&] {
        for (auto& c : counters)
            if (c->runs < 30) return false;
        return true;
    }));
    // Stopped first, so no run is still changing a counter while it is checked.
    pool.stop();
    for (auto& c : counters)
        EXPECT_FALSE(c->overlapped);
}

// One worker, and a job that never comes back until released: a stand-in thread keeps the
// others running, and goes away once the stuck job is back.
TEST(TickPool, AStuckJobGetsAStandInSoTheOthersRunOn) {
    TickPool pool(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> stuck{false};
    pool.add(
        [&](double due) {
            stuck = true;
            released.wait();
            return due + 1.0 / 120;
        },
        net::now());
    // Only after the single worker is inside the stuck job is the other added, so it can only run
    // on some other thread.
    ASSERT_TRUE(eventually([&] { return stuck.load(); }));
    Counter other;
    pool.add(other.job(1.0 / 120), net::now());
    EXPECT_TRUE(eventually([&] { return other.runs >= 50; })) << "served beside the stuck job";
    EXPECT_EQ(pool.threads(), 2u);
    release.set_value();
    EXPECT_TRUE(eventually([&] { return pool.threads() == 1; })) << "the stand-in retires";
    const int before = other.runs;
    EXPECT_TRUE(eventually([&] { return other.runs >= before + 20; }));
}

TEST(TickPool, WakeRemoveAndAThrowingJob) {
    TickPool pool(2);
    Counter distant;
    // Due an hour ahead, so it can only run now if woken.
    const uint64_t id = pool.add(distant.job(3600), net::now() + 3600);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(distant.runs, 0);
    pool.wake(id);
    EXPECT_TRUE(eventually([&] { return distant.runs == 1; })) << "woken an hour early";

    std::atomic<int> throws{0};
    pool.add(
        [&](double) -> double {
            ++throws;
            throw std::runtime_error("room broke");
        },
        net::now());
    Counter steady;
    const uint64_t steadyId = pool.add(steady.job(0.001), net::now());
    EXPECT_TRUE(eventually([&] { return steady.runs >= 20; }));
    // The throwing job ran once while the steady job ran at least twenty times.
    EXPECT_EQ(throws, 1) << "a job that throws is taken out";

    pool.remove(steadyId);
    const int after = steady.runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(steady.runs, after) << "removed: it never runs again";
    // inside is zero, so remove returned only after any run in progress had finished.
    EXPECT_EQ(steady.inside, 0) << "and remove waited for it";
}

}  // namespace
}  // namespace vs3::host
