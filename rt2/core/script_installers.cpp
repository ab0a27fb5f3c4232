// The registry of class installers and vorel_native function groups, and
// the fixed order in which the engine runs them.

#include "rt2/core/script_installers.h"

#include <algorithm>
#include <map>

#include "rt2/core/util/log.h"

namespace vorel {

namespace {
// One registered group; firstIndex serves both as its sort key and as its identity, since two
// different installers cannot share it.
struct FunctionGroup {
  int32_t firstIndex;
  std::string name;
  ScriptInstaller installer;
};

// Function-local statics: registrations run during static initialisation of
// other files, in no particular order.
std::map<std::string, ScriptInstaller>& classInstallers() {
  static auto* map = new std::map<std::string, ScriptInstaller>();
  return *map;
}

std::vector<FunctionGroup>& functionGroups() {
  static auto* list = new std::vector<FunctionGroup>();
  return *list;
}
}  // namespace

const std::vector<std::string>& scriptClassOrder() {
  // The position in this list is the installation rank, so moving a name changes when its class is
  // installed.
  static const std::vector<std::string> order = {
      "DomParser",
      "Node", "Text", "HTMLElement", "HTMLAnchorElement", "HTMLCanvasElement",
      "HTMLVideoElement", "HTMLInputElement", "HTMLTextAreaElement", "HTMLScriptElement",
      "Image", "CanvasRenderingContext2D",
      "TextInput",
      "fs", "WebSocket",
      "NativeAudio", "NativeVideo",
      "indexedDB",
      "WebGLObject", "WebGLBuffer", "WebGLFramebuffer", "WebGLProgram", "WebGLRenderbuffer",
      "WebGLShader", "WebGLTexture", "WebGLExtension", "WebGLCompressedTextureETC1",
      "WebGLCompressedTexturePVRTC", "OES_texture_float", "OES_standard_derivatives",
      "WebGLRenderingContext", "BatchObject", "GLBatch",
      "NrNode", "NativeBitmapData", "NativeFilter", "NativeRenderBuffer",
  };
  return order;
}

bool registerScriptClassInstaller(const char* slot, ScriptInstaller installer) {
  if (!slot || !installer) {
    logMessage(LOG_WARNING, "script class installer without %s", slot ? "function" : "name");
    return false;
  }
  // emplace() keeps an existing entry. Registering the same function again under its slot is
  // accepted as a repeat, while a different function is refused and the first one stays.
  auto [it, inserted] = classInstallers().emplace(slot, installer);
  if (!inserted && it->second != installer) {
    logMessage(LOG_WARNING, "script class %s has an installer already", slot);
    return false;
  }
  const auto& order = scriptClassOrder();
  // Only a warning: the installer is kept and the call still returns true.
  if (inserted && std::find(order.begin(), order.end(), slot) == order.end()) {
    logMessage(LOG_WARNING, "script class %s is installed after the known classes", slot);
  }
  return true;
}

bool registerNativeFunctionGroup(int32_t firstIndex, ScriptInstaller installer,
                                 const char* groupName) {
  if (!installer) {
    logMessage(LOG_WARNING, "vorel_native function group %s without installer",
               groupName ? groupName : "");
    return false;
  }
  auto& groups = functionGroups();
  for (const auto& g : groups) {
    // A repeated installer counts as success and adds nothing, even if it comes with another
    // index, so no group runs twice.
    if (g.installer == installer) return true;
    if (g.firstIndex == firstIndex) {
      logMessage(LOG_WARNING, "vorel_native function %d has an installer already", firstIndex);
      return false;
    }
  }
  groups.push_back({firstIndex, groupName ? groupName : "", installer});
  return true;
}

void installNativeFunctions(const ScriptInstallSite& site) {
  // A copy, so sorting leaves the registration list as it is and an installer that registers
  // another group cannot disturb the loop.
  auto groups = functionGroups();
  // Registration keeps the indexes distinct, so the order does not depend on which file registered
  // first.
  std::sort(groups.begin(), groups.end(),
            [](const FunctionGroup& a, const FunctionGroup& b) { return a.firstIndex < b.firstIndex; });
  for (const auto& g : groups) g.installer(site);
}

// Sorts by rank in the fixed order, then by name. For example, "Zed", "Image", "Abc", "Node"
// becomes "Node" (rank 1), "Image" (rank 10), "Abc", "Zed": the two unknown names share the last
// rank and fall back to the alphabet.
std::vector<std::string> orderScriptClassSlots(std::vector<std::string> names) {
  const auto& order = scriptClassOrder();
  auto rank = [&order](const std::string& name) {
    auto it = std::find(order.begin(), order.end(), name);
    return static_cast<size_t>(it - order.begin());  // unknown: order.size()
  };
  std::sort(names.begin(), names.end(), [&rank](const std::string& a, const std::string& b) {
    const size_t ra = rank(a), rb = rank(b);
    return ra != rb ? ra < rb : a < b;
  });
  // unique() removes only neighbouring duplicates, which is enough because the sort has put equal
  // names side by side.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<std::string> registeredScriptClassSlots() {
  std::vector<std::string> names;
  for (const auto& entry : classInstallers()) names.push_back(entry.first);
  return orderScriptClassSlots(std::move(names));
}

void installScriptClasses(const ScriptInstallSite& site) {
  const auto& installers = classInstallers();
  for (const auto& name : registeredScriptClassSlots()) {
    // The document parser class exists only where a page is parsed.
    if (name == "DomParser" && site.runtimeMode == 1) continue;
    // The names were taken from this same map, so at() finds each of them.
    installers.at(name)(site);
  }
}

}  // namespace vorel
