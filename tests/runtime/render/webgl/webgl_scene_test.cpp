// WebGL scenes drawn headless and compared by pixels.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "tests/runtime/render/image/image_test_support.h"
#include "tests/runtime/render/webgl/webgl_test_support.h"
#include "tests/support/assembled_runtime.h"

using namespace vorel;
using vorel::test::ImageLogCapture;
using vorel::test::WebGLTest;

namespace {

const char* kColorVS =
    "attribute vec2 a_pos; void main() { gl_Position = vec4(a_pos, 0.0, 1.0); }";
const char* kColorFS =
    "precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }";
const char* kTextureVS =
    "attribute vec2 a_pos; varying vec2 v_uv;"
    "void main() { v_uv = a_pos * 0.5 + 0.5; gl_Position = vec4(a_pos, 0.0, 1.0); }";
const char* kTextureFS =
    "precision mediump float; varying vec2 v_uv; uniform sampler2D u_tex;"
    "void main() { gl_FragColor = texture2D(u_tex, v_uv); }";

// A quad over the whole viewport (two triangles) as vertices and indices.
const float kQuad[] = {-1, -1, 1, -1, 1, 1, -1, 1};
const uint16_t kQuadIndices[] = {0, 1, 2, 0, 2, 3};

struct Scene {
  WebGLRenderingContext* gl;
  WebGLProgram* program = nullptr;
  WebGLBuffer* vertices = nullptr;
  WebGLBuffer* indices = nullptr;

  Scene(WebGLRenderingContext* context, const char* vs, const char* fs) : gl(context) {
    gl->viewport(0, 0, WebGLTest::kSize, WebGLTest::kSize);
    program = WebGLTest::buildProgram(gl, vs, fs);
    vertices = gl->createBuffer();
    gl->bindBuffer(GL_ARRAY_BUFFER, vertices);
    gl->bufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    indices = gl->createBuffer();
    gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    gl->bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kQuadIndices, kQuadIndices, GL_STATIC_DRAW);
    gl->useProgram(program);
    int32_t pos = gl->getAttribLocation(program, "a_pos");
    gl->enableVertexAttribArray(uint32_t(pos));
    gl->vertexAttribPointer(uint32_t(pos), 2, GL_FLOAT, false, 0, 0);
  }
  ~Scene() {
    if (program) program->release();
    vertices->release();
    indices->release();
  }
  int32_t uniform(const char* name) { return test::uniformLocationOf(gl, program, name); }
};

}  // namespace

TEST_F(WebGLTest, ClearOnTheScreenMarksTheFrame) {
  WebGLRenderingContext* gl = makeContext();
  ASSERT_TRUE(gl->isDirect());
  EXPECT_EQ(main->attachedContext, gl);
  main->hasFrameContent = false;
  gl->clearColor(1, 0, 0, 1);
  gl->clear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(main->hasFrameContent);
  std::vector<uint8_t> px(kSize * kSize * 4);
  gl->readPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data(), px.size(), kElementUint8);
  EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(px.end() - 4, px.end()), (std::vector<uint8_t>{255, 0, 0, 255}));
  gl->release();
}

TEST_F(WebGLTest, ColouredQuadInAViewportAndScissor) {
  WebGLRenderingContext* gl = makeContext();
  Scene scene(gl, kColorVS, kColorFS);
  ASSERT_NE(scene.program, nullptr);
  gl->clearColor(0, 0, 0, 1);
  gl->clear(GL_COLOR_BUFFER_BIT);
  gl->uniform4f(scene.uniform("u_color"), 0, 1, 0, 1);
  gl->viewport(0, 0, kSize / 2, kSize / 2);
  uint32_t before = GLContext::current()->drawCalls().sinceLatch;
  gl->drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0);
  EXPECT_EQ(GLContext::current()->drawCalls().sinceLatch, before + 1);
  EXPECT_EQ(pixelAt(2, 2), (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(pixelAt(kSize - 2, kSize - 2), (std::vector<uint8_t>{0, 0, 0, 255}));
  // A scissored blue draw over the whole screen only touches its box.
  gl->viewport(0, 0, kSize, kSize);
  gl->enable(GL_SCISSOR_TEST);
  gl->scissor(kSize - 4, kSize - 4, 4, 4);
  gl->uniform4f(scene.uniform("u_color"), 0, 0, 1, 1);
  gl->drawArrays(GL_TRIANGLE_FAN, 0, 4);
  gl->disable(GL_SCISSOR_TEST);
  EXPECT_EQ(pixelAt(kSize - 1, kSize - 1), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(pixelAt(kSize - 6, kSize - 6), (std::vector<uint8_t>{0, 0, 0, 255}));
  EXPECT_EQ(pixelAt(2, 2), (std::vector<uint8_t>{0, 255, 0, 255}));
  gl->release();
}

TEST_F(WebGLTest, BlendedQuadMixesColours) {
  WebGLRenderingContext* gl = makeContext();
  Scene scene(gl, kColorVS, kColorFS);
  gl->clearColor(0, 0, 1, 1);
  gl->clear(GL_COLOR_BUFFER_BIT);
  gl->enable(GL_BLEND);
  gl->blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl->uniform4f(scene.uniform("u_color"), 1, 0, 0, 0.5f);
  gl->drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0);
  std::vector<uint8_t> px = pixelAt(kSize / 2, kSize / 2);
  EXPECT_NEAR(px[0], 128, 2);
  EXPECT_EQ(px[1], 0);
  EXPECT_NEAR(px[2], 127, 2);
  gl->release();
}

// Texture round trips: pixels in, drawn, read back; with the pixel-store
// flags and the unpack alignment.
TEST_F(WebGLTest, TexturedQuadFromPixelsWithFlipAndPremultiply) {
  WebGLRenderingContext* gl = makeContext();
  Scene scene(gl, kTextureVS, kTextureFS);
  WebGLTexture* texture = gl->createTexture();
  gl->bindTexture(GL_TEXTURE_2D, texture);
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // 2 x 2: bottom row red, green; top row blue, half-transparent white.
  const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 200, 200, 200, 128};
  struct Case { bool flip, premultiply; std::vector<uint8_t> bottomLeft, topRight; };
  const Case cases[] = {
      {false, false, {255, 0, 0, 255}, {200, 200, 200, 128}},
      {true, false, {0, 0, 255, 255}, {0, 255, 0, 255}},
      {false, true, {255, 0, 0, 255}, {100, 100, 100, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flip << c.premultiply);
    gl->pixelStorei(kUnpackFlipYWebGL, c.flip);
    gl->pixelStorei(kUnpackPremultiplyAlphaWebGL, c.premultiply);
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels, sizeof texels);
    gl->clear(GL_COLOR_BUFFER_BIT);
    gl->drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0);
    EXPECT_EQ(pixelAt(4, 4), c.bottomLeft);
    EXPECT_EQ(pixelAt(kSize - 4, kSize - 4), c.topRight);
  }
  texture->release();
  gl->release();
}

