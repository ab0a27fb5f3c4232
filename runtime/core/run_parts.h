#pragma once
// The parts of one run of a game, in the order a native context starts
// them: its start runs them forwards and its stop (and its destructor, for a
// context deleted without a stop) backwards, so every part finds what it
// relies on already started and still there until it has stopped. The
// composition root writes the list out (runtime/assembly/run_parts.cpp) and
// hands it down with the runtime's parts (runtime/core/layer_systems.h).

#include <span>

namespace vorel {

class NativeContext;

struct RunPart {
  // Traced as "start NAME" and "stop NAME".
  const char* name;
  // Null for a part made on first use while the run goes on.
  void (*start)(NativeContext& context);
  // Null for a part with nothing to undo. A stop does nothing for a part
  // that is not there (never started, or already stopped).
  void (*stop)(NativeContext& context);
};

using RunParts = std::span<const RunPart>;

}  // namespace vorel
