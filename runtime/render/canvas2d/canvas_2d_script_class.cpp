/*
 * Defines the shared slot through which createJSObject wraps 2D contexts.
 */
#include "runtime/render/canvas2d/canvas_2d_script_class.h"

namespace vorel {

ScriptClassSlot canvas2DScriptClass;

}  // namespace vorel