TEST_F(WebGLTest, MipmapLevelsAverageTheLevelAbove) {
  // 16 x 16 in four quadrants, each with a pattern whose average is exact:
  // drawn 8 times smaller with NEAREST_MIPMAP_NEAREST, each screen pixel
  // shows one texel of level 3 (2 x 2), the average of its quadrant.
  constexpr int kTexels = 16;
  auto texelAt = [](int x, int y) -> std::vector<uint8_t> {
    bool right = x >= kTexels / 2, top = y >= kTexels / 2;
    if (!right && !top) return (x + y) % 2 ? std::vector<uint8_t>{200, 0, 0, 255} : std::vector<uint8_t>{0, 100, 0, 255};
    if (right && !top) return {0, 0, 255, 255};
    if (!right && top) return {255, 255, 255, 255};
    return y % 2 ? std::vector<uint8_t>{0, 200, 0, 255} : std::vector<uint8_t>{0, 0, 0, 255};
  };
  std::vector<uint8_t> texels;
  for (int y = 0; y < kTexels; ++y)
    for (int x = 0; x < kTexels; ++x) {
      std::vector<uint8_t> t = texelAt(x, y);
      texels.insert(texels.end(), t.begin(), t.end());
    }
  const std::vector<uint8_t> quadrants[4] = {{100, 50, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}, {0, 100, 0, 255}};

  WebGLRenderingContext* gl = makeContext();
  Scene scene(gl, kTextureVS, kTextureFS);
  WebGLTexture* texture = gl->createTexture();
  gl->bindTexture(GL_TEXTURE_2D, texture);
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Pixels given at once, and the same picture drawn into a cleared level 0
  // one quadrant at a time (the levels come from what level 0 holds now).
  for (bool inPieces : {false, true}) {
    SCOPED_TRACE(inPieces ? "level 0 in pieces" : "level 0 at once");
    gl->pixelStorei(GL_UNPACK_ALIGNMENT, 8);  // a 1 x 1 level at 8 would need padded rows
    if (!inPieces) {
      gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTexels, kTexels, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data(),
                     texels.size());
    } else {
      gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTexels, kTexels, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
      std::vector<uint8_t> row(size_t(kTexels) * 4);
      for (int y = 0; y < kTexels; ++y) {
        std::copy(texels.begin() + y * kTexels * 4, texels.begin() + (y + 1) * kTexels * 4, row.begin());
        gl->texSubImage2D(GL_TEXTURE_2D, 0, 0, y, kTexels, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data(), row.size());
      }
    }
    gl->generateMipmap(GL_TEXTURE_2D);
    EXPECT_EQ(gl->getError(), uint32_t(GL_NO_ERROR));
    gl->viewport(0, 0, 2, 2);
    gl->clear(GL_COLOR_BUFFER_BIT);
    gl->drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0);
    EXPECT_EQ(pixelAt(0, 0), quadrants[0]);
    EXPECT_EQ(pixelAt(1, 0), quadrants[1]);
    EXPECT_EQ(pixelAt(0, 1), quadrants[2]);
    EXPECT_EQ(pixelAt(1, 1), quadrants[3]);
  }
  gl->pixelStorei(GL_UNPACK_ALIGNMENT, 4);
  texture->release();
  gl->release();
}

TEST_F(WebGLTest, RgbPixelsAreFlippedButNeverPremultiplied) {
  WebGLRenderingContext* gl = makeContext();
  WebGLTexture* texture = gl->createTexture();
  gl->bindTexture(GL_TEXTURE_2D, texture);
  gl->pixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl->pixelStorei(kUnpackFlipYWebGL, 1);
  gl->pixelStorei(kUnpackPremultiplyAlphaWebGL, 1);
  const uint8_t rgb[] = {10, 20, 30, 40, 50, 60};  // 1 x 2: two rows
  gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb, sizeof rgb);
  std::vector<uint8_t> back = readTexture(texture->name, 1, 2);
  EXPECT_EQ(back, (std::vector<uint8_t>{40, 50, 60, 255, 10, 20, 30, 255}));
  texture->release();
  gl->release();
}

