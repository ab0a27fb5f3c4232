#pragma once
// Puts back the process-wide state that runtime tests change: the data
// folder (options and game files are each fixture's own, given with
// test::assembledRuntimeWith). A fixture member made before the test and
// dropped after it, so no test sees what another one left and the order of
// tests does not count.

#include <string>

#include "platform/foundation/paths.h"

namespace vorel::test {

class ProcessStateGuard {
 public:
  // dataRoot, when given, is the data folder for the test's duration.
  explicit ProcessStateGuard(const std::string& dataRoot = "") {
    reset();
    if (!dataRoot.empty()) setDataRootOverride(dataRoot);
  }
  ~ProcessStateGuard() { reset(); }
  ProcessStateGuard(const ProcessStateGuard&) = delete;
  ProcessStateGuard& operator=(const ProcessStateGuard&) = delete;

 private:
  static void reset() {
    setDataRootOverride("");
  }
};

}  // namespace vorel::test
