// The main of the test programs that run the whole runtime: it assembles
// the runtime as vorel-player does, then runs the tests.

#include <gtest/gtest.h>

#include "runtime/assembly/runtime.h"
#include "tests/support/assembled_runtime.h"

namespace {
vorel::RuntimeParts gAssembled;
}  // namespace

const vorel::RuntimeParts& vorel::test::assembledRuntime() { return gAssembled; }

int main(int argc, char** argv) {
  gAssembled = vorel::assembleRuntime();
  // No options shared by the tests: each context or player a test makes
  // has its own, or those its fixture hands.
  gAssembled.options = nullptr;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
