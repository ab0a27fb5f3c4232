#pragma once
// A headless runtime for WebGL tests: a native context whose main GL context
// has a colour buffer of kSize x kSize (the "screen"), the view metrics of a
// view that size, an image registry and a texture manager.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/native_context.h"
#include "tests/support/assembled_runtime.h"
#include "runtime/core/view_metrics.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image_cache.h"
#include "runtime/render/image/image_system.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"
#include "tests/support/gl_runtime.h"

namespace vorel::test {

// The GL location getUniformLocation's object holds, or -1 for none.
inline int32_t uniformLocationOf(WebGLRenderingContext* gl, WebGLProgram* program, const char* name) {
  ObjectRef<WebGLUniformLocation> location = ObjectRef<WebGLUniformLocation>::adopt(gl->getUniformLocation(program, name));
  return location ? location->location : -1;
}

class WebGLTest : public ::testing::Test {
 public:
  static constexpr int kSize = 32;

 protected:
  void SetUp() override {
    runtime = std::make_unique<GLRuntime>(assembledRuntime(), kSize);
    context = runtime->context;
    main = runtime->main;
    screen = runtime->screen;
    ASSERT_TRUE(GLRuntime::screenComplete());
  }

  void TearDown() override {
    // Every canvas lets its context go (as a context's stop does), then the
    // canvases the test made are released.
    HTMLCanvasElement::releaseAllRenderingContexts(*context);
    for (HTMLCanvasElement* canvas : canvases) canvas->release();
    canvases.clear();
    runtime.reset();
  }

  // A view of kSize x kSize pixels showing a canvas of kSize / scale at
  // full size: the screen mapping scales by `scale`.
  void setViewScale(int scale) { runtime->setViewScale(scale); }

  // A context on the main GL context (drawing to the screen) when that is
  // free, else one with a GL context of its own; one reference.
  WebGLRenderingContext* makeContext(int attributes = 7) {
    return new WebGLRenderingContext(context, nullptr, attributes);
  }

  // The WebGL context of a new canvas of w x h that is not the main canvas:
  // it gets its GL context on first use, its own one when the main GL
  // context is taken. One reference for the caller.
  WebGLRenderingContext* makeCanvasContext(int w, int h, int attributes = 7) {
    auto* canvas = new HTMLCanvasElement(context);
    canvas->setWidth(w);
    canvas->setHeight(h);
    auto* gl = static_cast<WebGLRenderingContext*>(
        canvas->getContext(test::assembledRuntime().canvasKinds, kCanvasContextWebGL, attributes));
    gl->retain();
    canvases.push_back(canvas);  // the canvas owns the context; kept until TearDown
    return gl;
  }

  // RGBA of one pixel of the framebuffer bound now.
  static std::vector<uint8_t> pixelAt(int x, int y) {
    std::vector<uint8_t> px(4, 0);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }

  // Reads a texture's level 0 through a temporary framebuffer.
  static std::vector<uint8_t> readTexture(GLuint texture, int width, int height) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> px(size_t(width) * height * 4, 0xAB);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
      GLint pack = 4;
      glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
      glPixelStorei(GL_PACK_ALIGNMENT, pack);
    } else {
      px.clear();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &fb);
    return px;
  }

  // A new buffer of `points` bound to ARRAY_BUFFER, which attribute 0
  // reads as two floats a vertex; one reference for the caller.
  static WebGLBuffer* pointsOnAttribute0(WebGLRenderingContext* gl, const std::vector<float>& points) {
    WebGLBuffer* buffer = gl->createBuffer();
    gl->bindBuffer(GL_ARRAY_BUFFER, buffer);
    gl->bufferData(GL_ARRAY_BUFFER, int64_t(points.size() * sizeof(float)), points.data(), GL_STATIC_DRAW);
    gl->enableVertexAttribArray(0);
    gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 8, 0);
    return buffer;
  }

  // Compiles and links a program through the context, the attributes
  // named in `locations` bound to their indices; null on failure.
 public:
  static WebGLProgram* buildProgram(WebGLRenderingContext* gl, const char* vs, const char* fs,
                                    const std::vector<std::pair<uint32_t, std::string>>& locations = {}) {
    WebGLShader* v = gl->createShader(GL_VERTEX_SHADER);
    WebGLShader* f = gl->createShader(GL_FRAGMENT_SHADER);
    gl->shaderSource(v, vs);
    gl->shaderSource(f, fs);
    gl->compileShader(v);
    gl->compileShader(f);
    WebGLProgram* p = gl->createProgram();
    gl->attachShader(p, v);
    gl->attachShader(p, f);
    for (const auto& [index, name] : locations) gl->bindAttribLocation(p, index, name);
    gl->linkProgram(p);
    bool ok = gl->getProgramParameter(p, GL_LINK_STATUS) == 1;
    if (!ok) {
      ADD_FAILURE() << gl->getShaderInfoLog(v) << gl->getShaderInfoLog(f) << gl->getProgramInfoLog(p);
    }
    v->release();
    f->release();
    if (!ok) {
      p->release();
      return nullptr;
    }
    return p;
  }

 protected:
  std::unique_ptr<GLRuntime> runtime;
  NativeContext* context = nullptr;
  GLContext* main = nullptr;
  std::vector<HTMLCanvasElement*> canvases;  // made by makeCanvasContext
  GLuint screen = 0;
};

}  // namespace vorel::test
