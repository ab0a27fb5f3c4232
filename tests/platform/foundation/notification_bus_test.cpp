/*
 * Shows what a NotificationBus promises within a single thread. Observers register for a name, a
 * sender or everything and get a token back; a post calls the matching ones in the order they were
 * added, before it returns. The tests also cover the typed user info, removal by token, changes to
 * the observer list made from inside a post, and the separation of two buses.
 */
#include "platform/foundation/notification_bus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorel;

TEST(NotificationBus, DeliversByNameAndObjectInOrder) {
  NotificationBus center;
  // These serve as senders through their addresses; their values are not used.
  int sender = 0, other = 0;
  std::vector<std::string> calls;
  // No sender given means posts from any sender.
  center.addObserver("login", [&](const Notification& n) { calls.push_back("any:" + n.name); });
  center.addObserver("login", &sender, [&](const Notification&) { calls.push_back("sender"); });
  // An empty name matches every name, and it keeps its place in the order like any other observer.
  center.addObserver("", [&](const Notification& n) { calls.push_back("all:" + n.name); });
  center.addObserver("logout", [&](const Notification&) { calls.push_back("logout"); });

  center.post("login", &sender);
  EXPECT_EQ(calls, (std::vector<std::string>{"any:login", "sender", "all:login"}));
  calls.clear();
  center.post("login", &other);
  EXPECT_EQ(calls, (std::vector<std::string>{"any:login", "all:login"}));
  calls.clear();
  center.post("unknown");
  EXPECT_EQ(calls, (std::vector<std::string>{"all:unknown"}));
}

TEST(NotificationBus, CarriesUserInfo) {
  NotificationBus center;
  // A copy is kept so that the user info can be checked after the post has ended.
  Notification got;
  center.addObserver("VorelExCall2017N2", [&](const Notification& n) { got = n; });
  center.post("VorelExCall2017N2", nullptr,
              {{"op", std::string("calljs")}, {"name", "@login"}, {"count", int64_t{3}}, {"ratio", 0.5}, {"ok", true}});
  EXPECT_EQ(got.name, "VorelExCall2017N2");
  EXPECT_EQ(got.string("op").value_or(""), "calljs");
  EXPECT_EQ(got.string("name").value_or(""), "@login");
  EXPECT_EQ(got.integer("count").value_or(0), 3);
  // An integer can also be read as a number, but below neither text from an integer nor an integer
  // from text is given.
  EXPECT_EQ(got.number("count").value_or(0), 3.0);
  EXPECT_EQ(got.number("ratio").value_or(0), 0.5);
  EXPECT_EQ(got.boolean("ok").value_or(false), true);
  // Missing keys and other kinds give nothing.
  EXPECT_FALSE(got.string("count").has_value());
  EXPECT_FALSE(got.integer("op").has_value());
  EXPECT_FALSE(got.boolean("missing").has_value());
}

TEST(NotificationBus, RemovedObserversAreNotCalled) {
  NotificationBus center;
  int a = 0, b = 0;
  int ta = center.addObserver("n", [&](const Notification&) { ++a; });
  center.addObserver("n", [&](const Notification&) { ++b; });
  center.post("n");
  center.removeObserver(ta);
  center.removeObserver(ta);     // twice: ignored
  center.removeObserver(12345);  // unknown: ignored
  center.post("n");
  // The first observer heard one post, the second both, so removing one leaves its neighbour in
  // place.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(center.observerCount(), 1u);
  EXPECT_EQ(center.addObserver("n", nullptr), 0);  // no function: not added
  EXPECT_EQ(center.observerCount(), 1u);
}

TEST(NotificationBus, ObserversMayChangeTheCenterDuringAPost) {
  NotificationBus center;
  std::vector<std::string> calls;
  // Filled in after the first observer is added. That observer captures it by reference and so
  // sees the real token once the post runs.
  int second = 0;
  int first = center.addObserver("n", [&](const Notification&) {
    calls.push_back("first");
    // The function goes on after removing itself and still uses its captures, so the bus must keep
    // it alive until the call returns.
    center.removeObserver(first);   // removes itself
    center.removeObserver(second);  // and a later one, not yet called
    center.addObserver("n", [&](const Notification&) { calls.push_back("added"); });
    // A post from inside an observer is delivered at once, before the outer post moves on.
    center.post("inner");
  });
  second = center.addObserver("n", [&](const Notification&) { calls.push_back("second"); });
  center.addObserver("inner", [&](const Notification&) { calls.push_back("inner"); });
  // Removal takes effect within the running post, so "second" is skipped although it was
  // registered when the post began.
  center.post("n");
  // The observer added during the post waits for the next post.
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "inner"}));
  calls.clear();
  // Of the observers for "n" only the added one is left, and "inner" is silent because the
  // observer that posted it is gone.
  center.post("n");
  EXPECT_EQ(calls, (std::vector<std::string>{"added"}));
}

// Two programs' parts in one process (two players, an application and a
// test) each post on their own bus and hear only what was posted there.
TEST(NotificationBus, TwoBusesDoNotHearEachOther) {
  NotificationBus first, second;
  std::vector<std::string> heardFirst, heardSecond;
  // Both listen to every name, so anything leaking from one bus to the other would show up in the
  // lists.
  int a = first.addObserver("", [&](const Notification& n) { heardFirst.push_back(n.name); });
  int b = second.addObserver("", [&](const Notification& n) { heardSecond.push_back(n.name); });
  first.post("one");
  second.post("two");
  second.post("three");
  EXPECT_EQ(heardFirst, std::vector<std::string>{"one"});
  EXPECT_EQ(heardSecond, (std::vector<std::string>{"two", "three"}));
  // A token belongs to the bus that gave it out, so each is handed back there.
  second.removeObserver(b);
  first.removeObserver(a);
  EXPECT_EQ(first.observerCount(), 0u);
  EXPECT_EQ(second.observerCount(), 0u);
}
