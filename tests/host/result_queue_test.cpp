/*
 * Tests ResultQueue against a fake database whose reachability is a flag the test flips. A
 * submitted write either succeeds at once, or waits in a bounded queue until the database is back.
 * It is dropped when the queue is full or when it throws something other than StorageUnavailable,
 * and it is lost if it is still waiting when the queue is destroyed. The second test uses the
 * queue's background mode and checks that no write ever ran on the submitting thread. Both tests
 * check the wording that the log file records.
 */
#include "host/ranked/result_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "host/log.hpp"
#include "host/storage/storage.hpp"
#include "temp_folder.hpp"

namespace vs3::host {
namespace {

// Results written into a list while the "database" is there.
struct FakeDatabase {
    // Read by whichever thread runs a write, hence atomic; while false every write throws
    // StorageUnavailable.
    std::atomic<bool> there{true};
    // Guards stored, since writes may run on the queue's own thread while the test reads.
    std::mutex mutex;
    std::vector<int> stored;

    // A negative n throws a plain runtime_error, which the queue drops for good instead of keeping
    // it to retry.
    ResultQueue::Write result(int n) {
        return [this, n] {
            if (!there) throw StorageUnavailable("database unreachable");
            if (n < 0) throw std::runtime_error("refused for good");
            std::lock_guard lock(mutex);
            stored.push_back(n);
        };
    }
    // Returns a copy taken under the lock, so the test can compare it while writes still run.
    std::vector<int> written() {
        std::lock_guard lock(mutex);
        return stored;
    }
};

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(ResultQueue, WritesAtOnceOrInOrderWhenTheDatabaseReturnsAndDropsBeyondItsBound) {
    TempFolder folder;
    FakeDatabase db;
    {
        Log log(folder / "server.log");
        log.setQuiet(true);
        // With false, the first attempt runs on the caller's thread, as the next check shows; at
        // most 3 results may wait.
        ResultQueue queue(log, false, 3, 0.01);
        queue.submit("match 1", db.result(1));
        EXPECT_EQ(db.written(), std::vector<int>{1}) << "written on the caller's thread";
        db.there = false;
        // Matches 2, 3 and 4 fill the queue of 3; match 5 finds it full and is dropped, never
        // written.
        for (int n = 2; n <= 5; ++n)
            queue.submit("match " + std::to_string(n), db.result(n));
        EXPECT_EQ(queue.waiting(), 3u) << "match 5 found the queue full";
        db.there = true;
        // Polls for up to 500 × 10 ms = 5 s for the queue to drain after the database returns.
        for (int i = 0; i < 500 && queue.waiting() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(db.written(), (std::vector<int>{1, 2, 3, 4}));
        // The refused result is not queued, so match 6 is written right behind it.
        queue.submit("match -1", db.result(-1));
        queue.submit("match 6", db.result(6));
        EXPECT_EQ(db.written(), (std::vector<int>{1, 2, 3, 4, 6}));
        // The database is gone again at shutdown, so match 7 is still waiting when the block
        // closes.
        db.there = false;
        queue.submit("match 7", db.result(7));
    }
    const std::string log = readAll(folder / "server.log");
    for (const char* line :
         {"match 2 result waits for the database (1 waiting)",
          "match 5 result dropped: 3 results already wait for the database",
          "match 2 result stored after waiting", "match -1 result dropped: refused for good",
          "match 7 result lost: the database was still unreachable at shutdown"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST(ResultQueue, InTheBackgroundTheRoomNeverWritesItself) {
    TempFolder folder;
    Log log(folder / "server.log");
    log.setQuiet(true);
    FakeDatabase db;
    // Set from the queue's thread, hence atomic.
    std::atomic<bool> onCaller{false};
    // The test's own thread stands for the room that submits.
    const std::thread::id room = std::this_thread::get_id();
    {
        ResultQueue queue(log, true, 8, 0.01);
        db.there = false;
        for (int n = 1; n <= 3; ++n)
            queue.submit("match " + std::to_string(n), [&, n] {
                onCaller = onCaller || std::this_thread::get_id() == room;
                db.result(n)();
            });
        // Waits until match 1's first attempt has failed and been logged, before the database
        // comes back.
        for (int i = 0; i < 500 && readAll(folder / "server.log").find("match 1 result waits") ==
                                       std::string::npos;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        db.there = true;
        for (int i = 0; i < 500 && db.written().size() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(db.written(), (std::vector<int>{1, 2, 3}));
    // No closure ever saw the submitting thread's id.
    EXPECT_FALSE(onCaller);
    const std::string text = readAll(folder / "server.log");
    EXPECT_NE(text.find("match 3 result stored after waiting"), std::string::npos) << text;
}

}  // namespace
}  // namespace vs3::host
