// The notification centre, user defaults and secure store used from several
// threads at once.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/notification_bus.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/settings_suite.h"
#include "tests/support/test_support.h"

using namespace vorel;

// Four threads post 500 times each while a fifth keeps changing the observer list of the same
// name; no delivery may be lost, doubled or moved to another thread.
TEST(NotificationBusThreads, PostsOnThePostingThreadWhileObserversComeAndGo) {
  NotificationBus center;
  std::atomic<int> delivered{0};
  std::atomic<int> wrongThread{0};
  constexpr int kPosters = 4;
  constexpr int kPosts = 500;
  // A long-lived observer checks that it runs on the poster's own thread.
  center.addObserver("tick", [&](const Notification& n) {
    // A thread id cannot travel in the user info, so its hash does, as an int64_t; poster and
    // observer compute it the same way.
    auto id = std::hash<std::thread::id>{}(std::this_thread::get_id());
    if (n.integer("thread").value_or(0) != static_cast<int64_t>(id)) ++wrongThread;
    ++delivered;
  });
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    // Adding and removing under the name being posted makes the list change while posts walk it.
    while (!stop) {
      int token = center.addObserver("tick", [](const Notification&) {});
      center.removeObserver(token);
    }
  });
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&] {
      auto id = static_cast<int64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
      for (int i = 0; i < kPosts; ++i) center.post("tick", nullptr, {{"thread", id}});
    });
  }
  // The posters are joined before the flag is set, so the list keeps changing until the last post
  // is done.
  for (auto& t : posters) t.join();
  stop = true;
  churn.join();
  // 4 posters times 500 posts is 2000, exact because every poster has been joined.
  EXPECT_EQ(delivered.load(), kPosters * kPosts);
  EXPECT_EQ(wrongThread.load(), 0);
  // The churn thread removes each observer it adds before it looks at the flag, so the long-lived
  // one is left.
  EXPECT_EQ(center.observerCount(), 1u);
}

TEST(NotificationBusThreads, RemovedObserverIsNotCalledByLaterPosts) {
  NotificationBus center;
  std::atomic<bool> removed{false};
  std::atomic<int> callsAfterRemoval{0};
  int token = center.addObserver("n", [&](const Notification&) {
    if (removed) ++callsAfterRemoval;
  });
  std::thread poster([&] {
    for (int i = 0; i < 2000; ++i) center.post("n");
  });
  // Gives the poster a chance to be in the middle of its posts; the check below holds for either
  // order.
  std::this_thread::yield();
  center.removeObserver(token);
  // Set after removeObserver has returned, so a counted call is one that ran on past the removal.
  // With a single poster thread, one post at most can be under way then.
  removed = true;
  poster.join();
  // A post already past its check may still run once; none that started
  // after the removal does. So at most the few in flight.
  EXPECT_LE(callsAfterRemoval.load(), 1);
}

// The threads each ask for the suite by name and write keys of their own; a save that overwrote
// another thread's keys would show as a missing one.
TEST(SettingsSuiteThreads, ConcurrentSetsAllReachTheFile) {
  test::TempDir tmp;
  const AppFolders folders = AppFolders::atRoot(tmp.path());
  constexpr int kThreads = 4;
  constexpr int kKeys = 10;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t, &folders] {
      auto d = SettingsSuite::suite(folders, "shared");
      // Thread 2 writes key "t2k7" with the value 207, so both key and value tell who wrote them.
      for (int k = 0; k < kKeys; ++k) d->setInt("t" + std::to_string(t) + "k" + std::to_string(k), t * 100 + k);
    });
  }
  for (auto& w : writers) w.join();
  // Built from the path of the file, so the checks below read what was stored on disk.
  SettingsSuite reread("shared", tmp.path() + "/Library/Preferences/shared.json");
  EXPECT_EQ(reread.keys().size(), static_cast<size_t>(kThreads * kKeys));
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      // No written value is negative, so -1 stands for a missing key.
      EXPECT_EQ(reread.getInt("t" + std::to_string(t) + "k" + std::to_string(k)).value_or(-1), t * 100 + k);
    }
  }
}

TEST(SecureStoreThreads, ConcurrentItemsOfOneServiceAreAllKept) {
  test::TempDir tmp;
  const AppFolders folders = AppFolders::atRoot(tmp.path());
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t, &folders] {
      // t * 5 + k runs from 0 to 19 without repeats, so the 20 accounts counted below are all
      // distinct.
      for (int k = 0; k < 5; ++k) secureStoreSet(folders, "svc", "a" + std::to_string(t * 5 + k), std::to_string(k));
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(secureStoreAccounts(folders, "svc").size(), 20u);
}
