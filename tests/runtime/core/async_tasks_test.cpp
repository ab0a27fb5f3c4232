// The async task workers and the main-thread queue that the frame drains.

#include "runtime/core/async_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/foundation/log.h"
#include "tests/support/gate.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;
using test::Gate;

// Polls a condition for up to five seconds; the workers are real threads.
template <typename Pred>
bool waitFor(Pred pred) {
  auto end = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return pred();
}

class AsyncTasksTest : public ::testing::Test {};

TEST_F(AsyncTasksTest, StartMakesFourWorkersAndDestructionClosesTheQueue) {
  std::shared_ptr<MainThreadQueue> queue;
  {
    AsyncTaskSystem system(nullptr);
    EXPECT_FALSE(system.hasWorkers());
    EXPECT_TRUE(system.start());
    ASSERT_NE(system.pool(), nullptr);
    EXPECT_EQ(system.pool()->workerCount(), 4u);
    queue = system.mainQueue();
    EXPECT_FALSE(queue->closed());
  }
  EXPECT_TRUE(queue->closed());
}

// Two runs in one process (two players, or a test beside a player) each
// have their own workers and queue: starting the second leaves the first's
// working, and what one posts is drained by that one alone.
TEST_F(AsyncTasksTest, TwoRunsKeepTheirOwnWorkersAndQueues) {
  AsyncTaskSystem first(nullptr);
  ASSERT_TRUE(first.start());
  auto second = std::make_unique<AsyncTaskSystem>(nullptr);
  ASSERT_TRUE(second->start());
  EXPECT_EQ(first.pool()->workerCount(), 4u) << "the second start left the first run's workers alone";

  bool firstCompleted = false;
  first.post([&](void*) { firstCompleted = true; }, nullptr, [] {});
  ASSERT_TRUE(waitFor([&] { return first.mainThreadQueueSize() == 1; }));
  EXPECT_EQ(second->mainThreadQueueSize(), 0u);
  second->update(0);
  EXPECT_FALSE(firstCompleted) << "the second run's frame ran the first run's completion";
  second.reset();
  first.update(0);
  EXPECT_TRUE(firstCompleted);

  // The first run still works after the second has gone.
  bool ranAgain = false;
  first.post([&](void*) { ranAgain = true; }, nullptr, [] {});
  ASSERT_TRUE(waitFor([&] { return first.mainThreadQueueSize() == 1; }));
  first.update(0);
  EXPECT_TRUE(ranAgain);
}

// What posts from other threads (a transfer, a socket, the host) holds the
// queue of the run it belongs to: once that run has stopped, a late answer
// is refused on the posting thread and never reaches the next run's frame.
TEST_F(AsyncTasksTest, AStoppedRunsLateAnswerNeverReachesTheNextRun) {
  auto stopped = std::make_unique<AsyncTaskSystem>(nullptr);
  ASSERT_TRUE(stopped->start());
  std::shared_ptr<MainThreadQueue> heldByATransfer = stopped->mainQueue();
  stopped.reset();
  AsyncTaskSystem next(nullptr);
  ASSERT_TRUE(next.start());

  bool ran = false;
  bool refused = false;
  std::thread transfer([&] {
    std::function<void()> answer = [&ran] { ran = true; };
    refused = !heldByATransfer->post(answer);
  });
  transfer.join();
  EXPECT_TRUE(refused);
  next.drainMainThreadQueue();
  EXPECT_FALSE(ran) << "a stopped run's answer ran in the next run's frame";
  EXPECT_EQ(next.mainThreadQueueSize(), 0u);
}

TEST_F(AsyncTasksTest, BusyWorkersPushNewTasksToTheNextWorker) {
  AsyncTaskSystem system(nullptr);
  system.start();
  Gate gate;
  std::mutex m;
  std::set<std::thread::id> threads;
  for (int i = 0; i < 4; ++i) {
    system.post({}, nullptr, [&] {
      {
        std::lock_guard<std::mutex> l(m);
        threads.insert(std::this_thread::get_id());
      }
      gate.wait();
    });
  }
  // Each held task counts as load, so the four went to four workers.
  EXPECT_EQ(system.pool()->queuedPerWorker(), (std::vector<size_t>{1, 1, 1, 1}));
  // A fifth ties everywhere and goes to the first worker.
  system.post({}, nullptr, [] {});
  EXPECT_EQ(system.pool()->queuedPerWorker(), (std::vector<size_t>{2, 1, 1, 1}));
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> l(m);
    return threads.size() == 4;
  }));
  gate.open();
}

TEST_F(AsyncTasksTest, CompletionRunsOnTheDrainingThreadOnlyWhenDrained) {
  AsyncTaskSystem system(nullptr);
  system.start();
  std::atomic<bool> workDone{false};
  std::thread::id workThread;
  std::thread::id completionThread;
  int value = 41;
  void* seenData = nullptr;
  system.post(
      [&](void* data) {
        completionThread = std::this_thread::get_id();
        seenData = data;
        ++*static_cast<int*>(data);
      },
      &value,
      [&] {
        workThread = std::this_thread::get_id();
        workDone = true;
      });
  ASSERT_TRUE(waitFor([&] { return system.mainThreadQueueSize() == 1; }));
  EXPECT_TRUE(workDone);
  EXPECT_EQ(value, 41);  // not before the frame drains
  system.update(0.016f);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(seenData, &value);
  EXPECT_EQ(completionThread, std::this_thread::get_id());
  EXPECT_NE(workThread, std::this_thread::get_id());
  EXPECT_EQ(system.mainThreadQueueSize(), 0u);
}

