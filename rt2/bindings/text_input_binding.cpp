// The script class TextInput: the methods the web adapter and the
// mini-game adapter call on vorel_native.textInput (the build makes them
// from text_input_methods.txt). Scripts cannot construct it; the one
// instance is the context's text input.

#include "rt2/bindings/text_input_binding.h"

#include "rt2/bindings/script_families.h"
#include "rt2/bindings/text_input_methods_table.h"
#include "rt2/core/core_object.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/text_input.h"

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
