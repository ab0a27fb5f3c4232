/*
 * Checks money arithmetic done on decimal text: calculate takes two numbers and an operator and
 * gives back text, or nothing when an input or the operator is not accepted. Results are rounded
 * down to the cent and written without trailing zeros.
 */
#include "publisher/core/decimal_money.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>


namespace vorel::publisher::decimalmoney {
namespace {

TEST(DecimalMoney, ArithmeticTable) {
  struct Case {
    const char* a;
    const char* b;
    const char* way;
    const char* result;  // null: no number
  };
  // Rounding is toward the smaller number, not toward zero: 0.07 * 0.5 = 0.035 gives 0.03, while
  // -0.001 * 1 gives -0.01.
  const Case cases[] = {
      {"10", "0.333", "*", "3.33"},
      {"10", "3", "-", "7"},
      {"10.00", "2.50", "-", "7.5"},
      {"0.1", "0.2", "-", "-0.1"},
      {"1", "0.001", "-", "0.99"},     // 0.999 rounded down
      {"0", "0.001", "-", "-0.01"},    // down is toward the smaller number
      {"3", "3", "-", "0"},
      {"6.5", "10", "*", "65"},
      {"0.07", "0.5", "*", "0.03"},   // 0.035
      {"-1.5", "2", "*", "-3"},
      {"-0.001", "1", "*", "-0.01"},
      {"1e2", "0.5", "*", "50"},
      {"99999999999999999999", "0.01", "-", "99999999999999999998.99"},
      {" 12.5 ", "0.5", "-", "12"},
      {"10", "3", "+", nullptr},
      {"10", "3", "/", nullptr},
      {"abc", "3", "-", nullptr},
      {"", "3", "*", nullptr},
      {"1,0", "3", "-", nullptr},
      {"1.2.3", "1", "-", nullptr},
      {"1e", "1", "-", nullptr},
      {"9999999999999999999999999999999999999999", "1", "-", nullptr},  // beyond the range
  };
  for (const auto& c : cases) {
    std::optional<std::string> r = calculate(c.a, c.b, c.way);
    if (c.result) {
      // Stops before *r, which is undefined on an empty optional.
      ASSERT_TRUE(r) << c.a << c.way << c.b;
      EXPECT_EQ(*r, c.result) << c.a << c.way << c.b;
    } else {
      // The message is evaluated only on failure, when r does hold a value, so *r is valid there.
      EXPECT_FALSE(r) << c.a << c.way << c.b << " gave " << *r;
    }
  }
  // Long fractions multiply without overflow; precision below a cent goes.
  EXPECT_EQ(calculate("1.0000000000000000000000000000000001", "3.0000000000000000000000000000000001", "*"), "3");
}

}  // namespace
}  // namespace vorel::publisher::decimalmoney