TEST_F(AsyncTasksTest, CompletionOfWorkFinishedAfterADrainLandsInTheNextFramesDrain) {
  AsyncTaskSystem system(nullptr);
  system.start();
  Gate gate;
  int frameOfCompletion = 0;
  int frame = 0;
  system.post([&](void*) { frameOfCompletion = frame; }, nullptr, [&] { gate.wait(); });
  frame = 1;
  system.update(0.016f);  // work still running: nothing to drain
  EXPECT_EQ(frameOfCompletion, 0);
  gate.open();
  ASSERT_TRUE(waitFor([&] { return system.mainThreadQueueSize() == 1; }));
  frame = 2;
  system.update(0.016f);
  EXPECT_EQ(frameOfCompletion, 2);
}

TEST_F(AsyncTasksTest, EmptyCompletionPostsNothing) {
  AsyncTaskSystem system(nullptr);
  system.start();
  std::atomic<bool> workDone{false};
  system.post({}, nullptr, [&] { workDone = true; });
  ASSERT_TRUE(waitFor([&] { return workDone.load(); }));
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(system.mainThreadQueueSize(), 0u);
}

TEST_F(AsyncTasksTest, MainThreadFunctionsFromManyThreadsAllRunInOneDrain) {
  AsyncTaskSystem system(nullptr);
  system.start();
  std::vector<std::thread> posters;
  std::atomic<int> ran{0};
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < 250; ++i) system.runOnMainThread([&] { ++ran; });
    });
  }
  for (auto& p : posters) p.join();
  system.runOnMainThread({});  // ignored
  EXPECT_EQ(system.mainThreadQueueSize(), 1000u);
  system.drainMainThreadQueue();
  EXPECT_EQ(ran, 1000);
}

// The 16 ms rule, with a clock the test controls.
struct DrainCase {
  const char* name;
  int64_t firstBatchCost;  // microseconds the first batch "takes"
  bool followerInSameDrain;
};

class DrainBudgetTest : public AsyncTasksTest, public ::testing::WithParamInterface<DrainCase> {};

