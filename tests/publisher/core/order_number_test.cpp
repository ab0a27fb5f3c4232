/*
 * Checks that an order number is the current time in milliseconds followed by one to four more
 * digits, and that the separate time stamp counts seconds.
 */
#include "publisher/core/order_number.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>


namespace vorel::publisher::ordernumber {
namespace {

TEST(OrderNumber, NumbersAndTimeStamps) {
  auto nowMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  long long before = nowMs();
  std::string a = make();
  long long after = nowMs();
  std::string ms = std::to_string(before);
  ASSERT_GE(a.size(), ms.size() + 1);
  ASSERT_LE(a.size(), ms.size() + 4);
  // Taking as many digits as the clock reading has cuts off the extra digits, leaving a time to
  // compare with the readings around make().
  long long head = std::stoll(a.substr(0, ms.size()));
  EXPECT_GE(head, before);
  EXPECT_LE(head, after + 1);  // the milliseconds are rounded, not cut
  for (char c : a) EXPECT_TRUE(c >= '0' && c <= '9');

  long long stamp = std::stoll(nowTimestamp());
  EXPECT_NEAR(static_cast<double>(stamp), static_cast<double>(before) / 1000.0, 2.0);
}

}  // namespace
}  // namespace vorel::publisher::ordernumber
