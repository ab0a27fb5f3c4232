#pragma once
// The script class that a native object of a lower layer (the text input,
// a database, a 2D context, a batch object) wraps itself with. The class and
// its methods belong to the bindings, which sit above those layers: they put
// the class into the object's slot when the script engine installs it. Until
// then the slot is empty and objects are handed out unwrapped, which is what
// a layer's own tests see when they run without the bindings.

#include <JavaScriptCore/JavaScript.h>

#include "runtime/core/core_object.h"

namespace vorel {

class ScriptClassSlot {
 public:
  JSClassRef get() const { return cls_; }
  void set(JSClassRef cls) { cls_ = cls; }

  // Gives the object its script wrapper of this class, once the bindings
  // have made the class.
  void wrap(JSContextRef ctx, CoreObject* object) const {
    if (cls_) CoreObject::createWrapper(ctx, cls_, object);
  }

 private:
  JSClassRef cls_ = nullptr;
};

}  // namespace vorel
