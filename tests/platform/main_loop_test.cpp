// The headless main loop, the clocks and the periodic timer: tasks from any
// thread all run in order, watches fire on readiness, the timer ticks and
// stops, also from its own callback.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <poll.h>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/main_loop.h"
#include "platform/periodic_timer.h"

namespace qvz {
namespace {

// Callbacks queued with Post run when the test thread calls RunPending, and RunOnce also serves
// the watched descriptors. PeriodicTimer calls back from a thread of its own, so its tests count
// with atomics and wait by polling against a deadline. The clock test covers a clock moved by hand
// and the real monotonic one.
TEST(TaskQueueLoop, TasksFromManyThreadsAreNeverDropped) {
    TaskQueueLoop loop;
    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; t++)
        posters.emplace_back([&] {
            for (int i = 0; i < 1000; i++) loop.Post([&] { ran++; });
        });
    for (auto& poster : posters) poster.join();
    // The posters are joined first, so all 4000 tasks are queued before the run starts.
    EXPECT_EQ(loop.RunPending(), 4000u);
    EXPECT_EQ(ran.load(), 4000);
}

TEST(TaskQueueLoop, TasksRunInPostingOrderIncludingNestedPosts) {
    TaskQueueLoop loop;
    std::vector<int> order;
    loop.Post([&] {
        order.push_back(1);
        loop.Post([&] { order.push_back(3); });
    });
    loop.Post([&] { order.push_back(2); });
    // Task 2 is queued before task 1 runs, so the nested post lands behind it; the same RunPending
    // call must go on to run it.
    loop.RunPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(TaskQueueLoop, WatchFiresWhenReadableAndNotAfterUnwatch) {
    TaskQueueLoop loop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int fired = 0;
    uint64_t id = loop.WatchFd(fds[0], POLLIN, [&](int fd, short) {
        char byte;
        // Reading empties the pipe; an unread byte would leave the descriptor readable.
        EXPECT_EQ(read(fd, &byte, 1), 1);
        fired++;
    });
    EXPECT_NE(id, 0u);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_TRUE(loop.RunOnce(1000));
    EXPECT_EQ(fired, 1);
    loop.Unwatch(id);
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    // The unread byte keeps the descriptor readable, so false shows that the watch is gone.
    EXPECT_FALSE(loop.RunOnce(10));
    EXPECT_EQ(fired, 1);
    close(fds[0]);
    close(fds[1]);
}

TEST(Clocks, VirtualClockMovesOnlyWhenAdvanced) {
    VirtualClock clock;
    EXPECT_EQ(clock.NowMs(), 0);
    clock.Advance(83);
    clock.Advance(int64_t(1) << 40);  // past any 31- or 32-bit wrap
    EXPECT_EQ(clock.NowMs(), 83 + (int64_t(1) << 40));
    MonotonicClock real;
    int64_t a = real.NowMs();
    EXPECT_GE(real.NowMs(), a);
}

TEST(PeriodicTimer, TicksUntilStopped) {
    PeriodicTimer timer;
    std::atomic<int> ticks{0};
    timer.Start(2, [&] { ticks++; });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The deadline keeps a timer that does not tick from hanging the test.
    while (ticks < 5 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timer.Stop();
    int seen = ticks;
    EXPECT_GE(seen, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.load(), seen);
    EXPECT_FALSE(timer.Running());
}

TEST(PeriodicTimer, StopFromItsOwnCallbackEndsTheThread) {
    PeriodicTimer timer;
    std::atomic<int> ticks{0};
    timer.Start(1, [&] {
        // Stop runs inside the callback here, so waiting for that callback to return would
        // deadlock.
        if (++ticks == 3) timer.Stop();
    });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (timer.Running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(timer.Running());
    EXPECT_EQ(ticks.load(), 3);
}

}  // namespace
}  // namespace qvz