TEST_F(WebGLTest, PixelUploadSizesAreCheckedAtTheUnpackAlignment) {
  WebGLRenderingContext* gl = makeContext();
  WebGLTexture* texture = gl->createTexture();
  gl->bindTexture(GL_TEXTURE_2D, texture);
  std::vector<uint8_t> bytes(64, 7);
  const int limit = gl->getMaxTextureSize();
  struct Case { uint32_t format, type; int w, h, alignment; size_t length; const char* error; };
  const Case cases[] = {
      {GL_RGBA, GL_UNSIGNED_BYTE, 3, 2, 4, 24, nullptr},
      {GL_RGBA, GL_UNSIGNED_BYTE, 3, 2, 4, 23, "buffer size not big enough"},
      // RGB rows of 9 bytes step at 12: 12 + 9 = 21 bytes are read.
      {GL_RGB, GL_UNSIGNED_BYTE, 3, 2, 4, 21, nullptr},
      {GL_RGB, GL_UNSIGNED_BYTE, 3, 2, 4, 18, "buffer size not big enough"},
      {GL_RGB, GL_UNSIGNED_BYTE, 3, 2, 1, 18, nullptr},
      // 16-bit texels of an odd width: rows of 6 bytes step at 8.
      {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 3, 2, 4, 12, "buffer size not big enough"},
      {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 3, 2, 4, 14, nullptr},
      {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 3, 2, 2, 12, nullptr},
      // Sizes whose byte count does not fit 32 bits, within the size limit
      // and past it (what is past it never reaches the byte count).
      {GL_RGBA, GL_FLOAT, limit, limit, 4, 64, "buffer size not big enough"},
      {GL_RGBA, GL_FLOAT, 1 << 30, 1 << 30, 4, 64, "width or height past the texture size limit"},
      {GL_RGBA, GL_UNSIGNED_SHORT, 1, 1, 4, 8, "format or type invalid"},
      {GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 1, 1, 4, 8, "internalformat invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << " " << c.type << std::dec << " "
                                    << c.w << "x" << c.h << " @" << c.alignment << " " << c.length);
    gl->pixelStorei(GL_UNPACK_ALIGNMENT, c.alignment);
    // The exact length in a block of its own, so a read past it is caught.
    std::vector<uint8_t> exact(bytes.begin(), bytes.begin() + c.length);
    ImageLogCapture log;
    while (glGetError() != GL_NO_ERROR) {}
    gl->texImage2D(GL_TEXTURE_2D, 0, c.format, c.w, c.h, 0, c.format, c.type, exact.data(), exact.size());
    if (c.error) {
      const std::string error = c.error;
      const char* code = error == "buffer size not big enough" ? "GL_INVALID_OPERATION"
                         : error == "format or type invalid"   ? "GL_INVALID_ENUM"
                                                               : "GL_INVALID_VALUE";
      EXPECT_TRUE(log.has(LOG_ERROR, std::string("WebGL.texImage2D: Error(") + code + "): " + c.error)) << log.all();
    } else {
      EXPECT_EQ(log.all(), "");
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }
  texture->release();
  gl->release();
}

TEST_F(WebGLTest, PixelStoreTakesOnlyValidAlignments) {
  WebGLRenderingContext* gl = makeContext();
  gl->pixelStorei(GL_UNPACK_ALIGNMENT, 2);
  gl->pixelStorei(GL_UNPACK_ALIGNMENT, 3);
  EXPECT_EQ(GLContext::current()->getStateShadow()->unpackAlignment, 2);
  GLint value = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 2);
  gl->pixelStorei(GL_PACK_ALIGNMENT, 8);
  EXPECT_EQ(GLContext::current()->getStateShadow()->packAlignment, 8);
  gl->pixelStorei(kUnpackColorspaceConversionWebGL, 0);
  EXPECT_EQ(gl->getParameter(kUnpackFlipYWebGL).boolValue(), false);
  gl->pixelStorei(kUnpackFlipYWebGL, 5);
  EXPECT_EQ(gl->getParameter(kUnpackFlipYWebGL).boolValue(), true);
  gl->release();
}

