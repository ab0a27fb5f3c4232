// The script class TextInput: the methods the web adapter and the
// mini-game adapter call on vorel_native.textInput (the build makes them
// from text_input_methods.txt). Scripts cannot construct it; the one
// instance is the context's text input.

#include "runtime/bindings/text_input_binding.h"

#include "runtime/bindings/script_families.h"
#include "runtime/bindings/text_input_methods_table.h"
#include "runtime/core/core_object.h"
#include "runtime/core/script_installers.h"
#include "runtime/core/text_input.h"

namespace vorel {

JSClassRef textInputClass() {
  static JSClassRef cls = createScriptClass("TextInput", nullptr, nullptr, kTextInputMethods);
  return cls;
}

void installTextInputClass(const ScriptInstallSite& site) {
  textInputScriptClass.set(textInputClass());
  ClassConstructor constructor(site.ctx, site.vorelNative, textInputClass(), "TextInput",
                               rejectConstructor);
}

}  // namespace vorel
