#pragma once
// The display-list functions of vorel_native (nrInit ... nrGetTextHeight):
// each reads its script arguments as every vorel_native function does
// (missing numbers 0, NaN 0, missing texts "undefined") and calls the
// display-list operation of the same name.

#include <JavaScriptCore/JavaScript.h>

namespace vorel {

struct ScriptInstallSite;

// Puts the 18 functions on vorel_native, in their table order. The engine's
// set-up runs it through the function-group registry (first index 63).
void installDisplayListFunctions(const ScriptInstallSite& site);

// The position of nrInit in the vorel_native table.
constexpr int kDisplayListFunctionsFirstIndex = 63;

}  // namespace vorel
