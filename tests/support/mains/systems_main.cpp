// The main of the test programs of render and io: the runtime assembled
// without the bindings, so contexts have their systems but their engines
// install no script class (the classes belong to the layer above).

#include <gtest/gtest.h>

#include "runtime/assembly/runtime.h"
#include "tests/support/assembled_runtime.h"

namespace {
vorel::RuntimeParts gAssembled;
}  // namespace

const vorel::RuntimeParts& vorel::test::assembledRuntime() { return gAssembled; }

int main(int argc, char** argv) {
  vorel::RuntimeAssembly assembly;
  assembly.scriptClasses = false;
  gAssembled = vorel::assembleRuntime(assembly);
  // No options shared by the tests: each context or player a test makes
  // has its own, or those its fixture hands.
  gAssembled.options = nullptr;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