TEST_F(WebGLTest, ReadPixelsChecksArrayKindAndSize) {
  WebGLRenderingContext* gl = makeContext();
  gl->clearColor(0, 0, 1, 1);
  gl->clear(GL_COLOR_BUFFER_BIT);
  struct Case { uint32_t format, type; int w, h; uint8_t element; size_t bytes; const char* error; };
  const Case cases[] = {
      {GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, kElementUint8, 16, nullptr},
      {GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, kElementUint8, 15, "buffer size not enough"},
      {GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, kElementFloat32, 64, "need Uint8Array for type"},
      {GL_RGBA, GL_FLOAT, 1, 1, kElementUint8, 16, "need Float32Array for type"},
      {GL_RGBA, GL_FLOAT, 1, 1, kElementFloat32, 12, "buffer size not big enough"},
      {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2, 2, kElementUint16, 8, nullptr},
      {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2, 2, kElementUint8, 8, "need Uint16Array for type"},
      // Odd width at the default pack alignment: rows of 6 bytes step at 8.
      {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 3, 2, kElementUint16, 12, "buffer size not big enough"},
      {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 3, 2, kElementUint16, 14, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.bytes);
    std::vector<uint8_t> out(c.bytes, 0xEE);
    ImageLogCapture log;
    gl->readPixels(0, 0, c.w, c.h, c.format, c.type, out.data(), out.size(), c.element);
    if (c.error) {
      EXPECT_TRUE(log.has(LOG_ERROR, std::string("WebGL.readPixels: Error(GL_INVALID_OPERATION): ") + c.error))
          << log.all();
      EXPECT_EQ(out, std::vector<uint8_t>(c.bytes, 0xEE));
    } else {
      EXPECT_EQ(log.all(), "");
    }
  }
  // Formats and types that are not read at all: silence, nothing written.
  std::vector<uint8_t> out(16, 0xEE);
  ImageLogCapture log;
  gl->readPixels(0, 0, 1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, out.data(), out.size(), kElementUint8);
  gl->readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_SHORT, out.data(), out.size(), kElementUint16);
  EXPECT_EQ(log.all(), "");
  EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
  // The read itself: blue.
  gl->readPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out.data(), 4, kElementUint8);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
  gl->release();
}

TEST_F(WebGLTest, DisplayListReadPixelsForm) {
  WebGLRenderingContext* gl = makeContext();
  struct Case { void* bytes; uint64_t size; int32_t elementWidth; uint32_t type; const char* message; };
  std::vector<uint8_t> out(16);
  const Case cases[] = {
      {nullptr, 16, 1, GL_UNSIGNED_BYTE, "Error(GL_INVALID_VALUE): no destination ArrayBufferView"},
      {out.data(), 16, 2, GL_UNSIGNED_BYTE, "ArrayBufferView was the wrong type for the pixel format"},
      {out.data(), 16, 1, GL_FLOAT, "ArrayBufferView was the wrong type for the pixel format"},
      {out.data(), 3, 1, GL_UNSIGNED_BYTE, "buffer size not big enough"},
  };
  for (const auto& c : cases) {
    ImageLogCapture log;
    gl->readPixelsRaw(0, 0, 1, 1, GL_RGBA, c.type, c.bytes, c.size, c.elementWidth);
    EXPECT_TRUE(log.contains(c.message)) << log.all();
  }
  gl->clearColor(0, 1, 0, 1);
  gl->clear(GL_COLOR_BUFFER_BIT);
  gl->readPixelsRaw(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out.data(), 4, 1);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
  gl->release();
}

TEST_F(WebGLTest, FramebufferObjectSceneAndBackToTheScreen) {
  WebGLRenderingContext* gl = makeContext();
  WebGLTexture* target = gl->createTexture();
  gl->bindTexture(GL_TEXTURE_2D, target);
  gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
  WebGLFramebuffer* fb = gl->createFramebuffer();
  gl->bindFramebuffer(GL_FRAMEBUFFER, fb);
  gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), uint32_t(GL_FRAMEBUFFER_COMPLETE));
  EXPECT_EQ(gl->getParameter(GL_FRAMEBUFFER_BINDING).object(), fb);
  main->hasFrameContent = false;
  gl->clearColor(1, 1, 0, 1);
  gl->clear(GL_COLOR_BUFFER_BIT);
  EXPECT_FALSE(main->hasFrameContent);  // drawing into an object is no screen content
  EXPECT_EQ(pixelAt(1, 1), (std::vector<uint8_t>{255, 255, 0, 255}));
  // Deleting the bound framebuffer returns to the screen.
  gl->deleteFramebuffer(fb);
  EXPECT_EQ(fb->name, 0u);
  EXPECT_EQ(gl->getFramebuffer(), nullptr);
  EXPECT_EQ(GLContext::current()->getStateShadow()->framebuffer, main->getDefaultFramebuffer());
  EXPECT_EQ(readTexture(target->name, 1, 1), (std::vector<uint8_t>{255, 255, 0, 255}));
  fb->release();
  target->release();
  gl->release();
}

TEST_F(WebGLTest, RenderbufferStorageFormats) {
  WebGLRenderingContext* gl = makeContext();
  WebGLRenderbuffer* rb = gl->createRenderbuffer();
  gl->bindRenderbuffer(GL_RENDERBUFFER, rb);
  struct Case { uint32_t format; bool accepted; };
  const Case cases[] = {{GL_RGBA4, true}, {GL_RGB565, true}, {GL_DEPTH_COMPONENT16, true},
                        {GL_STENCIL_INDEX8, true}, {GL_RGBA, false}, {0x1234, false}};
  for (const auto& c : cases) {
    ImageLogCapture log;
    gl->renderbufferStorage(GL_RENDERBUFFER, c.format, 4, 4);
    EXPECT_EQ(log.contains("WebGL.renderbufferStorage: Error(GL_INVALID_ENUM): invalid internalformat"), !c.accepted)
        << std::hex << c.format;
    if (c.accepted) {
      EXPECT_EQ(gl->getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH), 4);
    }
  }
  // DEPTH_STENCIL exactly when the packed format is there.
  for (bool packed : {false, true}) {
    main->packedDepthStencil = packed;
    ImageLogCapture log;
    gl->renderbufferStorage(GL_RENDERBUFFER, kDepthStencil, 4, 4);
    EXPECT_EQ(log.contains("invalid internalformat"), !packed);
  }
  EXPECT_EQ(gl->getRenderbufferParameter(GL_RENDERBUFFER, GL_TEXTURE_MAG_FILTER), -1);
  gl->deleteRenderbuffer(rb);
  EXPECT_EQ(gl->getRenderbuffer(), nullptr);
  rb->release();
  gl->release();
}

