#pragma once
// Runs script test files against the built-in web adapter and mini-game API
// in the runtime's own script engine: their module files are joined as the
// bundle joins them (runtime/scripts/webgame/modules.txt,
// runtime/scripts/minigame/modules.txt), and each test file runs in a fresh
// engine after the harness and the recording native side
// (tests/scripts/support); a file loads either script with loadAdapter()
// or loadMiniGame().

#include <string>
#include <vector>

namespace vorel::test {

// The adapter's script as the bundle holds it, joined from the module
// files listed in modules.txt (looked up in `dir`, then in the shared
// module folder beside it). Empty (with error set) when a listed file is
// missing or the list is empty.
std::string joinWebGameBundle(const std::string& dir, std::string* error);

struct ScriptRunResult {
  int passed = 0;
  int failed = 0;
  std::vector<std::string> failures;  // one text per failed case or load error
};

// Evaluates, in a new engine: the harness, the recording native side,
// `prelude` (when not empty), then each of `files` in order (a file may
// load the adapter with loadAdapter() or the mini-game API with
// loadMiniGame()), then the harness's run. Errors that
// escape a file's top level count as failures.
ScriptRunResult runScriptFiles(const std::vector<std::string>& files, const std::string& prelude = "");

// The script test files (tests/scripts/*.js), sorted.
std::vector<std::string> scriptTestFiles();

}  // namespace vorel::test
