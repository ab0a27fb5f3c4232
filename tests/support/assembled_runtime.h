#pragma once
// What the test program's main assembled (tests/support/mains/): the parts
// its tests hand to each native context, game player and script engine
// they make, as a program's main hands them down.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/paths.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/util/options.h"

namespace vorel::test {

const RuntimeParts& assembledRuntime();

// The assembled parts with game files of the test's own (a fixture's): no
// test sees the packages or the work folder another one left. The options
// are the test's too: those given, else (empty) each context or player
// made of the parts has its own.
inline RuntimeParts assembledRuntimeWith(std::shared_ptr<GameFiles> files,
                                         std::shared_ptr<RuntimeOptions> options = nullptr) {
  RuntimeParts parts = assembledRuntime();
  parts.files = std::move(files);
  parts.options = std::move(options);
  return parts;
}

// What a context made of the assembled parts traces for its run's parts:
// "start NAME" for each in their order, or "stop NAME" for each backwards.
inline std::vector<std::string> runPartsTrace(bool stopping) {
  std::vector<std::string> steps;
  for (const RunPart& part : assembledRuntime().runParts) {
    steps.push_back(std::string(stopping ? "stop " : "start ") + part.name);
  }
  if (stopping) std::reverse(steps.begin(), steps.end());
  return steps;
}

// The same, with every step of the contexts and players made from them
// appended to `trace` (which outlives them).
inline RuntimeParts assembledRuntimeTracing(std::shared_ptr<GameFiles> files, std::vector<std::string>& trace,
                                            std::shared_ptr<RuntimeOptions> options = nullptr) {
  RuntimeParts parts = assembledRuntimeWith(std::move(files), std::move(options));
  parts.trace = [&trace](const char* step) { trace.emplace_back(step); };
  return parts;
}

// The parts keeping the application's files under `dataRoot` (the test's
// temporary folder), with the bundle `bundle` (empty: the one next to the
// test program).
inline RuntimeParts withFolders(RuntimeParts parts, const std::string& dataRoot, const std::string& bundle = "") {
  parts.folders = std::make_shared<const AppFolders>(AppFolders::atRoot(dataRoot, bundle));
  return parts;
}

// An engine host with the assembled script classes, as a context's engine
// has.
inline ScriptEngineHost assembledEngineHost() {
  ScriptEngineHost host;
  host.installers = assembledRuntime().scripts;
  return host;
}

}  // namespace vorel::test
