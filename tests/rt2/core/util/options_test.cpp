/*
 * Checks how option text is read as a bool, an int, a string or a 64-bit count, and when the
 * caller's default applies. The options are process-wide, so the tests clear them at both ends.
 */
#include <gtest/gtest.h>

#include "rt2/core/util/options.h"

using namespace vorel;

TEST(Options, BoolAndIntReadings) {
  clearOptions();
  struct Case {
    const char* value;
    bool asBool;
    int asInt;
  };
  for (Case c : {Case{"yes", true, 0}, Case{"True", true, 0}, Case{"1", true, 1}, Case{"2", false, 2},
                 Case{"on", false, 0}, Case{"", false, 0}, Case{"12abc", false, 12}, Case{"-7", false, -7},
                 Case{" 5", false, 5}}) {
    SCOPED_TRACE(c.value);
    setOption("k", c.value);
    // The default is the opposite of the expected answer, so a match proves the stored value was
    // read.
    EXPECT_EQ(getBoolOption("k", !c.asBool), c.asBool);
    // Text without a leading number reads as 0; the 99 is for absent options only.
    EXPECT_EQ(getIntOption("k", 99), c.asInt);
    EXPECT_EQ(getStringOption("k", "d"), c.value);
  }
  EXPECT_TRUE(getBoolOption("absent", true));
  EXPECT_FALSE(getBoolOption("absent", false));
  EXPECT_EQ(getIntOption("absent", 42), 42);
  EXPECT_EQ(getStringOption("absent", "dflt"), "dflt");
  clearOptions();
  EXPECT_FALSE(hasOption("k"));
}

TEST(Options, CountReadingsReachPastAnIntAndFallBackOnNonsense) {
  clearOptions();
  struct Case {
    const char* value;
    int64_t expected;
  };
  // Counts differ: negative, empty, wordy or overflowing text gives the default, 77.
  for (Case c : {Case{"0", 0}, Case{"536870912", 536870912}, Case{"10737418240", 10737418240LL},
                 Case{"4096 bytes", 4096}, Case{"-1", 77}, Case{"", 77}, Case{"lots", 77},
                 Case{"99999999999999999999999", 77}}) {
    SCOPED_TRACE(c.value);
    setOption("n", c.value);
    EXPECT_EQ(getCountOption("n", 77), c.expected);
  }
  EXPECT_EQ(getCountOption("absent", 5), 5);
  clearOptions();
}
