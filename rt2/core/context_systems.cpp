#include "rt2/core/context_systems.h"

#include <mutex>
#include <set>
#include <string>

#include "rt2/core/log.h"
#include "rt2/core/runtime_dom_delegate.h"
#include "rt2/core/touch_system.h"
#include "rt2/render/canvas2d/canvas_rendering_context_2d.h"
#include "rt2/render/canvas2d/shared_2d_context.h"
#include "rt2/render/displaylist/display_list_ops.h"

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

DomParserDelegate* createDomDelegate(NativeContext* context) {
  return new RuntimeDomDelegate(context);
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

void present2dContext(CanvasRenderingContext* context, GLContext* gl) {
  presentCanvas2D(context, gl);
}

Shared2dContext* createShared2dContext(NativeContext* context, CoreObject** owner) {
  Shared2dContext* shared = createShared2dContextFor(context);
  if (owner) *owner = shared;
  return shared;
}

void tearDownDisplayList(NativeContext*) { destroyDisplayList(); }

}  // namespace vorel