// A renderbuffer's storage is made when GL first works on its
// framebuffer, not when asked for: until then GL holds none; the first draw
// into the framebuffer finds depth and stencil there; one deleted while
// another framebuffer still draws into it keeps its storage.
TEST_F(WebGLTest, RenderbufferStorageIsMadeWhenItsFramebufferIsFirstUsed) {
  main->packedDepthStencil = true;
  constexpr int kTarget = 128;  // render targets this size and up wait
  WebGLRenderingContext* gl = makeContext();
  // Packed depth and stencil, attached at both points (strict ES 2.0 has
  // no combined attachment point).
  auto attach = [gl](WebGLRenderbuffer* rb) {
    gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
    gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
  };
  auto glWidthOf = [](WebGLRenderbuffer* rb) {
    GLint previous = 0, width = -1;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    glBindRenderbuffer(GL_RENDERBUFFER, rb->name);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
    return width;
  };
  struct Target {
    WebGLTexture* texture;
    WebGLFramebuffer* fb;
  };
  auto makeTarget = [gl]() {
    Target t{gl->createTexture(), gl->createFramebuffer()};
    gl->bindTexture(GL_TEXTURE_2D, t.texture);
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTarget, kTarget, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    gl->bindFramebuffer(GL_FRAMEBUFFER, t.fb);
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    return t;
  };
  Target first = makeTarget();
  WebGLRenderbuffer* depthStencil = gl->createRenderbuffer();
  gl->bindRenderbuffer(GL_RENDERBUFFER, depthStencil);
  gl->renderbufferStorage(GL_RENDERBUFFER, kDepthStencil, kTarget, kTarget);
  attach(depthStencil);
  EXPECT_EQ(glWidthOf(depthStencil), 0);  // nothing made yet
  // A second target shares the renderbuffer; the first stays bound.
  Target second = makeTarget();
  attach(depthStencil);
  gl->bindFramebuffer(GL_FRAMEBUFFER, first.fb);
  EXPECT_EQ(glWidthOf(depthStencil), 0);

  // Stencil 1 on the left half, then red where the stencil is 1.
  Scene scene(gl, kColorVS, kColorFS);
  ASSERT_NE(scene.program, nullptr);
  const int32_t color = scene.uniform("u_color");
  gl->clearColor(0, 0, 1, 1);
  gl->clearStencil(0);
  gl->clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  EXPECT_EQ(glWidthOf(depthStencil), kTarget);
  gl->enable(GL_STENCIL_TEST);
  gl->stencilFunc(GL_ALWAYS, 1, 0xff);
  gl->stencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  gl->colorMask(false, false, false, false);
  gl->viewport(0, 0, kTarget / 2, kTarget);
  gl->drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0);
  gl->colorMask(true, true, true, true);
  gl->viewport(0, 0, kTarget, kTarget);
  gl->stencilFunc(GL_EQUAL, 1, 0xff);
  gl->uniform4f(color, 1, 0, 0, 1);
  gl->drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0);
  EXPECT_EQ(pixelAt(10, 64), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(100, 64), (std::vector<uint8_t>{0, 0, 255, 255}));
  gl->disable(GL_STENCIL_TEST);

  // A renderbuffer still owed its storage and deleted while the second
  // target (not bound) uses it: that target stays complete.
  WebGLRenderbuffer* other = gl->createRenderbuffer();
  gl->bindRenderbuffer(GL_RENDERBUFFER, other);
  gl->renderbufferStorage(GL_RENDERBUFFER, kDepthStencil, kTarget, kTarget);
  gl->bindFramebuffer(GL_FRAMEBUFFER, second.fb);
  attach(other);
  gl->bindFramebuffer(GL_FRAMEBUFFER, first.fb);
  gl->deleteRenderbuffer(other);
  gl->bindFramebuffer(GL_FRAMEBUFFER, second.fb);
  EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), uint32_t(GL_FRAMEBUFFER_COMPLETE));
  // The size asked of a renderbuffer is the one given, made or not.
  WebGLRenderbuffer* asked = gl->createRenderbuffer();
  gl->bindRenderbuffer(GL_RENDERBUFFER, asked);
  gl->renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kTarget, kTarget / 2);
  EXPECT_EQ(gl->getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT), kTarget / 2);

  gl->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
  for (Target t : {first, second}) {
    gl->deleteFramebuffer(t.fb);
    t.fb->release();
    t.texture->release();
  }
  for (WebGLRenderbuffer* rb : {depthStencil, other, asked}) rb->release();
  gl->release();
}

