// The main run loop and the dispatch queues, driven from several threads.

#include "platform/foundation/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace vorel {
namespace {

using namespace std::chrono_literals;

// The predicate of runUntil ends the loop after the fifth function, and since the functions run
// inside that call, on the test's own thread, order and ranOn need no lock.
TEST(RunLoop, PostedFunctionsRunInPostingOrderOnTheLoopThread) {
  RunLoop loop;
  std::vector<int> order;
  std::thread::id ranOn;
  for (int i = 0; i < 5; ++i) {
    loop.post([&, i] {
      order.push_back(i);
      ranOn = std::this_thread::get_id();
    });
  }
  loop.post({});  // ignored
  // Five rather than six: the empty function never enters the queue.
  EXPECT_EQ(loop.pendingCount(), 5u);
  EXPECT_TRUE(loop.runUntil([&] { return order.size() == 5; }, 2s));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(loop.isCurrentThread());
}

TEST(RunLoop, PostsFromManyThreadsAllArriveAndKeepPerThreadOrder) {
  RunLoop loop;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  // The posted functions, not the posting threads, write here. They run on the loop's thread
  // alone, so the inner vectors need no lock.
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> total{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        loop.post([&, t, i] {
          seen[t].push_back(i);
          ++total;
        });
      }
    });
  }
  bool all = loop.runUntil([&] { return total == kThreads * kPerThread; }, 10s);
  // The join comes before the assertion on the result, because a failed ASSERT returns from the
  // test and destroying a thread that is still joinable ends the process.
  for (auto& p : posters) p.join();
  ASSERT_TRUE(all);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
    // Functions of different threads may interleave, so order is checked within one poster: its
    // numbers must read 0 to 499.
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i);
  }
}

TEST(RunLoop, FunctionPostedWhileABatchRunsWaitsForTheNextPass) {
  RunLoop loop;
  std::vector<std::string> order;
  loop.post([&] {
    order.push_back("a");
    // Posted from inside the first pass, which took only "a" and "b", so that pass returns 2 and
    // this one is left for the second, which returns 1. Without that limit a function that keeps
    // posting itself could hold a pass for ever.
    loop.post([&] { order.push_back("c"); });
  });
  loop.post([&] { order.push_back("b"); });
  EXPECT_EQ(loop.runOnce(), 2u);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(loop.runOnce(), 1u);
  EXPECT_EQ(order.back(), "c");
}

