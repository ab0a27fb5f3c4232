// The ThreadSanitizer build's exit: the engine's scavenger is left alone.
//
// Stopping it (script_engine_exit.cpp) keeps the leak check of the
// AddressSanitizer build from reading a thread that is half torn down.
// This build has no leak check, and the stop unlocks a lock the engine took
// inside its own uninstrumented code, which the tool reports as an unlock
// of an unlocked mutex. CMake links this file instead of the other one when
// VOREL_TSAN is on.

#include "runtime/core/script_engine_exit.h"

namespace vorel {

void prepareScriptEngineExit() {}

}  // namespace vorel
