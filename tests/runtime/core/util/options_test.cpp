/*
 * Checks how RuntimeOptions, which keeps its values as text, reads them as bool, int, count or
 * string. The readings differ in when they use the caller's default: getBool and getInt use it for
 * an absent key only, while getCount also uses it for text that gives no usable count. The shared
 * empty set from noOptions answers every reading tested with the default.
 */
#include <gtest/gtest.h>

#include "runtime/core/util/options.h"

using namespace vorel;

TEST(Options, BoolAndIntReadings) {
  RuntimeOptions options;
  struct Case {
    const char* value;
    bool asBool;
    int asInt;
  };
  for (Case c : {Case{"yes", true, 0}, Case{"True", true, 0}, Case{"1", true, 1}, Case{"2", false, 2},
                 Case{"on", false, 0}, Case{"", false, 0}, Case{"12abc", false, 12}, Case{"-7", false, -7},
                 Case{" 5", false, 5}}) {
    SCOPED_TRACE(c.value);
    options.set("k", c.value);
    // The default is the opposite of the expected answer, so a reading that wrongly fell back to
    // it would fail. "2" and "on" are present and therefore false, whatever the default.
    EXPECT_EQ(options.getBool("k", !c.asBool), c.asBool);
    // A number at the start is enough, so "12abc" reads as 12. Text without one reads as 0, not as
    // the default 99.
    EXPECT_EQ(options.getInt("k", 99), c.asInt);
    EXPECT_EQ(options.getString("k", "d"), c.value);
  }
  EXPECT_TRUE(options.getBool("absent", true));
  EXPECT_FALSE(options.getBool("absent", false));
  EXPECT_EQ(options.getInt("absent", 42), 42);
  EXPECT_EQ(options.getString("absent", "dflt"), "dflt");
  options.clear();
  EXPECT_FALSE(options.has("k"));
}

TEST(Options, CountReadingsReachPastAnIntAndFallBackOnNonsense) {
  RuntimeOptions options;
  struct Case {
    const char* value;
    int64_t expected;
  };
  // 10737418240 does not fit in 32 bits and must come back whole. Negative numbers, text without
  // digits and values past 64 bits give the default 77, but "4096 bytes" still reads as 4096.
  for (Case c : {Case{"0", 0}, Case{"536870912", 536870912}, Case{"10737418240", 10737418240LL},
                 Case{"4096 bytes", 4096}, Case{"-1", 77}, Case{"", 77}, Case{"lots", 77},
                 Case{"99999999999999999999999", 77}}) {
    SCOPED_TRACE(c.value);
    options.set("n", c.value);
    EXPECT_EQ(options.getCount("n", 77), c.expected);
  }
  EXPECT_EQ(options.getCount("absent", 5), 5);
}

// Code handed no options reads every one as its default.
TEST(Options, NoOptionsAnswerEveryDefault) {
  const RuntimeOptions& none = noOptions();
  EXPECT_FALSE(none.has("runtime.mode"));
  EXPECT_EQ(none.getInt("runtime.mode", 3), 3);
  EXPECT_EQ(none.getString("Entry", "d"), "d");
  EXPECT_TRUE(none.getBool("jsConsole", true));
  EXPECT_EQ(none.getCount("maxDownloadSize", 9), 9);
  // Each call must return the same object, so a reference to it can be kept.
  EXPECT_EQ(&none, &noOptions());
}


TEST(Options, SetAllAddsAndReplacesKeepingTheRest) {
  RuntimeOptions options;
  options.set("a", "1");
  options.set("b", "2");
  // "b" is in both sets and takes the new value, while "a", which the new set lacks, stays.
  options.setAll({{"b", "3"}, {"c", "4"}});
  EXPECT_EQ(options.getString("a"), "1");
  EXPECT_EQ(options.getString("b"), "3");
  EXPECT_EQ(options.getString("c"), "4");
}
