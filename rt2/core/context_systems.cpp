#include "rt2/core/context_systems.h"

#include <mutex>
#include <set>
#include <string>

#include "rt2/core/log.h"
#include "rt2/core/touch_system.h"

namespace vorel {

namespace {

// One warning per missing system and process.
void missing(const char* what) {
  static std::mutex mutex;
  static std::set<std::string> told;
  std::lock_guard<std::mutex> lock(mutex);
  if (told.insert(what).second) {
    logMessage(LOG_WARNING, "runtime: %s is not part of this build", what);
  }
}

}  // namespace

DomParserDelegate* createDomDelegate(NativeContext*) {
  missing("the entry-page script delegate");
  return nullptr;
}

TouchSystem* createTouchSystem(NativeContext* context) { return new TouchSystem(context); }
void startTouchSystem(TouchSystem* touch) {
  if (touch) touch->reset();
}
void dispatchTouchMoves(TouchSystem* touch) {
  if (touch) touch->flushMoves();
}
void deleteTouchSystem(TouchSystem* touch) { delete touch; }

CoreObject* createTextInput(NativeContext*) {
  missing("keyboard text input");
  return nullptr;
}
void startTextInput(CoreObject*) {}

void present2dContext(CanvasRenderingContext*, GLContext*) { missing("the 2D canvas context"); }

Shared2dContext* createShared2dContext(NativeContext*, CoreObject** owner) {
  missing("the shared 2D context");
  if (owner) *owner = nullptr;
  return nullptr;
}

void tearDownDisplayList(NativeContext*) {}

std::vector<std::string> loadBuiltinScripts() {
  missing("the built-in script bundle");
  return {};
}

}  // namespace vorel