// A page's texture sized without data (a render target) gets its storage
// when first sampled, drawn into or changed, not when asked for: until then
// GL holds none, and a framebuffer of such storage says what GL says of the
// same formats. What the page sees is the same either way: zeros, then
// what it drew or wrote.
TEST_F(WebGLTest, TextureStorageWithoutDataIsMadeWhenFirstUsed) {
  main->packedDepthStencil = true;
  constexpr int kTarget = 128;  // render targets this size and up wait
  // A page's context: the runtime's own renderers make storage at once.
  WebGLRenderingContext* gl = makeCanvasContext(kSize, kSize);
  gl->makeCurrent();
  auto sized = [gl](int width, int height) {
    WebGLTexture* texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    return texture;
  };
  // Drawn into: complete before and after, zeros where nothing was drawn.
  WebGLTexture* drawn = sized(kTarget, kTarget);
  EXPECT_TRUE(readTexture(drawn->name, 1, 1).empty());  // nothing made yet
  WebGLRenderbuffer* depthStencil = gl->createRenderbuffer();
  gl->bindRenderbuffer(GL_RENDERBUFFER, depthStencil);
  gl->renderbufferStorage(GL_RENDERBUFFER, kDepthStencil, kTarget, kTarget);
  WebGLFramebuffer* fb = gl->createFramebuffer();
  gl->bindFramebuffer(GL_FRAMEBUFFER, fb);
  gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, drawn, 0);
  gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
  gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
  EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), uint32_t(GL_FRAMEBUFFER_COMPLETE));
  EXPECT_TRUE(readTexture(drawn->name, 1, 1).empty());  // the answer made nothing
  EXPECT_EQ(GLContext::current()->getStateShadow()->framebuffer, fb->name);
  std::vector<uint8_t> px(4, 0xAB);
  gl->readPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data(), px.size(), kElementUint8);
  EXPECT_EQ(px, (std::vector<uint8_t>{0, 0, 0, 0}));
  Scene colour(gl, kColorVS, kColorFS);
  ASSERT_NE(colour.program, nullptr);
  gl->uniform4f(colour.uniform("u_color"), 1, 0, 0, 1);
  gl->viewport(0, 0, kTarget / 2, kTarget);
  gl->drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0);
  EXPECT_EQ(pixelAt(10, 64), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(100, 64), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), uint32_t(GL_FRAMEBUFFER_COMPLETE));
  // Another size at the colour point: GL is asked of the framebuffer itself.
  WebGLTexture* larger = sized(kTarget * 2, kTarget);
  gl->bindFramebuffer(GL_FRAMEBUFFER, fb);
  gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, larger, 0);
  const uint32_t mixed = gl->checkFramebufferStatus(GL_FRAMEBUFFER);
  EXPECT_EQ(mixed, uint32_t(glCheckFramebufferStatus(GL_FRAMEBUFFER)));
  EXPECT_EQ(readTexture(larger->name, 1, 1), (std::vector<uint8_t>{0, 0, 0, 0}));
  gl->bindFramebuffer(GL_FRAMEBUFFER, nullptr);

  // Sampled: zeros on the screen.
  WebGLTexture* sampled = sized(kTarget, kTarget);
  Scene textured(gl, kTextureVS, kTextureFS);
  ASSERT_NE(textured.program, nullptr);
  gl->bindTexture(GL_TEXTURE_2D, sampled);
  gl->clearColor(0, 0, 1, 1);
  gl->clear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(readTexture(sampled->name, 1, 1).empty());
  gl->drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0);
  std::vector<uint8_t> shown = pixelAt(4, 4);
  EXPECT_EQ(std::vector<uint8_t>(shown.begin(), shown.begin() + 3), (std::vector<uint8_t>{0, 0, 0}));  // not the blue
  EXPECT_EQ(readTexture(sampled->name, 1, 1), (std::vector<uint8_t>{0, 0, 0, 0}));

  // Changed: the texels written, zeros around them.
  WebGLTexture* written = sized(kTarget, kTarget);
  const uint8_t green[] = {0, 255, 0, 255};
  gl->texSubImage2D(GL_TEXTURE_2D, 0, 1, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, green, sizeof green);
  EXPECT_EQ(readTexture(written->name, 2, 1), (std::vector<uint8_t>{0, 0, 0, 0, 0, 255, 0, 255}));
  // Sized again with data: the data, never zeros over it.
  WebGLTexture* replaced = sized(kTarget, kTarget);
  std::vector<uint8_t> white(size_t(kTarget) * kTarget * 4, 255);
  gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTarget, kTarget, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data(),
                 white.size());
  EXPECT_EQ(readTexture(replaced->name, 1, 1), (std::vector<uint8_t>{255, 255, 255, 255}));
  gl->bindTexture(GL_TEXTURE_2D, sampled);
  EXPECT_EQ(GLContext::current()->getStateShadow()->getBoundTexture(0, GL_TEXTURE_2D), sampled->name);

  gl->deleteFramebuffer(fb);
  fb->release();
  depthStencil->release();
  for (WebGLTexture* t : {drawn, larger, sampled, written, replaced}) t->release();
  gl->release();
}

