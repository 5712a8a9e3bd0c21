#include "framework/detached_thread.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Counts the bodies that ran, and lets the test wait for a count.
struct Ran {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;

    void one() {
        std::lock_guard guard(lock);
        ++count;
        changed.notify_all();
    }
    bool reached(int wanted) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 30s, [&] { return count >= wanted; });
    }
};

// Each body ends before the next thread is made: the case in which a thread detached after its
// body returned could take its record away from the next one.
TEST(DetachedThread, RunsEveryBodyWhenEachEndsBeforeTheNextStarts) {
    Ran ran;
    constexpr int threads = 2000;
    for (int i = 0; i < threads; ++i) {
        framework::start_detached([&ran] { ran.one(); });
        ASSERT_TRUE(ran.reached(i + 1)) << "the body of thread " << i << " never ran";
    }
    EXPECT_EQ(ran.count, threads);
}

TEST(DetachedThread, RunsBodiesStartedTogether) {
    Ran ran;
    constexpr int threads = 200;
    std::atomic<int> moved_in{0};
    for (int i = 0; i < threads; ++i) {
        auto owned = std::make_unique<int>(i);
        framework::start_detached([&ran, &moved_in, owned = std::move(owned)] {
            moved_in += *owned >= 0 ? 1 : 0;
            ran.one();
        });
    }
    ASSERT_TRUE(ran.reached(threads));
    EXPECT_EQ(moved_in.load(), threads);
}

} // namespace
