#pragma once
// How the script classes and the vorel_native functions of the bindings
// reach the engine without core naming them: the runtime's composition root
// writes out one list of each (runtime/assembly/script_families.cpp) and hands
// it to the native context (runtime/core/layer_systems.h), whose engine runs
// the installers in the list's order when it builds vorel_native. An engine
// without a list installs none of them, which is what the tests of the
// layers below the bindings see.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <vector>

namespace vorel {

class ScriptEngine;

// Where an installer puts what it installs.
struct ScriptInstallSite {
  JSContextRef ctx = nullptr;
  JSObjectRef vorelNative = nullptr;  // the vorel_native object
  ScriptEngine* engine = nullptr;
  int32_t runtimeMode = 0;
};

using ScriptInstaller = void (*)(const ScriptInstallSite& site);

// One family of script classes (a family that installs several classes in
// a row is named by the first of them).
struct ScriptClassFamily {
  const char* name;
  ScriptInstaller install;
  // Only where a page is parsed: skipped in the mini-game launch (mode 1).
  bool pageOnly = false;
};

struct ScriptInstallers {
  // The vorel_native function groups, in the order of their first
  // function's index in the vorel_native table.
  std::vector<ScriptInstaller> nativeFunctions;
  // The class families, in installation order.
  std::vector<ScriptClassFamily> classes;
};

// The engine's init calls these; a null list installs nothing.
void installNativeFunctions(const ScriptInstallers* installers, const ScriptInstallSite& site);
void installScriptClasses(const ScriptInstallers* installers, const ScriptInstallSite& site);

}  // namespace vorel
