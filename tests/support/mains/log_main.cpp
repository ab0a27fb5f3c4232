// The main of the test programs below the runtime's layers (helpers, core,
// publisher): the platform layer's log lines join the runtime's log, as in
// the programs, then the tests run.

#include <gtest/gtest.h>

#include "rt2/core/util/platform_log_bridge.h"

int main(int argc, char** argv) {
  vorel::connectPlatformLog();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
