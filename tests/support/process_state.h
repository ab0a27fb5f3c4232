#pragma once
// Puts back the process-wide state that runtime tests change: the data
// folder and the packages open in the assembled runtime's game files (the
// options are each fixture's own). A fixture member made before the test and dropped after it, so no
// test sees what another one left and the order of tests does not count.

#include <string>

#include "platform/foundation/paths.h"
#include "rt2/io/game_files.h"
#include "tests/support/assembled_runtime.h"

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
    // The players of these tests read the assembled runtime's files.
    if (const auto& files = assembledRuntime().files) files->closePackages();
    setDataRootOverride("");
  }
};

}  // namespace vorel::test
