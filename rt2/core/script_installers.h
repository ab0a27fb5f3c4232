#pragma once
// How binding families put their script classes and their vorel_native
// functions on the vorel_native object without the engine naming them.
//
// Each family registers an installer from its own file at static-init time:
//
//   static vorel::ScriptClassRegistration imageClasses("Image", &installImageClass);
//   static vorel::NativeFunctionRegistration timerFunctions(47, &installTimerFunctions);
//
// Class installers run in the fixed order of scriptClassOrder() (by the
// slot named at registration: a family that installs several classes in a
// row registers under the first of them); function groups run in the order
// of the index of their first function in the vorel_native table. An
// installer registered under a slot that the order does not know runs after
// the known ones, in name order, with a warning.
//
// The libraries are static, so a file that only registers would be dropped
// by the linker: the bindings library is linked whole into programs.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <string>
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

// The class slots in the order the engine installs them. The document
// parser class comes first and only outside mode 1.
const std::vector<std::string>& scriptClassOrder();

// False (with a warning) for a null installer or a slot already taken.
bool registerScriptClassInstaller(const char* slot, ScriptInstaller installer);
bool registerNativeFunctionGroup(int32_t firstIndex, ScriptInstaller installer,
                                 const char* groupName = "");

struct ScriptClassRegistration {
  ScriptClassRegistration(const char* slot, ScriptInstaller installer) {
    registerScriptClassInstaller(slot, installer);
  }
};
struct NativeFunctionRegistration {
  NativeFunctionRegistration(int32_t firstIndex, ScriptInstaller installer,
                             const char* groupName = "") {
    registerNativeFunctionGroup(firstIndex, installer, groupName);
  }
};

// The engine's init calls these.
void installNativeFunctions(const ScriptInstallSite& site);
void installScriptClasses(const ScriptInstallSite& site);

// The slots that have an installer, in installation order (diagnostics).
std::vector<std::string> registeredScriptClassSlots();
// Slot names in installation order: known slots in the fixed order, then
// unknown ones by name.
std::vector<std::string> orderScriptClassSlots(std::vector<std::string> names);

}  // namespace vorel
