#pragma once
// Makes the JavaScript engine's own background threads end before the
// process's exit handlers run (see script_engine_exit.cpp). Called before
// the first engine is made; later calls do nothing. Any thread.

namespace vorel {

void prepareScriptEngineExit();

}  // namespace vorel
