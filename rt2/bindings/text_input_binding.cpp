// The script class TextInput: the methods the web adapter and the
// mini-game adapter call on vorel_native.textInput. Scripts cannot
// construct it; the one instance is the context's text input.

#include <JavaScriptCore/JavaScript.h>

#include "rt2/core/core_object.h"
#include "rt2/bindings/script_families.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/script_value.h"
#include "rt2/core/text_input.h"

namespace vorel {

namespace {

JSClassRef textInputClass();

TextInput* textInputOf(JSContextRef ctx, JSObjectRef self) {
  return boundObjectAs<TextInput>(ctx, self, textInputClass());
}

// show(type, id, config)
JSValueRef show(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc, const JSValueRef argv[],
                JSValueRef*) {
  ScriptArgs args(ctx, argc, argv);
  if (TextInput* input = textInputOf(ctx, self)) {
    ObjectRef<TextInput> keep(input);
    input->show(args.toInt(0), args.toInt(1), args.toString(2));
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef hide(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*) {
  if (TextInput* input = textInputOf(ctx, self)) {
    ObjectRef<TextInput> keep(input);
    input->hide();
  }
  return JSValueMakeUndefined(ctx);
}

// setBound(json)
JSValueRef setBound(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc, const JSValueRef argv[],
                    JSValueRef*) {
  ScriptArgs args(ctx, argc, argv);
  if (TextInput* input = textInputOf(ctx, self)) {
    ObjectRef<TextInput> keep(input);
    input->setBound(args.toString(0));
  }
  return JSValueMakeUndefined(ctx);
}

// setText(text, colour)
JSValueRef setText(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc, const JSValueRef argv[],
                   JSValueRef*) {
  ScriptArgs args(ctx, argc, argv);
  if (TextInput* input = textInputOf(ctx, self)) {
    ObjectRef<TextInput> keep(input);
    input->setText(args.toString(0), args.toInt(1));
  }
  return JSValueMakeUndefined(ctx);
}

JSClassRef textInputClass() {
  static const JSStaticFunction functions[] = {
      {"show", show, kJSPropertyAttributeDontDelete},
      {"hide", hide, kJSPropertyAttributeDontDelete},
      {"setBound", setBound, kJSPropertyAttributeDontDelete},
      {"setText", setText, kJSPropertyAttributeDontDelete},
      {nullptr, nullptr, 0},
  };
  static JSClassRef cls = createScriptClass("TextInput", nullptr, nullptr, functions);
  return cls;
}

}  // namespace

void installTextInputClass(const ScriptInstallSite& site) {
  textInputScriptClass.set(textInputClass());
  ClassConstructor constructor(site.ctx, site.vorelNative, textInputClass(), "TextInput",
                               rejectConstructor);
}

}  // namespace vorel
