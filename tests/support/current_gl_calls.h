#pragma once
// The calls of the GL context a test made current: what a test sets up or
// reads around the code it drives goes to that context and its shadow, as
// the drawing code's own calls do. No context: the calls record nothing.

#include "runtime/render/gl/gl_calls.h"
#include "runtime/render/gl/gl_context.h"

namespace vorel::test {

inline GLCalls currentCalls() {
  GLContext* context = GLContext::current();
  return context ? context->calls() : GLCalls();
}

}  // namespace vorel::test