TEST_P(DrainBudgetTest, FunctionPostedByAFunctionRunsInTheSameDrainOnlyWithinBudget) {
  const DrainCase& c = GetParam();
  AsyncTaskSystem system(nullptr);
  int64_t now = 1000000;
  auto clock = [&] { return now; };
  std::vector<std::string> order;
  system.runOnMainThread([&] {
    order.push_back("first");
    now += c.firstBatchCost;
    system.runOnMainThread([&] { order.push_back("follower"); });
  });
  system.runOnMainThread([&] { order.push_back("second"); });
  system.drainMainThreadQueue(clock);
  // The whole first batch always runs, however long it takes.
  std::vector<std::string> expected{"first", "second"};
  if (c.followerInSameDrain) expected.push_back("follower");
  EXPECT_EQ(order, expected);
  system.drainMainThreadQueue(clock);
  EXPECT_EQ(order.back(), "follower");
  EXPECT_EQ(order.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Budget, DrainBudgetTest,
                         ::testing::Values(DrainCase{"cheap", 100, true},
                                           DrainCase{"exactly16ms", 16000, true},
                                           DrainCase{"over16ms", 16001, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AsyncTasksTest, DestroyDropsQueuedWorkAndMainThreadFunctionsUnrun) {
  auto system = std::make_unique<AsyncTaskSystem>(nullptr);
  system->post([](void*) { FAIL() << "not started: nothing runs"; }, nullptr,
               [] { FAIL() << "not started: nothing runs"; });
  system->drainMainThreadQueue();
  system->start();
  std::shared_ptr<MainThreadQueue> queue = system->mainQueue();
  Gate gate;
  std::atomic<int> workRan{0};
  std::atomic<int> completionsRan{0};
  // Hold every worker, then queue more work behind them.
  for (int i = 0; i < 4; ++i) {
    system->post([&](void*) { ++completionsRan; }, nullptr, [&] {
      ++workRan;
      gate.wait();
    });
  }
  ASSERT_TRUE(waitFor([&] { return workRan == 4; }));
  // Each queued work holds a copy of the token; once the stop has dropped
  // them all, only ours is left and the held work may return.
  auto queuedToken = std::make_shared<int>(0);
  for (int i = 0; i < 8; ++i) {
    system->post([&](void*) { ++completionsRan; }, nullptr, [&, queuedToken] { ++workRan; });
  }
  system->runOnMainThread([&] { ++completionsRan; });
  std::thread opener([&] {
    waitFor([&] { return queuedToken.use_count() == 1; });
    gate.open();
  });
  system.reset();  // joins the workers once the held work returns
  opener.join();
  EXPECT_EQ(workRan, 4);  // queued work was dropped
  EXPECT_EQ(completionsRan, 0);
  EXPECT_TRUE(queue->closed());
  EXPECT_EQ(queue->size(), 0u);
  queue->drain([] { return int64_t{0}; });
  EXPECT_EQ(completionsRan, 0);
}

TEST_F(AsyncTasksTest, ShutdownWhileWorkersPostCompletionsDoesNotDeadlock) {
  // Workers finish and post completions while the pool is destroyed; run it
  // many times to cross the window where a worker posts during the join.
  for (int round = 0; round < 50; ++round) {
    std::shared_ptr<MainThreadQueue> queue;
    {
      AsyncTaskSystem system(nullptr);
      system.start();
      queue = system.mainQueue();
      for (int i = 0; i < 40; ++i) {
        system.post([](void*) {}, nullptr, [] { std::this_thread::yield(); });
      }
      std::thread poster([&system] {
        for (int i = 0; i < 100; ++i) system.runOnMainThread([] {});
      });
      poster.join();
    }
    EXPECT_TRUE(queue->closed()) << "round " << round;
    EXPECT_EQ(queue->size(), 0u) << "round " << round;
  }
}

// Records the thread that destroys the last copy of it.
struct DestroyedOn {
  explicit DestroyedOn(std::set<std::thread::id>* threads, std::mutex* m) : threads(threads), m(m) {}
  ~DestroyedOn() {
    std::lock_guard<std::mutex> l(*m);
    threads->insert(std::this_thread::get_id());
  }
  std::set<std::thread::id>* threads;
  std::mutex* m;
};

// A completion may hold script references, which only the main thread may
// release: one left unrun at shutdown, whenever its work finishes, is
// destroyed by the thread that destroys the pool, never by a worker.
TEST_F(AsyncTasksTest, CompletionsDroppedAtShutdownAreDestroyedByTheDestroyingThread) {
  std::set<std::thread::id> threads;
  std::mutex m;
  for (int round = 0; round < 20; ++round) {
    auto system = std::make_unique<AsyncTaskSystem>(nullptr);
    system->start();
    Gate gate;
    std::atomic<int> started{0};
    for (int i = 0; i < 4; ++i) {
      auto held = std::make_shared<DestroyedOn>(&threads, &m);
      system->post([held](void*) {}, nullptr, [&] {
        ++started;
        gate.wait();
      });
    }
    ASSERT_TRUE(waitFor([&] { return started == 4; }));
    // The work returns at different moments of the shutdown.
    std::thread opener([&, round] {
      std::this_thread::sleep_for(std::chrono::microseconds(round * 50));
      gate.open();
    });
    system.reset();
    opener.join();
  }
  std::lock_guard<std::mutex> l(m);
  EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(AsyncTasksTest, AClosedQueueRefusesPostsAndDropsWhatWaited) {
  MainThreadQueue queue;
  bool ran = false;
  queue.post([&] { ran = true; });
  EXPECT_EQ(queue.size(), 1u);
  queue.close();
  EXPECT_EQ(queue.size(), 0u);
  std::function<void()> late = [&] { ran = true; };
  EXPECT_FALSE(queue.post(late));
  EXPECT_TRUE(late) << "a refused function stays with the caller";
  queue.drain([] { return int64_t{0}; });
  EXPECT_FALSE(ran);
}

TEST_F(AsyncTasksTest, WorkerThatCannotStartIsAnErrorNotAnAbort) {
  std::vector<std::string> errors;
  int token = addLogObserver([&](int32_t level, std::string_view text) {
    if (level == LOG_ERROR) errors.emplace_back(text);
  });
  std::atomic<int> launches{0};
  AsyncTaskSystem system(nullptr, [&](std::function<void()> body) {
    if (++launches % 2 == 0) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "thread constructor failed");
    }
    return std::thread(std::move(body));
  });
  EXPECT_TRUE(system.start());
  removeLogObserver(token);
  EXPECT_EQ(system.pool()->workerCount(), 2u);
  ASSERT_GE(errors.size(), 3u);
  EXPECT_NE(errors[0].find("could not start"), std::string::npos) << errors[0];
  EXPECT_NE(errors.back().find("2 of 4 workers"), std::string::npos) << errors.back();
  // The workers that did start still do the work.
  std::atomic<bool> done{false};
  system.post([&](void*) { done = true; }, nullptr, [] {});
  ASSERT_TRUE(waitFor([&] { return system.mainThreadQueueSize() == 1; }));
  system.update(0);
  EXPECT_TRUE(done);
}

TEST_F(AsyncTasksTest, NoWorkerAtAllDropsPostsQuietly) {
  AsyncTaskSystem system(nullptr, [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread constructor failed");
  });
  EXPECT_TRUE(system.start());
  EXPECT_EQ(system.pool()->workerCount(), 0u);
  EXPECT_FALSE(system.hasWorkers());
  bool ran = false;
  system.post([&](void*) { ran = true; }, nullptr, [&] { ran = true; });
  system.update(0);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vorel
