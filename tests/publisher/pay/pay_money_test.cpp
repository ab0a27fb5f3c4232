// The pay screens' decimal money: products, differences, coins and the
// rounding up of amounts to pay.

#include <gtest/gtest.h>

#include "publisher/pay/pay_money.h"

namespace vorel::publisher {
namespace {

using namespace paymoney;

// Checks the pay screens' money arithmetic, which takes amounts as text and is run here over
// tables of literal cases. Products and differences come back as optional text without trailing
// zeros, and a malformed amount gives no value. The rounding and validity checks use the same kind
// of text.
TEST(PayMoney, ProductsAndDifferencesAreDecimal) {
  struct Case {
    const char* amount;
    double factor;
    // At most two decimals are kept and the rest is cut, not rounded: 9.99 × 0.33 is 3.2967 and
    // must give 3.29.
    const char* product;
  } products[] = {
      {"6.00", 0.9, "5.4"}, {"6.00", 0.95, "5.7"}, {"6.00", 1, "6"},      {"0.1", 0.7, "0.07"},
      {"648", 0.88, "570.24"}, {"9.99", 0.33, "3.29"}, {"6", 0.1, "0.6"}, {"0", 0.5, "0"},
  };
  for (const auto& c : products) EXPECT_EQ(times(c.amount, c.factor).value_or("?"), c.product) << c.amount;
  EXPECT_EQ(factorText(0.9), "0.900000");
  EXPECT_FALSE(times("1.2.3", 0.9).has_value());
  EXPECT_EQ(minus("6.00", "1").value_or("?"), "5");
  EXPECT_EQ(minus("6.00", "10").value_or("?"), "-4");
  EXPECT_EQ(atLeastZero("-4"), "0");
  EXPECT_EQ(atLeastZero("0.5"), "0.5");
}

TEST(PayMoney, AmountsToPayRoundUpToWholeCoinsAndYuan) {
  struct Case {
    const char* amount;
    // Ten coins make one yuan and a started coin counts whole: 570.24 is 5702.4 coins, so 5703.
    int64_t coins;
    // Rounding goes up, not away from zero, so -0.5 gives 0.
    int64_t yuan;
  } cases[] = {
      // 5.4 × 10 in binary floating point is just above 54: the coins
      // must not become 55.
      {"5.4", 54, 6}, {"6", 60, 6}, {"5.7", 57, 6}, {"0.01", 1, 1}, {"0.29", 3, 1},
      {"0", 0, 0},    {"0.1", 1, 1}, {"570.24", 5703, 571}, {"-0.5", -5, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(coinsRoundedUp(c.amount), c.coins) << c.amount;
    EXPECT_EQ(wholeRoundedUp(c.amount), c.yuan) << c.amount;
  }
  EXPECT_DOUBLE_EQ(coins("6.00"), 60);
}

TEST(PayMoney, OnlyDecimalTextsAreAmounts) {
  for (const char* good : {"6.00", "6", "0.5", "10."}) EXPECT_TRUE(isAmount(good)) << good;
  // A sign is refused, so a negative difference such as -4 is not an amount.
  for (const char* bad : {"", "6,00", "abc", "1.2.3", "-1", " 6", "."}) EXPECT_FALSE(isAmount(bad)) << bad;
}

}  // namespace
}  // namespace vorel::publisher
