/*
 * Connects the script's text input to two kinds of editor, an edit box placed over the game and a
 * bar that sits on the keyboard. create() builds both once; show() opens one of them and records
 * the choice in inputType, which hide(), setBound() and setText() then read to find their target.
 * Typed text comes in through the handler that attachView() puts on the GL view and goes to the
 * keyboard's first responder. Touch events pass through filterTextInputTouches(), which holds back
 * from the game those that an editor took. Rendering draws what is in the view over the frame.
 */
#include "runtime/host/input_box_imp.h"

#include <utility>
#include <vector>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/host/input_overlay.h"
#include "runtime/host/host_native_context.h"
#include "runtime/host/keyboard_root_view.h"
#include "runtime/host/input_box.h"
#include "runtime/host/game_player.h"
#include "runtime/host/keyboard_bar.h"

namespace vorel {

// A device passed in wins over the context's. The context may be null, in which case the device
// may be null too.
InputBoxImp::InputBoxImp(NativeContext* context, const ViewMetrics& view, SoftKeyboard* keyboard, FontStore& fonts,
                         std::unique_ptr<InputRootView> rootView, std::shared_ptr<const device::Device> device)
    : TextInput(context),
      metrics_(view),
      keyboard_(keyboard),
      fonts_(fonts),
      rootView_(std::move(rootView)),
      device_(device ? std::move(device) : context ? context->device : nullptr) {}

// The box ends its editing while still connected, so its last text can go out. The bar is detached
// before it is removed: removal makes its field resign, and a field with a text input would notify
// and call hide() on this object during its destruction.
InputBoxImp::~InputBoxImp() {
  if (inputBox_) {
    inputBox_->exitEditing();
    inputBox_->clearTextInput();
  }
  if (keyboardBar_) {
    keyboardBar_->detachTextInput();
    keyboardBar_->removeFromSuperview();
  }
  inputBox_.reset();
  keyboardBar_.reset();
  // The view's handler captures this, so it has to be taken off before the object is gone.
  attachView(nullptr);
}

void InputBoxImp::attachView(GLView* view) {
  if (view_ == view) return;
  // A later text input (a reload's) may have taken the view over: leave
  // it what is its own.
  if (view_ && view_->textInputHandlerOwner() == this) {
    view_->setTextInputHandler(nullptr);
    // The keyboard is let go just when it still points at the old view; another input may have
    // moved it to its own.
    if (keyboard_ && keyboard_->textInputView() == view_) keyboard_->setTextInputView(nullptr);
  }
  view_ = view;
  if (!view) return;
  if (keyboard_) keyboard_->setTextInputView(view);
  // The second argument marks this object as the handler's owner, which is what the check above
  // compares on the next attach or detach.
  view->setTextInputHandler([this](const TextInputEvent& event) { handleTextEvent(event); }, this);
}

void InputBoxImp::create() {
  if (created_) {
    logMessage(LOG_WARNING, "repeated creation of InputBoxImp");
    return;
  }
  if (!keyboard_) return;
  // A root view handed in leaves keyboardRoot_ null, so the size following is skipped and
  // keyboardOffset() stays 0.
  if (!rootView_) {
    auto* platform = dynamic_cast<HostNativeContext*>(context);
    GamePlayer* player = platform ? platform->player : nullptr;
    if (!player) return;
    // The root asks the player for its view on each call instead of keeping a pointer to it.
    auto root = std::make_unique<KeyboardRootView>([player] { return player->view(); }, *keyboard_);
    keyboardRoot_ = root.get();
    rootView_ = std::move(root);
    attachView(player->view());
  }
  // Set after the early returns, so a create() that found no keyboard or player can be tried
  // again. The other methods test this flag before they use the editors.
  created_ = true;
  if (keyboardRoot_) keyboardRoot_->followViewSize();
  inputBox_ = std::make_unique<InputBox>(rootView_.get(), this, *keyboard_, fonts_, metrics_);
  keyboardBar_ = std::make_unique<KeyboardBar>(*keyboard_, fonts_, device_);
  keyboardBar_->setBackgroundColor(0xFFFFFFFFu);
  keyboardBar_->setMaxLine(5);
  keyboardBar_->setFontSize(18);
  keyboardBar_->setTopOrBottomEdge(10);
  // Computes the bar's height from font size and edge, so both must be set before this call.
  keyboardBar_->beginUpdateUI(this);
  overlay_ = std::make_unique<InputOverlay>();
}

void InputBoxImp::show(int32_t type, int32_t id, const std::string& config) {
  if (type < kTextInputSingleLine || type > kTextInputKeyboardBar) {
    // A box opened under a type that hide does not know could never be
    // closed again.
    logMessage(LOG_WARNING, "text input: unknown input type %d", type);
    return;
  }
  // Ending or starting an edit may notify the script, which may let go of this object; the
  // reference holds it until the call is done.
  ObjectRef<TextInput> keep(this);
  // Runs before inputType changes, so that a callback from the closing box still finds the old
  // type.
  if (inputBox_ && inputType != kTextInputNone && inputType != kTextInputKeyboardBar) inputBox_->exitEditing();
  inputType = type;
  if (!created_) return;
  if (keyboardRoot_) keyboardRoot_->followViewSize();
  if (type == kTextInputKeyboardBar) {
    TextInputConfig parsed;
    // Parsing fails on an empty string alone, so an empty config takes the bar away, while
    // malformed JSON still shows it with default settings.
    if (parseTextInputConfig(config, &parsed)) {
      keyboardBar_->show(parsed);
      keyboardBar_->addToSuperview();
    } else {
      keyboardBar_->removeFromSuperview();
    }
    return;
  }
  inputBox_->enterEditing(config, id, type == kTextInputMultiLine);
}

// inputType is kept, so setText() after a hide still reaches the same editor. Hiding the bar twice
// does nothing the second time.
void InputBoxImp::hide() {
  if (!created_ || inputType == kTextInputNone) return;
  ObjectRef<TextInput> keep(this);
  if (inputType == kTextInputKeyboardBar) {
    keyboardBar_->removeFromSuperview();
  } else {
    inputBox_->exitEditing();
  }
}

void InputBoxImp::setBound(const std::string& json) {
  // The bar takes its place from the keyboard, so bounds from the script do not apply to it.
  if (!created_ || inputType == kTextInputKeyboardBar) return;
  inputBox_->updateBound(json);
}

void InputBoxImp::setText(const std::string& text, int32_t colour) {
  if (!created_) return;
  if (inputType == kTextInputKeyboardBar) {
    keyboardBar_->setText(text);
  } else {
    inputBox_->setText(text, colour);
  }
}

bool InputBoxImp::handleTextEvent(const TextInputEvent& event) {
  if (!created_) return false;
  KeyboardResponder* responder = keyboard_->firstResponder();
  // Compares addresses: the keyboard may be serving a responder that belongs to someone else, and
  // its events must be left alone.
  bool ours = responder && (responder == &inputBox_->singleLineEdit() || responder == &inputBox_->multiLineEdit() ||
                            responder == &keyboardBar_->textField() || responder == &keyboardBar_->textView());
  if (!ours) return false;
  ObjectRef<TextInput> keep(this);
  // The script hears the change and may draw: inside the player's GL scope.
  auto* platform = dynamic_cast<HostNativeContext*>(context);
  GamePlayer* player = platform ? platform->player : nullptr;
  if (player) player->enterPlatformGLContext();
  switch (event.type) {
    case TextEventType::Text:
      responder->insertText(event.text);
      break;
    case TextEventType::Composition:
      responder->setComposition(event.text, event.cursor);
      break;
    case TextEventType::Key:
      responder->pressKey(event.key);
      break;
  }
  if (player) player->exitPlatformGLContext();
  // The event counts as used even when the editor made no change from it.
  return true;
}

bool InputBoxImp::touchBegan(float x, float y) {
  if (!created_) return false;
  ObjectRef<TextInput> keep(this);
  // Touches arrive in pixels and frames are in points. A scale of zero or less counts as 1.
  float scale = rootView_->contentScale() > 0 ? rootView_->contentScale() : 1;
  float px = x / scale;
  float py = y / scale;
  InputEditDelegate* box = inputBox_->editing();
  // The game (and the box with it) may be moved up for the keyboard.
  if (box && box->inSuperview() && box->frame().contains(px, py + keyboardOffset())) {
    // With scale 2 and the game moved up by 100 points, a touch at y 600 is point 300 on the
    // screen and 400 in the game; in a box that starts at 380 the caret is placed at 20.
    box->placeCaret(px - box->frame().x, py + keyboardOffset() - box->frame().y);
    return true;
  }
  // No offset here, since the bar is not moved with the game.
  if (keyboardBar_->touchAt(px, py)) return true;
  if (inputType != kTextInputKeyboardBar) hide();
  // The touch that closed the box still goes on to the game.
  return false;
}

void InputBoxImp::touchEnded(float x, float y, bool cancelled) {
  if (!created_) return;
  ObjectRef<TextInput> keep(this);
  // A cancel must not reach touchUp(), which can press the send button.
  if (cancelled) {
    keyboardBar_->touchCancelled();
    return;
  }
  float scale = rootView_->contentScale() > 0 ? rootView_->contentScale() : 1;
  keyboardBar_->touchUp(x / scale, y / scale);
}

void InputBoxImp::render(GLContext* glContext) {
  if (!created_ || !overlay_) return;
  InputEditDelegate* box = inputBox_->editing();
  // A box that is edited but not in the view is passed as null and not drawn.
  overlay_->draw(glContext, box && box->inSuperview() ? box : nullptr,
                 keyboardBar_->inSuperview() ? keyboardBar_.get() : nullptr, rootView_->contentScale(),
                 keyboardOffset());
}

bool InputBoxImp::showing() const {
  if (!created_ || !overlay_) return false;
  InputEditDelegate* box = inputBox_->editing();
  return (box && box->inSuperview()) || keyboardBar_->inSuperview();
}

float InputBoxImp::keyboardOffset() const { return keyboardRoot_ ? keyboardRoot_->keyboardOffset() : 0; }

InputBoxImp* platformTextInput(NativeContext* context) {
  return context ? dynamic_cast<InputBoxImp*>(context->textInput.get()) : nullptr;
}

void filterTextInputTouches(NativeContext* context, ViewEvent& event) {
  InputBoxImp* input = platformTextInput(context);
  if (!input) return;
  // Also keeps the set referenced below alive, as it is a member of this object and touches can
  // run script code.
  ObjectRef<TextInput> keep(input);
  std::set<uint64_t>& taken = input->takenTouches();
  std::vector<ViewTouch> kept;
  for (const ViewTouch& t : event.touches) {
    bool ours = false;
    if (event.type == ViewEventType::TouchesBegan) {
      ours = input->touchBegan(t.x, t.y);
      if (ours) taken.insert(t.key);
    } else {
      // A taken touch stays taken wherever it moves, so its moves are swallowed and the game never
      // sees half of a gesture.
      ours = taken.count(t.key) > 0;
      if (ours && (event.type == ViewEventType::TouchesEnded || event.type == ViewEventType::TouchesCancelled)) {
        // Forgotten before touchEnded() runs, which may call into the script.
        taken.erase(t.key);
        input->touchEnded(t.x, t.y, event.type == ViewEventType::TouchesCancelled);
      }
    }
    if (!ours) kept.push_back(t);
  }
  event.touches = std::move(kept);
}

void hideTextInputForLayout(NativeContext* context) {
  InputBoxImp* input = platformTextInput(context);
  if (!input) return;
  ObjectRef<TextInput> keep(input);
  input->hide();
}

void renderTextInput(NativeContext* context) {
  InputBoxImp* input = platformTextInput(context);
  if (input && context->glContext) input->render(context->glContext.get());
}

}  // namespace vorel
