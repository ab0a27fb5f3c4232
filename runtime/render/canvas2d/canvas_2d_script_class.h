#pragma once
// The engine class of the script class CanvasRenderingContext2D. The
// bindings make it when the script engine installs its classes; the 2D
// context wraps itself with it when native code hands it out.

#include "runtime/core/script_class_slot.h"

namespace vorel {

extern ScriptClassSlot canvas2DScriptClass;

}  // namespace vorel
