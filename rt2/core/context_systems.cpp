/*
 * Carries out the context's calls into touch, text input, the document delegate and the 2D drawing
 * code, so that the context needs only forward declarations of their types. Most functions forward
 * to one constructor or call; the touch and text input steps also accept null and then do nothing.
 */
#include "rt2/core/context_systems.h"

#include <string>

#include "rt2/core/util/log.h"
#include "rt2/core/runtime_dom_delegate.h"
#include "rt2/core/text_input.h"
#include "rt2/core/touch_system.h"
#include "rt2/render/canvas2d/canvas_rendering_context_2d.h"
#include "rt2/render/canvas2d/shared_2d_context.h"
#include "rt2/render/displaylist/display_list_ops.h"

namespace vorel {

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

// A context without host views gets the plain text input, which shows no
// boxes; the platform context makes its own before the base start.
CoreObject* createTextInput(NativeContext* context) { return new TextInput(context); }
void startTextInput(CoreObject* textInput) {
  // The cast gives null for a null pointer or an object of another type, and create is then
  // skipped.
  if (auto* input = dynamic_cast<TextInput*>(textInput)) input->create();
}

void present2dContext(CanvasRenderingContext* context, GLContext* gl) {
  presentCanvas2D(context, gl);
}

Shared2dContext* createShared2dContext(NativeContext* context, CoreObject** owner) {
  Shared2dContext* shared = createShared2dContextFor(context);
  // Both pointers name one object and no reference is added here, so the caller must not count
  // them as two.
  if (owner) *owner = shared;
  return shared;
}

void tearDownDisplayList(NativeContext*) { destroyDisplayList(); }

}  // namespace vorel
