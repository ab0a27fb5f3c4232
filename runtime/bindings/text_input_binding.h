#pragma once
// The script class TextInput (its installer is in script_families.h).

#include <JavaScriptCore/JavaScript.h>

namespace vorel {

// The engine class, made on first use with the class's method list.
JSClassRef textInputClass();

}  // namespace vorel