// Draws that would read vertices or indices past the ends of their buffers
// never reach GL: they raise INVALID_OPERATION (other argument errors their
// own error), draw nothing and leave the picture as it was; draws within
// the buffers go on.
TEST_F(WebGLTest, DrawRangesPastTheBuffersAreRefused) {
  WebGLRenderingContext* gl = makeContext();
  Scene scene(gl, kColorVS, kColorFS);
  ASSERT_NE(scene.program, nullptr);
  gl->uniform4f(scene.uniform("u_color"), 0, 1, 0, 1);
  const uint16_t farIndex = 9;
  struct Case {
    const char* name;
    std::function<void()> draw;
    GLenum error;
  };
  const Case cases[] = {
      {"all four vertices", [&] { gl->drawArrays(GL_TRIANGLE_FAN, 0, 4); }, GL_NO_ERROR},
      {"a fifth vertex", [&] { gl->drawArrays(GL_TRIANGLE_FAN, 0, 5); }, GL_INVALID_OPERATION},
      {"from the fourth on", [&] { gl->drawArrays(GL_TRIANGLES, 3, 3); }, GL_INVALID_OPERATION},
      {"a huge count", [&] { gl->drawArrays(GL_POINTS, 1, 0x7fffffff); }, GL_INVALID_OPERATION},
      {"negative first", [&] { gl->drawArrays(GL_TRIANGLES, -1, 3); }, GL_INVALID_VALUE},
      {"all six indices", [&] { gl->drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0); }, GL_NO_ERROR},
      {"a seventh index", [&] { gl->drawElements(GL_TRIANGLES, 7, GL_UNSIGNED_SHORT, 0); }, GL_INVALID_OPERATION},
      {"indices from past the end", [&] { gl->drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 12); },
       GL_INVALID_OPERATION},
      {"an odd offset", [&] { gl->drawElements(GL_TRIANGLES, 2, GL_UNSIGNED_SHORT, 3); }, GL_INVALID_OPERATION},
      {"no index type", [&] { gl->drawElements(GL_TRIANGLES, 3, GL_FLOAT, 0); }, GL_INVALID_ENUM},
      {"an index past the vertices",
       [&] {
         gl->bufferSubData(GL_ELEMENT_ARRAY_BUFFER, 4, sizeof farIndex, &farIndex);
         gl->drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0);
       },
       GL_INVALID_OPERATION},
      {"indices before the far one", [&] { gl->drawElements(GL_TRIANGLES, 2, GL_UNSIGNED_SHORT, 0); }, GL_NO_ERROR},
      {"a sub-update past the store",
       [&] { gl->bufferSubData(GL_ELEMENT_ARRAY_BUFFER, 12, sizeof farIndex, &farIndex); }, GL_INVALID_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gl->clearColor(0, 0, 0, 1);
    gl->clear(GL_COLOR_BUFFER_BIT);
    uint32_t before = GLContext::current()->drawCalls().sinceLatch;
    ImageLogCapture log;
    c.draw();
    EXPECT_EQ(gl->getError(), c.error);
    EXPECT_EQ(gl->getError(), GLenum(GL_NO_ERROR)) << "each error is returned once";
    if (c.error == GL_NO_ERROR) {
      EXPECT_GE(GLContext::current()->drawCalls().sinceLatch, before);
    } else {
      EXPECT_EQ(GLContext::current()->drawCalls().sinceLatch, before) << "nothing reached GL";
      EXPECT_EQ(pixelAt(kSize / 2, kSize / 2), (std::vector<uint8_t>{0, 0, 0, 255}));
      EXPECT_TRUE(log.contains("WebGL.draw") || log.contains("WebGL.bufferSubData")) << log.all();
    }
  }
  // A program deleted while in use draws on until another replaces it, and
  // its draws are checked as before.
  const uint32_t position = uint32_t(gl->getAttribLocation(scene.program, "a_pos"));
  gl->deleteProgram(scene.program);
  const uint32_t beforeDeleted = GLContext::current()->drawCalls().sinceLatch;
  gl->drawArrays(GL_TRIANGLE_FAN, 0, 5);
  EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_OPERATION));
  EXPECT_EQ(GLContext::current()->drawCalls().sinceLatch, beforeDeleted) << "nothing reached GL";
  gl->drawArrays(GL_TRIANGLE_FAN, 0, 4);
  EXPECT_EQ(gl->getError(), GLenum(GL_NO_ERROR));
  // An enabled attribute whose buffer was deleted would read from memory
  // at its offset; one that is disabled reads a constant.
  gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, scene.indices);
  gl->deleteBuffer(scene.vertices);
  gl->drawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_OPERATION));
  gl->disableVertexAttribArray(position);
  gl->drawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(gl->getError(), GLenum(GL_NO_ERROR));
  gl->release();
}

// Every error the context logs is raised for getError: distinct errors
// queue in the order they came, a repeated one is returned once.
TEST_F(WebGLTest, LoggedErrorsQueueForGetError) {
  WebGLRenderingContext* gl = makeContext();
  gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 64);  // no buffer bound
  gl->bufferData(GL_ARRAY_BUFFER, -1, nullptr, GL_STATIC_DRAW);
  gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 64);
  gl->drawArrays(GL_TRIANGLES, 0, -3);
  std::vector<GLenum> errors;
  for (GLenum e = gl->getError(); e != GL_NO_ERROR && errors.size() < 8; e = gl->getError()) errors.push_back(e);
  EXPECT_EQ(errors, (std::vector<GLenum>{GL_INVALID_OPERATION, GL_INVALID_VALUE}));
  gl->release();
}