TEST(RunLoop, DelayedFunctionsRunInDueOrderNotPostingOrder) {
  RunLoop loop;
  std::vector<int> order;
  auto start = std::chrono::steady_clock::now();
  // Each function falls due between the clock read before it was posted and
  // the one after, plus its delay. Posted at once, as is usual, they are due
  // 5, 15, 30; a busy machine may stall between the posts and change that.
  std::map<int, std::pair<RunLoop::Clock::time_point, RunLoop::Clock::time_point>> due;
  // The delays are neither rising nor falling, so neither posting order nor its reverse gives 5,
  // 15, 30 by chance.
  for (int delay : {30, 5, 15}) {
    const auto before = RunLoop::Clock::now();
    loop.postAfter(delay * 1ms, [&order, delay] { order.push_back(delay); });
    // The window's first time is the earliest the function can be due, the second the latest,
    // since the loop reads its clock somewhere between the two reads here.
    due[delay] = {before + delay * 1ms, RunLoop::Clock::now() + delay * 1ms};
  }
  ASSERT_TRUE(loop.runUntil([&] { return order.size() == 3; }, 5s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  ASSERT_EQ(order.size(), 3u);
  // None ran before one that was surely due earlier (posted at once, that
  // is exactly 5, 15, 30).
  for (size_t i = 0; i < order.size(); ++i) {
    for (size_t j = i + 1; j < order.size(); ++j) {
      // The pair is wrong only if the later runner's latest due time lies before the earlier
      // runner's earliest. With all posts at time 0, an order of 15 then 5 gives 5 < 15 and fails;
      // windows that overlap prove nothing and pass.
      EXPECT_FALSE(due[order[j]].second < due[order[i]].first) << order[i] << " ran before " << order[j];
    }
  }
  EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(RunLoop, RepeatingTimerFiresUntilCancelledFromItsOwnCallback) {
  RunLoop loop;
  int fired = 0;
  TimerId id = 0;
  // The callback captures id by reference because the value exists only once this call returns. It
  // first fires inside runFor, when id has been assigned.
  id = loop.addRepeatingTimer(2ms, [&] {
    if (++fired == 3) {
      EXPECT_TRUE(loop.cancelTimer(id));
    }
  });
  ASSERT_NE(id, 0u);
  // Run well past the third firing: a cancelled timer never fires again.
  loop.runFor(60ms);
  EXPECT_EQ(fired, 3);
  // Cancelling an id that is already cancelled reports false, so the result tells whether there
  // was still a timer to stop.
  EXPECT_FALSE(loop.cancelTimer(id));
  EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(RunLoop, TimerCancelledByAnEarlierFunctionOfTheSamePassDoesNotFire) {
  RunLoop loop;
  bool fired = false;
  TimerId id = loop.postAfter(0ms, [&] { fired = true; });
  std::this_thread::sleep_for(2ms);  // the timer is due before the pass
  // Both the timer and this function are ready when the pass starts. The function runs first, so
  // the loop has to notice the cancellation even for a timer that is already due.
  loop.post([&] { EXPECT_TRUE(loop.cancelTimer(id)); });
  loop.runOnce();
  // The second pass would show a firing that was merely put off by the first.
  loop.runOnce();
  EXPECT_FALSE(fired);
}

TEST(RunLoop, LateRepeatingTimerFiresOnceInsteadOfCatchingUp) {
  RunLoop loop;
  int fired = 0;
  loop.addRepeatingTimer(5ms, [&] { ++fired; });
  std::this_thread::sleep_for(60ms);  // a dozen periods missed
  // 60 ms hold twelve periods of 5 ms, yet the pass calls the function once; the missed periods
  // are not made up.
  loop.runOnce();
  EXPECT_EQ(fired, 1);
}

TEST(RunLoop, StopFromAnotherThreadEndsRun) {
  RunLoop loop;
  std::atomic<bool> ranSomething{false};
  std::thread stopper([&] {
    loop.post([&] { ranSomething = true; });
    std::this_thread::sleep_for(20ms);
    // The sleep before the stop leaves the loop time to run the posted function, which the last
    // check relies on.
    loop.stop();
  });
  loop.run();  // must return
  stopper.join();
  EXPECT_TRUE(ranSomething);
}

TEST(RunLoop, StopBeforeRunEndsTheNextRunAtOnce) {
  RunLoop loop;
  loop.stop();
  auto start = std::chrono::steady_clock::now();
  // The earlier stop is remembered until a run consumes it. If it were lost, this call would last
  // its full 5 s and miss the 1 s bound below.
  loop.runFor(5s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(RunLoop, RunUntilTimesOutWithAFalsePredicate) {
  RunLoop loop;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(loop.runUntil([] { return false; }, 20ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

TEST(RunLoop, EmptyFunctionsAreRefusedWithoutATimer) {
  RunLoop loop;
  // An id of 0 stands for "no timer", which is why the repeating timer test checks that its id
  // differs from 0.
  EXPECT_EQ(loop.postAfter(1ms, {}), 0u);
  EXPECT_EQ(loop.addRepeatingTimer(1ms, {}), 0u);
  EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(RunLoop, MainLoopIsOneInstance) { EXPECT_EQ(&RunLoop::main(), &RunLoop::main()); }

// ------------------------------------------------------------ DispatchQueue

TEST(DispatchQueue, SerialQueueRunsOneAtATimeInOrder) {
  std::vector<int> order;
  // Counts the functions running at this moment. Two that overlap would raise it to 2, and
  // maxInside would keep that peak.
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  {
    DispatchQueue queue("test.serial", DispatchQueue::Kind::Serial);
    ASSERT_TRUE(queue.valid());
    EXPECT_EQ(queue.threadCount(), 1u);
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(queue.async([&, i] {
        int now = ++inside;
        maxInside = std::max(maxInside.load(), now);
        order.push_back(i);
        --inside;
      }));
    }
  }  // the destructor runs what was queued, then joins
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(maxInside, 1);
}

TEST(DispatchQueue, ConcurrentQueueRunsWorkSideBySide) {
  // Three threads are the least that can pass: each function holds its thread until all three have
  // arrived, so with two the third could not start before a wait times out.
  DispatchQueue queue("test.concurrent", DispatchQueue::Kind::Concurrent, 3);
  EXPECT_EQ(queue.threadCount(), 3u);
  // Three functions that each wait for the other two: only possible when
  // they run at the same time.
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0;
  std::atomic<int> finished{0};
  for (int i = 0; i < 3; ++i) {
    queue.async([&] {
      std::unique_lock<std::mutex> lock(m);
      ++arrived;
      cv.notify_all();
      // Waiting releases the mutex, which lets the other functions enter and count themselves. The
      // result is the predicate's value, so a timeout leaves finished below 3.
      if (cv.wait_for(lock, 30s, [&] { return arrived == 3; })) ++finished;
    });
  }
  std::unique_lock<std::mutex> lock(m);
  cv.wait_for(lock, 30s, [&] { return arrived == 3; });
  lock.unlock();
  // The functions raise finished only after they wake, so arrived reaching 3 is not enough. A loop
  // with nothing posted to it serves as a wait with a time limit.
  RunLoop waiter;
  waiter.runUntil([&] { return finished == 3; }, 30s);
  EXPECT_EQ(finished, 3);
}

TEST(DispatchQueue, SyncWaitsForTheResultAndRunsInlineOnItsOwnThread) {
  DispatchQueue queue("test.sync", DispatchQueue::Kind::Serial);
  int value = 0;
  ASSERT_TRUE(queue.sync([&] { value = 7; }));
  // A plain int is enough, because sync returns only after the function has run.
  EXPECT_EQ(value, 7);
  bool inner = false;
  // A sync from the queue's own thread would wait on itself; it runs inline.
  ASSERT_TRUE(queue.sync([&] {
    EXPECT_TRUE(queue.isQueueThread());
    EXPECT_TRUE(queue.sync([&] { inner = true; }));
  }));
  EXPECT_TRUE(inner);
  EXPECT_FALSE(queue.isQueueThread());
}

TEST(DispatchQueue, AsyncAfterRunsLaterInDueOrder) {
  DispatchQueue queue("test.after", DispatchQueue::Kind::Serial);
  std::mutex m;
  std::vector<int> order;
  std::atomic<int> count{0};
  // The longer delay is queued first, so running in posting order would give 25, 5 and fail.
  queue.asyncAfter(25ms, [&] {
    std::lock_guard<std::mutex> l(m);
    order.push_back(25);
    ++count;
  });
  queue.asyncAfter(5ms, [&] {
    std::lock_guard<std::mutex> l(m);
    order.push_back(5);
    ++count;
  });
  RunLoop waiter;
  ASSERT_TRUE(waiter.runUntil([&] { return count == 2; }, 5s));
  std::lock_guard<std::mutex> l(m);
  EXPECT_EQ(order, (std::vector<int>{5, 25}));
}

TEST(DispatchQueue, DelayedWorkNotYetDueIsDroppedAtDestruction) {
  std::atomic<bool> ran{false};
  {
    DispatchQueue queue("test.drop", DispatchQueue::Kind::Serial);
    // Unlike functions queued with async, which the destructor still runs, one whose delay has not
    // passed is discarded, and the destructor does not wait out the 10 s.
    queue.asyncAfter(10s, [&] { ran = true; });
  }
  EXPECT_FALSE(ran);
}

TEST(DispatchQueue, QueueWithoutThreadsRefusesWorkInsteadOfAborting) {
  // Takes the place of the thread launcher and throws the error std::thread itself throws when the
  // system has no thread to give.
  auto failing = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread constructor failed");
  };
  {
    DispatchQueue queue("test.nothreads", DispatchQueue::Kind::Concurrent, 2, failing);
    EXPECT_FALSE(queue.valid());
    bool ran = false;
    EXPECT_FALSE(queue.async([&] { ran = true; }));
    // With no thread to hand the work to, sync returns false too; it neither blocks nor runs the
    // function on the caller's thread.
    EXPECT_FALSE(queue.sync([&] { ran = true; }));
    EXPECT_FALSE(ran);
  }
}

TEST(DispatchQueue, ConcurrentQueueKeepsTheThreadsThatDidStart) {
  std::atomic<int> launches{0};
  auto twoThenFailing = [&](std::function<void()> body) {
    // Launches 1 and 2 succeed and any later one throws, so a queue that asked for 4 threads ends
    // up with 2 and still takes work.
    if (++launches > 2) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "thread constructor failed");
    }
    return std::thread(std::move(body));
  };
  {
    DispatchQueue queue("test.partial", DispatchQueue::Kind::Concurrent, 4, twoThenFailing);
    EXPECT_EQ(queue.threadCount(), 2u);
    EXPECT_TRUE(queue.sync([] {}));
  }
}

}  // namespace
}  // namespace vorel
