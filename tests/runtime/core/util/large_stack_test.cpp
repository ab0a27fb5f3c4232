// Calls on the large stack: recursion far deeper than a thread's own stack
// allows comes back, on the same thread, as often as asked.

#include "runtime/core/util/large_stack.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace vorel {
namespace {

// Each level keeps a 1 KiB frame the compiler cannot drop.
__attribute__((noinline)) uint64_t recurse(uint64_t depth) {
  volatile char frame[1024];
  frame[0] = char(depth);
  if (depth == 0) return frame[0];
  return recurse(depth - 1) + 1 + uint64_t(frame[0] & 0);
}

TEST(LargeStack, RecursionPastTheThreadStackComesBack) {
  // 48 MiB of frames: six times a thread's default 8 MiB stack.
  const uint64_t depth = 48 * 1024;
  uint64_t result = 0;
  std::thread::id where;
  for (int round = 0; round < 3; ++round) {
    callOnLargeStack([&] {
      result = recurse(depth);
      where = std::this_thread::get_id();
    });
    EXPECT_EQ(result, depth);
    EXPECT_EQ(where, std::this_thread::get_id());
  }
}

TEST(LargeStack, NestedCallsAndThrowsComeBackToTheCaller) {
  int order = 0;
  callOnLargeStack([&] {
    order = 1;
    callOnLargeStack([&] { order = order * 10 + 2; });
    order = order * 10 + 3;
  });
  EXPECT_EQ(order, 123);
  EXPECT_THROW(callOnLargeStack([] { throw std::runtime_error("from the large stack"); }),
               std::runtime_error);
  // Usable again after a throw.
  bool ran = false;
  callOnLargeStack([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(LargeStack, EachThreadHasItsOwn) {
  uint64_t a = 0, b = 0;
  std::thread other([&] { callOnLargeStack([&] { a = recurse(20 * 1024); }); });
  callOnLargeStack([&] { b = recurse(20 * 1024); });
  other.join();
  EXPECT_EQ(a, 20u * 1024);
  EXPECT_EQ(b, 20u * 1024);
}

}  // namespace
}  // namespace vorel