// One frame that draws WebGL on the screen, then a 2D canvas that WebGL
// takes as a texture, then WebGL again: the 2D system draws on the same GL
// context, so each side must find the state it set, including what WebGL
// sets that the 2D drawing never touches (the blend equation, a generic
// attribute value, the colour mask, front face, scissor and viewport).
TEST_F(WebGLTest, A2DCanvasDrawnBetweenWebGLDrawsLeavesEachSideItsState) {
  WebGLRenderingContext* gl = makeContext();
  ASSERT_TRUE(gl->isDirect());
  // The colour comes from attribute 2 with its array off: the 2D sprite
  // program reads its alpha there too.
  const std::vector<std::pair<uint32_t, std::string>> locations = {{0, "a_pos"}, {2, "a_color"}};
  WebGLProgram* colour = buildProgram(
      gl,
      "attribute vec2 a_pos; attribute vec4 a_color; varying vec4 v_color;"
      "void main() { v_color = a_color; gl_Position = vec4(a_pos, 0.0, 1.0); }",
      "precision mediump float; varying vec4 v_color; void main() { gl_FragColor = v_color; }", locations);
  WebGLProgram* textured = buildProgram(gl, kTextureVS, kTextureFS, locations);
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(textured, nullptr);
  WebGLBuffer* vertices = gl->createBuffer();
  gl->bindBuffer(GL_ARRAY_BUFFER, vertices);
  gl->bufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
  gl->enableVertexAttribArray(0);
  gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 0);

  gl->clearColor(0, 0, 1, 1);
  gl->clear(GL_COLOR_BUFFER_BIT);
  // State the 2D drawing must neither take on nor change.
  gl->blendEquation(GL_FUNC_REVERSE_SUBTRACT);  // blending stays off here
  gl->vertexAttrib4f(2, 0, 1, 0, 0.5f);
  gl->colorMask(true, true, true, false);
  gl->enable(GL_CULL_FACE);
  gl->frontFace(GL_CW);
  gl->cullFace(GL_FRONT);  // the quad winds counter-clockwise: a back face, drawn
  gl->enable(GL_SCISSOR_TEST);
  gl->scissor(0, 0, kSize, kSize - 4);
  gl->useProgram(colour);
  gl->viewport(0, 0, kSize / 2, kSize / 2);
  gl->drawArrays(GL_TRIANGLE_FAN, 0, 4);

  WebGLTexture* texture = gl->createTexture();
  gl->activeTexture(GL_TEXTURE1);
  gl->bindTexture(GL_TEXTURE_2D, texture);
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl->viewport(kSize / 2, 0, kSize / 2, kSize);

  // The 2D canvas: red, its left half under half-transparent blue (a
  // blended fill), its top right quarter green through a clip (stencil).
  auto* canvas = new HTMLCanvasElement(context);
  canvas->setWidth(16);
  canvas->setHeight(16);
  canvases.push_back(canvas);
  auto* c2d = static_cast<CanvasRenderingContext2D*>(
      canvas->getContext(test::assembledRuntime().canvasKinds, kCanvasContext2D, 0));
  ASSERT_NE(c2d, nullptr);
  c2d->nativeSetFillStyle(0xFF0000FF);
  c2d->fillRect(0, 0, 16, 16);
  c2d->nativeSetFillStyle(0x0000FF80);
  c2d->fillRect(0, 0, 8, 16);
  c2d->save();
  c2d->beginPath();
  c2d->rect(8, 0, 8, 8);
  c2d->clip();
  c2d->nativeSetFillStyle(0x00FF00FF);
  c2d->fillRect(0, 0, 16, 16);
  c2d->restore();
  gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, canvas);
  EXPECT_EQ(GLContext::current(), gl->getGLContext());

  gl->useProgram(textured);
  gl->uniform1i(test::uniformLocationOf(gl, textured, "u_tex"), 1);
  gl->drawArrays(GL_TRIANGLE_FAN, 0, 4);
  gl->useProgram(colour);
  gl->viewport(0, kSize / 2, kSize / 2, kSize / 2);
  gl->drawArrays(GL_TRIANGLE_FAN, 0, 4);
  EXPECT_EQ(gl->getError(), GLenum(GL_NO_ERROR));

  using Rgba = std::vector<uint8_t>;
  const Rgba green{0, 255, 0, 255}, blue{0, 0, 255, 255}, red{255, 0, 0, 255};
  struct Probe { const char* what; int x, y; Rgba expected; };
  const Probe probes[] = {
      {"first WebGL draw", 4, 4, green},
      {"last WebGL draw: same constant colour, alpha masked", 4, kSize / 2 + 4, green},
      {"scissored rows keep the clear", 4, kSize - 2, blue},
      {"scissored rows over the canvas too", kSize - 4, kSize - 2, blue},
      // The canvas's first row is the texture's first (drawn at the bottom).
      {"canvas: green through the clip", kSize - 4, 4, green},
      {"canvas: red", kSize - 4, kSize - 8, red},
  };
  for (const Probe& p : probes) EXPECT_EQ(pixelAt(p.x, p.y), p.expected) << p.what;
  // The blended half: blue at half alpha over red, premultiplied.
  Rgba mixed = pixelAt(kSize / 2 + 4, 8);
  EXPECT_NEAR(mixed[0], 127, 2);
  EXPECT_EQ(mixed[1], 0);
  EXPECT_NEAR(mixed[2], 128, 2);
  EXPECT_EQ(mixed[3], 255);

  texture->release();
  vertices->release();
  colour->release();
  textured->release();
  gl->release();
}
