#pragma once
// The native context's calls into systems that live in other layers and
// have a shape the context must not depend on directly: each call the
// start, frame and stop orders make on them goes through one function
// here. A system that this build does not have yet is created as nothing
// (null), which every caller already handles; the function says so in the
// log once, instead of pretending the system ran.

#include <cstdint>
#include <string>
#include <vector>

namespace vorel {

class CanvasRenderingContext;
class CoreObject;
class DomParserDelegate;
class GLContext;
class NativeContext;
class Shared2dContext;
class TouchSystem;

// The delegate the document loader calls (the context's script runner).
DomParserDelegate* createDomDelegate(NativeContext* context);

// Touch: made at start, reset when started, coalesced moves each frame.
TouchSystem* createTouchSystem(NativeContext* context);
void startTouchSystem(TouchSystem* touch);
void dispatchTouchMoves(TouchSystem* touch);
void deleteTouchSystem(TouchSystem* touch);

// Keyboard text input: the object scripts see, and its create operation.
CoreObject* createTextInput(NativeContext* context);
void startTextInput(CoreObject* textInput);

// The 2D context's part of present: flush, become the GL context's current
// rendering context, hand its texture to the drawing buffer.
void present2dContext(CanvasRenderingContext* context, GLContext* gl);
// A new shared 2D context around a GL context that shares with the main
// one; *owner receives the same object as the counted base the context
// holds. Null when this build has no 2D context.
Shared2dContext* createShared2dContext(NativeContext* context, CoreObject** owner);

// Teardown helpers of stop.
void tearDownDisplayList(NativeContext* context);

// The built-in scripts (XML parser, mini-game API, web adapter), inflated
// from the bundle the program carries (builtin_scripts.cpp); empty, with an
// ERROR line, when the bundle does not inflate.
std::vector<std::string> loadBuiltinScripts();

}  // namespace vorel
