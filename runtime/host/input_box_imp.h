#pragma once
// The platform's text input: the edit boxes and the keyboard bar behind
// vorel_native.textInput, drawn over the game view and fed with the GL
// view's text and key events. Main thread only.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "runtime/core/text_input.h"
#include "runtime/host/input_box.h"

namespace vorel {

struct FontStore;
namespace device {
class Device;
}

class GLContext;
class InputOverlay;
class KeyboardRootView;
class InputBox;
class KeyboardBar;
class GLView;
class SoftKeyboard;
struct TextInputEvent;
struct ViewEvent;
class ViewMetrics;

class InputBoxImp : public TextInput {
 public:
  // The boxes and the bar bring up the keyboard given (null: none is
  // made, as for a context without a player). The root view comes from the
  // context's player at create; a test may hand one in instead. The
  // boxes are placed on `view`'s geometry; they and the bar lay out and
  // draw their text in the fonts given (the owner's view fonts, which
  // outlive this). The bar titles its button in the languages of the
  // device given, else of the context's device.
  InputBoxImp(NativeContext* context, const ViewMetrics& view, SoftKeyboard* keyboard, FontStore& fonts,
              std::unique_ptr<InputRootView> rootView = nullptr,
              std::shared_ptr<const device::Device> device = nullptr);
  // Ends any editing (notify 2 may still go out), then drops the boxes and
  // the bar.
  ~InputBoxImp() override;

  // Once: the input box on the root view, the keyboard bar (white, at most
  // 5 lines, font 18, edge 10). Without a keyboard or a root view (no
  // player) nothing is made. A second call logs "repeated creation of InputBoxImp".
  void create() override;
  void show(int32_t type, int32_t id, const std::string& config) override;
  void hide() override;
  void setBound(const std::string& json) override;
  void setText(const std::string& text, int32_t colour) override;

  // The view whose typed text feeds the boxes (the player's, at create):
  // its text input follows the keyboard, and its text events come here.
  // Null detaches.
  void attachView(GLView* view);
  // Typed text, compositions and editing keys go to the first responder
  // when it is one of ours; true then.
  bool handleTextEvent(const TextInputEvent& event);
  // A touch starting at a point of the view (pixels): true when a box or
  // the bar takes it; otherwise editing in a box ends (the bar stays).
  bool touchBegan(float x, float y);
  // The end (or cancel) of a touch that began on a box or the bar.
  void touchEnded(float x, float y, bool cancelled);
  // The touch keys that began on a box or the bar and have not ended.
  std::set<uint64_t>& takenTouches() { return takenTouches_; }
  // Draws the edited box and the bar over the frame.
  void render(GLContext* context);
  // Points the game is moved up for the keyboard.
  float keyboardOffset() const;

  InputBox* inputBox() const { return inputBox_.get(); }
  KeyboardBar* keyboardBar() const { return keyboardBar_.get(); }
  InputRootView* rootView() const { return rootView_.get(); }
  bool created() const { return created_; }
  // The edit box or its keyboard bar is drawn over the game.
  bool showing() const;

 private:
  const ViewMetrics& metrics_;
  SoftKeyboard* keyboard_;
  FontStore& fonts_;
  std::unique_ptr<InputRootView> rootView_;
  const std::shared_ptr<const device::Device> device_;
  KeyboardRootView* keyboardRoot_ = nullptr;  // rootView_ when it is the player's
  GLView* view_ = nullptr;                    // the attached view
  std::unique_ptr<InputBox> inputBox_;
  std::unique_ptr<KeyboardBar> keyboardBar_;
  std::unique_ptr<InputOverlay> overlay_;
  bool created_ = false;
  std::set<uint64_t> takenTouches_;
};

// Entry points for the host views: the context's text input when it is
// the platform's.
InputBoxImp* platformTextInput(NativeContext* context);
// Takes out of a touch event of the GL view the touches that belong to an
// edit box or the keyboard bar: those that began on one, until they end.
// A touch that begins elsewhere ends a box's editing first.
void filterTextInputTouches(NativeContext* context, ViewEvent& event);
void renderTextInput(NativeContext* context);
// The view's layout changed: the text input is hidden (an edit box ends
// its editing, the keyboard bar goes).
void hideTextInputForLayout(NativeContext* context);

}  // namespace vorel
