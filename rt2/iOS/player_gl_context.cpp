#include "rt2/iOS/player_gl_context.h"

#include "rt2/iOS/input_box_imp.h"

namespace vorel {

void PlayerGLContext::swapBuffers() {
  // After a stop the context has no text input and nothing is drawn.
  renderTextInput(owner_);
  overlays_.draw(this);
  iOSGLContext::swapBuffers();
}

}  // namespace vorel
