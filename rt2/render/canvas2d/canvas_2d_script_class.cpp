/*
 * Shares one process-wide class pointer through a plain setter and getter, without retaining or
 * releasing it.
 */
#include "rt2/render/canvas2d/canvas_2d_script_class.h"

namespace vorel {

namespace {
JSClassRef gCanvas2DClass = nullptr;
}  // namespace

JSClassRef canvas2DScriptClass() {
  return gCanvas2DClass;
}

void setCanvas2DScriptClass(JSClassRef cls) {
  gCanvas2DClass = cls;
}

}  // namespace vorel
