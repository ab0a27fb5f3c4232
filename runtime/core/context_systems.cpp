/*
 * Forwards the native context's start and frame calls to the touch system and the text input; a
 * null system, or an object that is not a TextInput, is skipped.
 */
#include "runtime/core/context_systems.h"

#include <string>

#include "platform/foundation/log.h"
#include "runtime/core/text_input.h"
#include "runtime/core/touch_system.h"

namespace vorel {

TouchSystem* createTouchSystem(NativeContext* context) { return new TouchSystem(*context); }
void startTouchSystem(TouchSystem* touch) {
  if (touch) touch->reset();
}
void dispatchTouchMoves(TouchSystem* touch) {
  if (touch) touch->flushMoves();
}

void startTextInput(CoreObject* textInput) {
  if (auto* input = dynamic_cast<TextInput*>(textInput)) input->create();
}

}  // namespace vorel
