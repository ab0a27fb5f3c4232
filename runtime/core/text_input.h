#pragma once
// The runtime object behind the script object vorel_native.textInput. The
// web adapter calls show when an input or text-area element gets focus,
// setText when its value or colour changes, setBound when a text area's
// height changes and hide on blur; the native side answers with notify
// calls on the same script object (1 with the text when it changed, 2 with
// the input id when editing ended). Input type 3 drives the keyboard bar
// of the mini-game keyboard interface, which answers with wxnotify.
//
// This base only records the input type: a context without host views
// (no player) has no edit boxes. The platform's InputBoxImp draws and
// edits them. Main thread only.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <string>

#include "runtime/core/core_object.h"
#include "runtime/core/script_class_slot.h"

namespace vorel {

class NativeContext;

enum TextInputType : int32_t {
  kTextInputNone = 0,
  kTextInputSingleLine = 1,
  kTextInputMultiLine = 2,
  kTextInputKeyboardBar = 3,
};

class TextInput : public CoreObject {
 public:
  explicit TextInput(NativeContext* context) : context(context) {}
  ~TextInput() override = default;

  // The wrapper of the script class "TextInput".
  void createJSObject(JSContextRef ctx) override;
  // Once, when the context starts.
  virtual void create() {}
  // type 1 single-line box, 2 multi-line box, 3 keyboard bar; config is
  // the JSON text of the box or bar.
  virtual void show(int32_t type, int32_t id, const std::string& config);
  virtual void hide() {}
  virtual void setBound(const std::string& /*json*/) {}
  // colour: 0xRRGGBB.
  virtual void setText(const std::string& /*text*/, int32_t /*colour*/) {}

  // Calls on the script object (each only when the wrapper has a function
  // of that name; a script error is reported by the engine).
  void notifyText(const std::string& text);  // notify(1, text)
  void notifyEnded(int32_t inputId);         // notify(2, id)
  void wxnotify(int32_t code, int32_t value);
  void wxnotify(int32_t code, const std::string& text);

  int32_t inputType = kTextInputNone;  // of the last show; hide keeps it
  NativeContext* context = nullptr;
};

// The script class TextInput (made once per process by the bindings).
extern ScriptClassSlot textInputScriptClass;

}  // namespace vorel
