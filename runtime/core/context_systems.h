#pragma once
// The native context's calls into core systems whose shape the context
// does not depend on directly (touch, keyboard text input, the built-in
// scripts): each call the start, frame and stop orders make on them goes
// through one function here. The systems of the layers above core join
// through the interfaces of runtime/core/layer_systems.h instead.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/builtin_scripts.h"

namespace vorel {

class CoreObject;
class NativeContext;
class TouchSystem;

// Touch: made at start, reset when started, coalesced moves each frame.
TouchSystem* createTouchSystem(NativeContext* context);
void startTouchSystem(TouchSystem* touch);
void dispatchTouchMoves(TouchSystem* touch);

// Keyboard text input: the create operation of the object scripts see.
void startTextInput(CoreObject* textInput);

// The built-in scripts (XML parser, mini-game API, web adapter), inflated
// from a bundle, by default the one the program carries (builtin_scripts.cpp);
// empty, with an ERROR line, when the bundle does not inflate.
std::vector<std::string> loadBuiltinScripts(const ScriptBundle& bundle = embeddedScriptBundle());

}  // namespace vorel
