// The GL command batch decoded onto real contexts (headless GL): the same
// WebGL scene and 2D drawing through words and through direct calls give the
// same pixels; selection, object rules, undefined ids, skipped commands,
// hostile buffers, the lives of batch objects and contexts, and the
// synchronous calls.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/render/batch/gl_batch.h"
#include "runtime/render/batch/gl_batch_format.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/canvas2d/shared_2d_context.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_encode.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"
#include "tests/runtime/render/batch/gl_batch_words.h"
#include "tests/runtime/render/image/image_test_support.h"
#include "tests/runtime/render/webgl/webgl_test_support.h"

namespace vorel {
namespace {

using test::BatchWords;
using test::ImageLogCapture;

// Passes the position through unchanged, so vertices are given directly in clip space.
const char* kVS =
    "attribute vec2 a_pos; attribute vec2 a_uv; varying vec2 v_uv;"
    "void main() { v_uv = a_uv; gl_Position = vec4(a_pos, 0.0, 1.0); }";
// u_useTex chooses the source: 0 gives the plain colour and 1 the texture, so one program can draw
// both halves of the scene.
const char* kFS =
    "precision mediump float; varying vec2 v_uv; uniform vec4 u_color; uniform sampler2D u_tex;"
    "uniform float u_useTex;"
    "void main() { gl_FragColor = mix(u_color, texture2D(u_tex, v_uv), u_useTex); }";

// Two quads as triangle strips: the left half and the right half of clip
// space, each with uv 0..1.
const float kQuads[] = {
    -1, -1, 0, 0, 0, -1, 1, 0, -1, 1, 0, 1, 0, 1, 1, 1,  // left
    0, -1, 0, 0, 1, -1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1,    // right
};

// Encodes the pixels as PNG and loads them back, so the image goes through real decoding. The
// encoded bytes belong to this function and are freed with free() once they are loaded. The
// complete flag is set by hand, since no load request runs here to set it.
ObjectRef<Image> makeImage(ImageSystem* registry, int w, int h, const std::vector<uint8_t>& rgba) {
  size_t size = 0;
  uint8_t* png = encodePNG(false, rgba.data(), w, h, &size);
  ObjectRef<Image> image = ObjectRef<Image>::adopt(new Image(registry));
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
  // returns void.
  EXPECT_TRUE(image->loadInfoFromBytes(png, size));
  std::free(png);
  image->complete = true;
  return image;
}

// 2 x 2: red, green / blue, white.
ObjectRef<Image> quadImage(ImageSystem* registry) {
  return makeImage(registry, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
}

class GLBatchTest : public test::WebGLTest {
 protected:
  // The base fixture goes first, since the contexts made here build on what it sets up. The WebGL
  // context is registered but not selected, so each test begins without a selection.
  void SetUp() override {
    WebGLTest::SetUp();
    batch = ObjectRef<GLBatch>::adopt(new GLBatch());
    gl = makeContext();
    glId = uint32_t(batch->getContextBatchId(gl));
    ASSERT_GT(glId, 0u);
  }
  // Undoes the setup in reverse. Batch objects and registered contexts each count as a reference
  // to the batch, so they are let go before the batch, and the base fixture comes last.
  void TearDown() override {
    held.clear();
    for (CanvasRenderingContext2D* c : canvases) c->release();
    canvases.clear();
    if (gl) gl->release();
    batch.reset();
    WebGLTest::TearDown();
  }

  // Passes the count in words, not in bytes.
  void flush(const BatchWords& w) { batch->flushCommands(w.data(), w.size()); }

  // A new placeholder the test keeps (as a script would keep its wrapper).
  uint32_t newObject() {
    // The returned object comes with one reference, which held takes over. The id stays valid only
    // while that entry is there; removing the entry is how a test plays a script that drops its
    // wrapper.
    std::vector<BatchObject*> made = batch->createBatchObjects(1);
    EXPECT_EQ(made.size(), 1u);
    held.push_back(ObjectRef<BatchObject>::adopt(made[0]));
    return uint32_t(made[0]->id);
  }
  // Gives a borrowed pointer, or null once the batch object with this id is gone.
  BatchObject* object(uint32_t id) { return batch->objectById(id); }
  // The GL location the batch's answer holds, -1 for none.
  int32_t uniformLocation(uint32_t program, const char* name) {
    // The location object is needed only for its number, so the adopted reference ends with this
    // function.
    auto made = ObjectRef<WebGLUniformLocation>::adopt(batch->getUniformLocation(object(program), name));
    return made ? made->location : -1;
  }

  // The test owns the context through canvases, and TearDown releases it; callers must not release
  // it themselves.
  CanvasRenderingContext2D* make2D(int w, int h) {
    auto* c = new CanvasRenderingContext2D(context, nullptr);
    c->resize(w, h);
    canvases.push_back(c);
    return c;
  }

  // The whole screen, read through the context.
  std::vector<uint8_t> screen() {
    // The buffer starts as zeros, so a read that fails shows up as transparent black and not as
    // random bytes.
    std::vector<uint8_t> px(size_t(kSize) * kSize * 4, 0);
    gl->readPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data(), px.size(), kElementUint8);
    return px;
  }
  // Coordinates follow GL, with (0, 0) at the bottom left.
  std::vector<uint8_t> at(int x, int y) {
    std::vector<uint8_t> px(4, 0);
    gl->readPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data(), 4, kElementUint8);
    return px;
  }
  void clearScreen(float r, float g, float b) {
    gl->clearColor(r, g, b, 1);
    gl->clear(GL_COLOR_BUFFER_BIT);
  }
  static std::vector<uint8_t> read2D(CanvasRenderingContext2D* c) {
    // Four bytes per pixel in rows of the canvas width, so the alpha of (x, y) lies at (y * width
    // + x) * 4 + 3.
    std::vector<uint8_t> px(size_t(c->width()) * c->height() * 4);
    c->nativeGetImageData(0, 0, c->width(), c->height(), px.data(), px.size());
    return px;
  }

  ObjectRef<GLBatch> batch;
  WebGLRenderingContext* gl = nullptr;
  uint32_t glId = 0;
  // These references are what keeps the batch objects alive during a test.
  std::vector<ObjectRef<BatchObject>> held;
  std::vector<CanvasRenderingContext2D*> canvases;
};

const std::vector<uint8_t> kRed = {255, 0, 0, 255};
const std::vector<uint8_t> kGreen = {0, 255, 0, 255};
const std::vector<uint8_t> kBlue = {0, 0, 255, 255};

// ---------------------------------------------------------------------------
// Selection and the flow of a buffer

TEST_F(GLBatchTest, EmptyFlushesDoNothingSelectedOrNot) {
  ImageLogCapture log;
  // A valid command id sits in the word, but a count of 0 means it must not be read. In the same
  // way, a null pointer is ignored even with a count of 5.
  uint32_t word = 12;
  batch->flushCommands(&word, 0);
  batch->flushCommands(nullptr, 5);
  flush(BatchWords().select(glId));
  batch->flushCommands(&word, 0);
  EXPECT_EQ(log.all(), "");
  // The empty flush after the select also leaves the selection as it was.
  EXPECT_EQ(batch->selectedWebGL(), gl);
}

TEST_F(GLBatchTest, TheFirstBufferMustSelectThenTheSelectionStays) {
  // Blue is used by none of the batched commands, so a blue pixel proves that none of them ran.
  clearScreen(0, 0, 1);
  ImageLogCapture log;
  flush(BatchWords().id(kCmdClearColor).fs({1, 0, 0, 1}).id(kCmdClear).u(GL_COLOR_BUFFER_BIT));
  EXPECT_TRUE(log.has(LOG_ERROR, "glbatch: gl context is lost"));
  EXPECT_EQ(at(5, 5), kBlue) << "nothing of the buffer ran";

  flush(BatchWords().select(glId).id(kCmdClearColor).fs({1, 0, 0, 1}).id(kCmdClear).u(GL_COLOR_BUFFER_BIT));
  EXPECT_EQ(at(5, 5), kRed);
  // The next buffer may begin with any command: the selection stays.
  flush(BatchWords().id(kCmdClearColor).fs({0, 1, 0, 1}).id(kCmdClear).u(GL_COLOR_BUFFER_BIT));
  EXPECT_EQ(at(5, 5), kGreen);
  // The selected context is the batch's own record, the same one its id looks up, while
  // selectedWebGL() gives the WebGL context behind it.
  EXPECT_EQ(batch->selectedContext(), batch->contextById(glId));
}

class UndefinedIds : public GLBatchTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(UndefinedIds, StopTheBufferAfterWhatCameBefore) {
  clearScreen(0, 0, 1);
  // The unknown id is reported at DEBUG, below the default filter.
  const int32_t level = logLevel();
  // Set before the flush so that the line gets through the filter, and put back right after it so
  // that the later tests keep their level.
  setLogLevel(LOG_DEBUG);
  ImageLogCapture log;
  const uint32_t id = GetParam();
  // The length of an unknown command cannot be told, so the decoder has no way to find the next
  // one. The red clear in front of it has to show, and the green one behind it must not run.
  flush(BatchWords()
            .select(glId)
            .id(kCmdClearColor).fs({1, 0, 0, 1})
            .id(kCmdClear).u(GL_COLOR_BUFFER_BIT)
            .id(id)
            .id(kCmdClearColor).fs({0, 1, 0, 1})
            .id(kCmdClear).u(GL_COLOR_BUFFER_BIT));
  setLogLevel(level);
  EXPECT_EQ(at(5, 5), kRed);
  EXPECT_TRUE(log.has(LOG_DEBUG, "glbatch unknown command: " + std::to_string(id)));
}

INSTANTIATE_TEST_SUITE_P(GLBatch, UndefinedIds,
                         ::testing::Values(37u, 38u, 0u, 99u, 3008u, 3016u, 3021u, 3023u, 3026u, 3040u, 4006u,
                                           0xFFFFFFFFu));

// The command is given as raw words, its id first, so the cases need no builder call of their own.
struct SkipCase {
  const char* name;
  std::vector<uint32_t> command;
};

class SkippedCommands : public GLBatchTest, public ::testing::WithParamInterface<SkipCase> {};

// The words of a skipped command hold ids the decoder must not see as
// commands.
TEST_P(SkippedCommands, AdvanceByTheirWholeLength) {
  clearScreen(0, 0, 1);
  BatchWords w;
  w.select(glId);
  // The words 12 are the id of clear. A decoder that moved on too little would run them as clears
  // and lose its place in the buffer. The draw of four, for example, has to move on by 4 + 2 = 6
  // words.
  for (uint32_t word : GetParam().command) w.u(word);
  w.id(kCmdClearColor).fs({1, 0, 0, 1}).id(kCmdClear).u(GL_COLOR_BUFFER_BIT);
  flush(w);
  EXPECT_EQ(at(5, 5), kRed);
}

INSTANTIATE_TEST_SUITE_P(
    GLBatch, SkippedCommands,
    ::testing::Values(SkipCase{"copyTexImage2DToCurrentTexture", {4002, 12, 12, 12}},
                      SkipCase{"copyTexImage2DToCurrentTexture2D", {3009, 12, 12, 12}},
                      SkipCase{"copyTexSubImage2DToCurrentTexture2D", {3010, 12, 12, 12, 12}},
                      SkipCase{"drawImageOfFour", {3027, 4, 12, 12, 12, 12}},
                      SkipCase{"drawImageOfZero", {3027, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GLBatchTest, ASelectOfADeadContextSkipsUntilTheNextLiveOne) {
  clearScreen(0, 0, 1);
  ImageLogCapture log;
  // The id 99 was not registered, so that select finds no context. The decoder still has to
  // measure the three commands after it, or it would not find the second select.
  flush(BatchWords()
            .select(99)
            .id(kCmdClearColor).fs({0, 1, 0, 1})
            .id(kCmdClear).u(GL_COLOR_BUFFER_BIT)
            .id(kCmdClear).u(GL_COLOR_BUFFER_BIT)
            .select(glId)
            .id(kCmdClearColor).fs({1, 0, 0, 1})
            .id(kCmdClear).u(GL_COLOR_BUFFER_BIT));
  EXPECT_EQ(at(5, 5), kRed);
  EXPECT_EQ(log.count("glbatch: gl context is lost"), 1u) << "reported once, not per command";
}

TEST_F(GLBatchTest, CommandsOfTheOtherKindAreSkippedWithOneWarning) {
  clearScreen(0, 0, 1);
  ImageLogCapture log;
  // The rectangle and the save are 2D commands sent to a WebGL context. They are measured and
  // passed over, so the clear behind them still runs, and the two skips share one warning.
  flush(BatchWords()
            .select(glId)
            .id(kCmdFillRect).fs({0, 0, 5, 5})
            .id(kCmdSave)
            .id(kCmdClearColor).fs({1, 0, 0, 1})
            .id(kCmdClear).u(GL_COLOR_BUFFER_BIT));
  EXPECT_EQ(at(5, 5), kRed);
  EXPECT_EQ(log.count("is skipped on a WebGL context"), 1u);
}

// ---------------------------------------------------------------------------
// The same drawing through words and through direct calls

TEST_F(GLBatchTest, WebGLSceneMatchesDirectCalls) {
  ObjectRef<Image> image = quadImage(context->images.get());

  // Direct.
  WebGLProgram* program = nullptr;
  {
    WebGLShader* vs = gl->createShader(GL_VERTEX_SHADER);
    WebGLShader* fs = gl->createShader(GL_FRAGMENT_SHADER);
    gl->shaderSource(vs, kVS);
    gl->shaderSource(fs, kFS);
    gl->compileShader(vs);
    gl->compileShader(fs);
    program = gl->createProgram();
    gl->attachShader(program, vs);
    gl->attachShader(program, fs);
    // Attribute locations take effect only when the program is linked. Fixing them at 0 and 1 lets
    // the vertex setup below use the numbers directly, in both runs.
    gl->bindAttribLocation(program, 0, "a_pos");
    gl->bindAttribLocation(program, 1, "a_uv");
    gl->linkProgram(program);
    ASSERT_EQ(gl->getProgramParameter(program, GL_LINK_STATUS), 1);
    // The program holds on to its attached shaders, so the test can give up its own references
    // here.
    vs->release();
    fs->release();
  }
  WebGLBuffer* buffer = gl->createBuffer();
  WebGLTexture* texture = gl->createTexture();
  auto location = [&](const char* name) { return test::uniformLocationOf(gl, program, name); };
  gl->viewport(0, 0, kSize, kSize);
  clearScreen(0, 0, 0.5f);
  gl->useProgram(program);
  gl->bindBuffer(GL_ARRAY_BUFFER, buffer);
  gl->bufferData(GL_ARRAY_BUFFER, sizeof(kQuads), kQuads, GL_STATIC_DRAW);
  // Each vertex is four floats, two for the position and two for the texture coordinates. That
  // makes a stride of 16 bytes, with the coordinates starting at byte 8.
  gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 16, 0);
  gl->vertexAttribPointer(1, 2, GL_FLOAT, false, 16, 8);
  gl->enableVertexAttribArray(0);
  gl->enableVertexAttribArray(1);
  gl->activeTexture(GL_TEXTURE0);
  gl->bindTexture(GL_TEXTURE_2D, texture);
  gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, image.get());
  // GL's default minifying filter needs mipmaps, which this texture does not have. Nearest
  // filtering also keeps the four texels unblended, so the expected colours are exact.
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl->uniform1i(location("u_tex"), 0);
  gl->uniform1f(location("u_useTex"), 0);
  const float color[4] = {1, 0.5f, 0, 1};
  gl->uniform4fv(location("u_color"), color, 4);
  // Vertices 0 to 3 are the left quad, drawn in the plain colour; vertices 4 to 7 below are the
  // right quad, drawn with the texture.
  gl->drawArrays(GL_TRIANGLE_STRIP, 0, 4);
  gl->uniform1f(location("u_useTex"), 1);
  gl->drawArrays(GL_TRIANGLE_STRIP, 4, 4);
  // The scissor box limits the green clear to pixels 2 to 5 in both directions.
  gl->enable(GL_SCISSOR_TEST);
  gl->scissor(2, 2, 4, 4);
  gl->clearColor(0, 1, 0, 1);
  gl->clear(GL_COLOR_BUFFER_BIT);
  gl->disable(GL_SCISSOR_TEST);
  // The picture has to be saved here, because the batched run draws over the same screen.
  const std::vector<uint8_t> direct = screen();
  // GL delays the deletion of a program that is still in use, so it is put out of use first. The
  // batched run then cannot draw with objects left over from the direct one.
  gl->useProgram(nullptr);
  gl->deleteProgram(program);
  program->release();
  buffer->release();
  texture->release();

  // Batched: objects, then the program, then the scene.
  const uint32_t vsId = newObject(), fsId = newObject(), programId = newObject(), bufferId = newObject(),
                 textureId = newObject();
  // The ids name empty placeholders until these commands give each one its WebGL object. Only this
  // first buffer selects the context; the ones below rely on the selection staying.
  flush(BatchWords()
            .select(glId)
            .id(kCmdCreateShader).u(vsId).u(GL_VERTEX_SHADER)
            .id(kCmdCreateShader).u(fsId).u(GL_FRAGMENT_SHADER)
            .id(kCmdCreateProgram).u(programId)
            .id(kCmdCreateBuffer).u(bufferId)
            .id(kCmdCreateTexture).u(textureId));
  // The source is passed by a synchronous call, which needs the shader to exist already. So the
  // words are cut into separate buffers: create, then set the source, then compile and link.
  batch->shaderSource(object(vsId), kVS);
  batch->shaderSource(object(fsId), kFS);
  flush(BatchWords()
            .id(kCmdCompileShader).u(vsId)
            .id(kCmdCompileShader).u(fsId)
            .id(kCmdAttachShader).u(programId).u(vsId)
            .id(kCmdAttachShader).u(programId).u(fsId)
            .id(kCmdBindAttribLocation).u(programId).u(0).str("a_pos")
            .id(kCmdBindAttribLocation).u(programId).u(1).str("a_uv")
            .id(kCmdLinkProgram).u(programId));
  ASSERT_EQ(batch->getProgramParameter(object(programId), GL_LINK_STATUS), 1)
      << batch->getProgramInfoLog(object(programId));
  // Locations exist only after linking, so the scene's words can be built only now.
  const int32_t uTex = uniformLocation(programId, "u_tex");
  const int32_t uUse = uniformLocation(programId, "u_useTex");
  const int32_t uColor = uniformLocation(programId, "u_color");
  ASSERT_TRUE(uTex >= 0 && uUse >= 0 && uColor >= 0);
  // The vertex data does not travel as words. The buffer is bound by the synchronous call, and the
  // upload then goes straight to the context.
  batch->bindBuffer(glId, GL_ARRAY_BUFFER, object(bufferId));
  gl->bufferData(GL_ARRAY_BUFFER, sizeof(kQuads), kQuads, GL_STATIC_DRAW);
  // Repeats the direct calls in the same order, with booleans as whole words, such as the 0 after
  // GL_FLOAT for "not normalized". The image travels as its id, which the decoder has to turn back
  // into the image.
  flush(BatchWords()
            .id(kCmdViewport).us({0, 0, kSize, kSize})
            .id(kCmdClearColor).fs({0, 0, 0.5f, 1})
            .id(kCmdClear).u(GL_COLOR_BUFFER_BIT)
            .id(kCmdUseProgram).u(programId)
            .id(kCmdBindBuffer).u(GL_ARRAY_BUFFER).u(bufferId)
            .id(kCmdVertexAttribPointer).us({0, 2, GL_FLOAT, 0, 16, 0})
            .id(kCmdVertexAttribPointer).us({1, 2, GL_FLOAT, 0, 16, 8})
            .id(kCmdEnableVertexAttribArray).u(0)
            .id(kCmdEnableVertexAttribArray).u(1)
            .id(kCmdActiveTexture).u(GL_TEXTURE0)
            .id(kCmdBindTexture).u(GL_TEXTURE_2D).u(textureId)
            .id(kCmdTexImage2DImage).us({GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, image->imageId()})
            .id(kCmdTexParameteri).us({GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST})
            .id(kCmdTexParameteri).us({GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST})
            .id(kCmdTexParameteri).us({GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE})
            .id(kCmdTexParameteri).us({GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE})
            .id(kCmdUniform1i).i(uTex).i(0)
            .id(kCmdUniform1f).i(uUse).f(0)
            .id(kCmdUniform4fv).i(uColor).fs({1, 0.5f, 0, 1})
            .id(kCmdDrawArrays).us({GL_TRIANGLE_STRIP, 0, 4})
            .id(kCmdUniform1f).i(uUse).f(1)
            .id(kCmdDrawArrays).us({GL_TRIANGLE_STRIP, 4, 4})
            .id(kCmdEnable).u(GL_SCISSOR_TEST)
            .id(kCmdScissor).us({2, 2, 4, 4})
            .id(kCmdClearColor).fs({0, 1, 0, 1})
            .id(kCmdClear).u(GL_COLOR_BUFFER_BIT)
            .id(kCmdDisable).u(GL_SCISSOR_TEST));
  const std::vector<uint8_t> batched = screen();
  EXPECT_EQ(batched, direct);
  // And the scene is what it should be, not two equal blanks.
  EXPECT_EQ(at(3, 3), kGreen);
  // This point is in the left half and above the scissor box, so it shows the plain colour; 0.5
  // comes out as 128.
  EXPECT_EQ(at(4, 20), (std::vector<uint8_t>{255, 128, 0, 255}));
  // The image is uploaded without flipping, so its first row is at v = 0, the bottom of the quad;
  // u = 0 picks the red texel there.
  EXPECT_EQ(at(kSize / 2 + 2, 2), kRed) << "the texture's first row, drawn at the bottom";
  // The opposite corner has u and v close to 1 and picks the last texel, which is white.
  EXPECT_EQ(at(kSize - 2, kSize - 2), (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST_F(GLBatchTest, Canvas2DDrawingMatchesDirectCalls) {
  // Two canvases of the same size get the same drawing, one by calls and one by words, and are
  // compared byte for byte.
  ObjectRef<Image> image = quadImage(context->images.get());
  CanvasRenderingContext2D* direct = make2D(48, 40);
  CanvasRenderingContext2D* batched = make2D(48, 40);
  const uint32_t id = uint32_t(batch->getContextBatchId(batched));
  ASSERT_GT(id, 0u);
  // The context also points back to its record in the batch.
  EXPECT_EQ(batched->batchContext, batch->contextById(id));

  // The three forms of an image draw: a position, a target rectangle, and a source rectangle
  // followed by a target. The last one takes the single texel at (1, 0), the green one, and draws
  // it 6 x 6 at (14, 20).
  const float at2[2] = {1, 1};
  const float at4[4] = {4, 20, 8, 8};
  const float at8[8] = {1, 0, 1, 1, 14, 20, 6, 6};
  direct->nativeSetFillStyle(0x336699FFu);
  direct->fillRect(0, 0, 48, 40);
  direct->nativeSetFillStyle(0xFF0000FFu);
  direct->save();
  // The move and the turn are undone by restore(), so the path below is again in plain canvas
  // coordinates.
  direct->translate(10, 4);
  direct->rotate(0.3f);
  direct->fillRect(0, 0, 12, 6);
  direct->restore();
  direct->beginPath();
  direct->moveTo(30, 2);
  direct->lineTo(46, 2);
  direct->quadraticCurveTo(46, 12, 38, 14);
  direct->bezierCurveTo(34, 14, 30, 10, 30, 2);
  direct->closePath();
  direct->nativeSetFillStyle(0x00FF00FFu);
  direct->fill();
  direct->nativeSetStrokeStyle(0xFFFF00FFu);
  direct->nativeSetLineWidth(3);
  direct->nativeSetLineCap(1);
  direct->beginPath();
  // The direction flag is the first argument here but the last word of the batched command, so the
  // decoder has to reorder it.
  direct->nativeArc(false, 36, 28, 6, 0, 4.5f);
  direct->stroke();
  // With half alpha the images mix with what lies beneath them, so a wrong order or a lost state
  // change would alter the pixels.
  direct->nativeSetGlobalAlpha(0.5f);
  direct->nativeDrawImage(image.get(), at2, 2);
  direct->nativeDrawImage(image.get(), at4, 4);
  direct->nativeDrawImage(image.get(), at8, 8);
  direct->nativeSetGlobalAlpha(1);
  direct->setTransform(1, 0, 0, 1, 0, 0);
  direct->clearRect(22, 30, 4, 4);
  // No new path is begun, so the rectangle joins the arc that was stroked above, and the fill
  // covers both.
  direct->rect(24, 18, 4, 4);
  direct->nativeSetFillStyle(0xFFFFFFFFu);
  direct->fill();

  // The count in front of each image draw includes the image id: 3, 5 and 9 stand for the id plus
  // 2, 4 or 8 numbers.
  flush(BatchWords()
            .select(id)
            .id(kCmdSetFillStyle).u(0x336699FFu)
            .id(kCmdFillRect).fs({0, 0, 48, 40})
            .id(kCmdSetFillStyle).u(0xFF0000FFu)
            .id(kCmdSave)
            .id(kCmdTranslate).fs({10, 4})
            .id(kCmdRotate).f(0.3f)
            .id(kCmdFillRect).fs({0, 0, 12, 6})
            .id(kCmdRestore)
            .id(kCmdBeginPath)
            .id(kCmdMoveTo).fs({30, 2})
            .id(kCmdLineTo).fs({46, 2})
            .id(kCmdQuadraticCurveTo).fs({46, 12, 38, 14})
            .id(kCmdBezierCurveTo).fs({34, 14, 30, 10, 30, 2})
            .id(kCmdClosePath)
            .id(kCmdSetFillStyle).u(0x00FF00FFu)
            .id(kCmdFill)
            .id(kCmdSetStrokeStyle).u(0xFFFF00FFu)
            .id(kCmdSetLineWidth).f(3)
            .id(kCmdSetLineCap).u(1)
            .id(kCmdBeginPath)
            .id(kCmdArc).fs({36, 28, 6, 0, 4.5f}).u(0)
            .id(kCmdStroke)
            .id(kCmdSetGlobalAlpha).f(0.5f)
            .id(kCmdDrawImage).u(3).u(image->imageId()).fs({1, 1})
            .id(kCmdDrawImage).u(5).u(image->imageId()).fs({4, 20, 8, 8})
            .id(kCmdDrawImage).u(9).u(image->imageId()).fs({1, 0, 1, 1, 14, 20, 6, 6})
            .id(kCmdSetGlobalAlpha).f(1)
            .id(kCmdSetTransform).fs({1, 0, 0, 1, 0, 0})
            .id(kCmdClearRect).fs({22, 30, 4, 4})
            .id(kCmdRect).fs({24, 18, 4, 4})
            .id(kCmdSetFillStyle).u(0xFFFFFFFFu)
            .id(kCmdFill));
  const std::vector<uint8_t> expected = read2D(direct);
  EXPECT_EQ(read2D(batched), expected);
  // Not two blanks: the background and the cleared square differ.
  EXPECT_EQ(expected[(2 * 48 + 2) * 4 + 3], 255);
  // The pixel (23, 31) lies in the cleared square, which spans 22 to 25 across and 30 to 33 down,
  // so its alpha is 0.
  EXPECT_EQ(expected[(31 * 48 + 23) * 4 + 3], 0);
}

TEST_F(GLBatchTest, TextCommandsMatchDirectCalls) {
  CanvasRenderingContext2D* direct = make2D(64, 24);
  CanvasRenderingContext2D* batched = make2D(64, 24);
  const uint32_t id = uint32_t(batch->getContextBatchId(batched));
  // The text has four bytes but only three characters. Its NUL needs a second word, so counting
  // characters in place of bytes would misplace the next command.
  const std::string text = "Ab\xc3\xa9";  // with a two-byte character
  direct->nativeSetFontPath("sans-serif");
  direct->nativeSetFontInfo(14, true, false);
  direct->nativeSetTextBaseline("top");
  direct->nativeSetTextAlign("left");
  direct->nativeSetFillStyle(0x000000FFu);
  direct->fillText(text, 2, 2);
  direct->nativeSetStrokeStyle(0xFF0000FFu);
  direct->strokeText("xy", 40, 4);
  // In the text commands the position comes first and the string last, while the direct calls take
  // the text first.
  flush(BatchWords()
            .select(id)
            .id(kCmdSetFontPath).str("sans-serif")
            .id(kCmdSetFontInfo).f(14).u(1).u(0)
            .id(kCmdSetTextBaseline).str("top")
            .id(kCmdSetTextAlign).str("left")
            .id(kCmdSetFillStyle).u(0x000000FFu)
            .id(kCmdFillText).fs({2, 2}).str(text)
            .id(kCmdSetStrokeStyle).u(0xFF0000FFu)
            .id(kCmdStrokeText).fs({40, 4}).str("xy"));
  // The flag words 1 and 0 give what the direct call got as true and false.
  EXPECT_TRUE(batched->bold);
  EXPECT_FALSE(batched->italic);
  const std::vector<uint8_t> expected = read2D(direct);
  EXPECT_EQ(read2D(batched), expected);
  size_t inked = 0;
  // Counts the pixels whose alpha is not zero, as two canvases without any text would also be
  // equal.
  for (size_t i = 3; i < expected.size(); i += 4) inked += expected[i] != 0;
  EXPECT_GT(inked, 10u) << "the text drew something";
}

TEST_F(GLBatchTest, FlagWordsFollowTheirOwnRules) {
  CanvasRenderingContext2D* c = make2D(8, 8);
  const uint32_t id = uint32_t(batch->getContextBatchId(c));
  // Font flags are true only for exactly 1; depthMask looks at the low byte.
  flush(BatchWords().select(id).id(kCmdSetFontInfo).f(9).u(2).u(1));
  EXPECT_FALSE(c->bold);
  EXPECT_TRUE(c->italic);
  EXPECT_FLOAT_EQ(c->fontSize, 9);
  // 0x100 is not zero as a word, but its low byte is, so depth writing goes off; 0x101 below has a
  // low byte of 1 and turns it on.
  flush(BatchWords().select(glId).id(kCmdDepthMask).u(0x100));
  // Starts at the opposite of the expected value, so a query that wrote nothing would fail the
  // check.
  GLboolean mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_FALSE);
  flush(BatchWords().id(kCmdDepthMask).u(0x101));
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
}

// ---------------------------------------------------------------------------
// Object words

TEST_F(GLBatchTest, BindingObjectZeroUnbinds) {
  const uint32_t texture = newObject();
  flush(BatchWords().select(glId).id(kCmdCreateTexture).u(texture).id(kCmdBindTexture).u(GL_TEXTURE_2D).u(texture));
  // The binding is asked of GL itself, which shows that the command went through to the driver and
  // not only into the context's own records.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), object(texture)->object->getName());
  EXPECT_NE(bound, 0);
  // For a bind the id 0 is a valid value meaning none; the compile, attach and link commands treat
  // it as a lost object.
  flush(BatchWords().id(kCmdBindTexture).u(GL_TEXTURE_2D).u(0));
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
}

TEST_F(GLBatchTest, StrictWordsReportWhatIsLost) {
  const uint32_t program = newObject(), shader = newObject(), buffer = newObject();
  flush(BatchWords()
            .select(glId)
            .id(kCmdCreateProgram).u(program)
            .id(kCmdCreateShader).u(shader).u(GL_VERTEX_SHADER)
            .id(kCmdCreateBuffer).u(buffer));
  struct Case {
    const char* name;
    BatchWords words;
    const char* message;
  };
  // The two messages tell two failures apart. An id with no batch object behind it, such as 0 or
  // 999, gives "batch object is lost". A batch object that exists but holds another type gives
  // "webgl object is lost".
  const Case cases[] = {
      {"attach no shader", BatchWords().id(kCmdAttachShader).u(program).u(0), "glbatch: batch object is lost"},
      {"attach to no program", BatchWords().id(kCmdAttachShader).u(0).u(shader), "glbatch: batch object is lost"},
      {"attach a buffer", BatchWords().id(kCmdAttachShader).u(program).u(buffer), "glbatch: webgl object is lost"},
      {"compile a program", BatchWords().id(kCmdCompileShader).u(program), "glbatch: webgl object is lost"},
      {"bind a shader as texture", BatchWords().id(kCmdBindTexture).u(GL_TEXTURE_2D).u(shader),
       "glbatch: webgl object is lost"},
      {"bind an unknown id", BatchWords().id(kCmdBindBuffer).u(GL_ARRAY_BUFFER).u(999),
       "glbatch: batch object is lost"},
      {"create an unknown id", BatchWords().id(kCmdCreateTexture).u(999), "glbatch: batch object is lost"},
      {"link nothing", BatchWords().id(kCmdLinkProgram).u(0), "glbatch: batch object is lost"},
      {"attrib location of a shader", BatchWords().id(kCmdBindAttribLocation).u(shader).u(0).str("a"),
       "glbatch: webgl object is lost"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so the count of 1 belongs to that command alone.
    ImageLogCapture log;
    // Appends to a copy, since the case itself is const. The clear behind the failing command must
    // not bring the same message again.
    flush(BatchWords(c.words).id(kCmdClear).u(GL_COLOR_BUFFER_BIT));
    EXPECT_EQ(log.count(c.message), 1u) << c.name << "\n" << log.all();
  }
  // Each of the three attach cases had one bad end, so the program must still be without a vertex
  // shader.
  EXPECT_EQ(static_cast<WebGLProgram*>(object(program)->object.get())->vertexShader.get(), nullptr)
      << "no failed attach reached the program";
}

TEST_F(GLBatchTest, UseProgramRules) {
  const uint32_t program = newObject(), buffer = newObject();
  flush(BatchWords().select(glId).id(kCmdCreateProgram).u(program).id(kCmdCreateBuffer).u(buffer)
            .id(kCmdUseProgram).u(program));
  // The program is created but not linked; the check compares the context's current program
  // object, not a linked result.
  ASSERT_EQ(gl->getCurrentProgram(), object(program)->object.get());
  ImageLogCapture log;
  // None (a page's useProgram(null)) stops using the program, as a direct
  // call does.
  flush(BatchWords().id(kCmdUseProgram).u(0));
  EXPECT_EQ(log.all(), "");
  EXPECT_EQ(gl->getCurrentProgram(), nullptr);
  // A live object of another type uses program 0.
  flush(BatchWords().id(kCmdUseProgram).u(program));
  ASSERT_EQ(gl->getCurrentProgram(), object(program)->object.get());
  // Unlike the strict words, which leave things as they are, a buffer given as a program clears
  // the current one. The program is put back in use first so that the change can be seen.
  flush(BatchWords().id(kCmdUseProgram).u(buffer));
  EXPECT_EQ(gl->getCurrentProgram(), nullptr);
}

TEST_F(GLBatchTest, DeletesKeepTheObjectAndSkipSilently) {
  const uint32_t texture = newObject(), other = newObject();
  flush(BatchWords().select(glId).id(kCmdCreateTexture).u(texture).id(kCmdCreateBuffer).u(other));
  WebGLObject* gltexture = object(texture)->object.get();
  ASSERT_NE(gltexture->getName(), 0u);
  ImageLogCapture log;
  // None of the four may delete or log: two ids hold another type, one is 0, and one was not
  // handed out.
  flush(BatchWords()
            .id(kCmdDeleteTexture).u(other)       // wrong type
            .id(kCmdDeleteTexture).u(0)           // none
            .id(kCmdDeleteTexture).u(12345)       // never made
            .id(kCmdDeleteBuffer).u(texture));    // wrong type
  EXPECT_EQ(log.all(), "");
  EXPECT_NE(gltexture->getName(), 0u);
  // The right command frees the GL name, which then reads as 0, while the object itself stays.
  flush(BatchWords().id(kCmdDeleteTexture).u(texture));
  EXPECT_EQ(gltexture->getName(), 0u);
  EXPECT_EQ(object(texture)->type, kBatchTexture);
  EXPECT_EQ(object(texture)->object.get(), gltexture) << "the batch object keeps the deleted object";

  // A delete of an id whose batch object is gone does nothing, silently.
  const uint32_t gone = newObject();
  flush(BatchWords().id(kCmdCreateTexture).u(gone));
  // newObject() appends to held, so the last entry is the texture just made, and popping it drops
  // its only batch reference.
  held.pop_back();  // the script dropped it
  EXPECT_EQ(object(gone), nullptr);
  // Starts from an empty log, so that the check below is about this delete alone.
  log.clear();
  flush(BatchWords().id(kCmdDeleteTexture).u(gone));
  EXPECT_EQ(log.all(), "");
}

// ---------------------------------------------------------------------------
// Batch objects and contexts

TEST_F(GLBatchTest, BatchObjectsArePlaceholdersInCreationOrder) {
  // Taken as a baseline, because contexts registered during setup already count here.
  const int32_t before = batch->refCount();
  std::vector<BatchObject*> made = batch->createBatchObjects(3);
  ASSERT_EQ(made.size(), 3u);
  for (size_t k = 0; k < made.size(); ++k) {
    EXPECT_EQ(made[k]->type, kBatchPlaceholder);
    EXPECT_EQ(made[k]->refCount(), 1);
    EXPECT_EQ(made[k]->owner.get(), batch.get());
    EXPECT_EQ(batch->objectById(uint32_t(made[k]->id)), made[k]);
    if (k > 0) {
      // The ids of one call follow each other without gaps, so the order in the list is the order
      // of the ids.
      EXPECT_EQ(made[k]->id, made[k - 1]->id + 1);
    }
  }
  EXPECT_EQ(batch->refCount(), before + 3);
  // The id is saved before the release, since the pointers in made must not be used after it.
  const uint32_t first = uint32_t(made[0]->id);
  for (BatchObject* o : made) o->release();
  EXPECT_EQ(batch->objectById(first), nullptr);
  // Each object held one reference to its owner, and releasing the three gives them all back.
  EXPECT_EQ(batch->refCount(), before);

  // A count of zero or less gives an empty list; one above the limit is refused as a whole with an
  // error, not cut down to the limit.
  EXPECT_TRUE(batch->createBatchObjects(0).empty());
  EXPECT_TRUE(batch->createBatchObjects(-5).empty());
  ImageLogCapture log;
  EXPECT_TRUE(batch->createBatchObjects(GLBatch::kMaxObjectsPerCall + 1).empty());
  EXPECT_TRUE(log.has(LOG_ERROR, "batch objects asked at once"));
}

TEST_F(GLBatchTest, AReleasedObjectLetsGoOfItsWebGLObject) {
  const uint32_t id = newObject();
  flush(BatchWords().select(glId).id(kCmdCreateBuffer).u(id));
  ObjectRef<WebGLObject> buffer(object(id)->object.get());
  // One reference is the batch object's and one is this test's. The buffer was created but not
  // bound, so no binding adds a third.
  EXPECT_EQ(buffer->refCount(), 2);
  // Only the batch object goes; the count of 1 left is the test's own reference.
  held.clear();
  EXPECT_EQ(buffer->refCount(), 1);
}

TEST_F(GLBatchTest, EachRegistrationMakesANewContextIdAndDropsTheOld) {
  // Registering the same context again replaces its record: the old id stops working at once, even
  // though the context itself lives on.
  const uint32_t second = uint32_t(batch->getContextBatchId(gl));
  EXPECT_NE(second, glId);
  EXPECT_EQ(batch->contextById(glId), nullptr);
  ASSERT_NE(batch->contextById(second), nullptr);
  EXPECT_EQ(batch->contextById(second)->webgl, gl);
  ImageLogCapture log;
  // No context means -1 and an error, not a usable id.
  EXPECT_EQ(batch->getContextBatchId(nullptr), -1);
  EXPECT_TRUE(log.has(LOG_ERROR, "getContextBatchId"));
}

TEST_F(GLBatchTest, ADestroyedContextLeavesNothingSelected) {
  WebGLRenderingContext* other = makeCanvasContext(8, 8);
  const uint32_t otherId = uint32_t(batch->getContextBatchId(other));
  // Taken after the registration, so it includes the reference held by the record that is about to
  // go.
  const int32_t refs = batch->refCount();
  flush(BatchWords().select(otherId).id(kCmdClear).u(GL_COLOR_BUFFER_BIT));
  ASSERT_EQ(batch->selectedWebGL(), other);
  other->release();  // the canvas goes with it
  HTMLCanvasElement::releaseAllRenderingContexts(*context);
  EXPECT_EQ(batch->selectedContext(), nullptr);
  EXPECT_EQ(batch->contextById(otherId), nullptr);
  // The record of the destroyed context gave back its one reference to the batch.
  EXPECT_EQ(batch->refCount(), refs - 1);
  ImageLogCapture log;
  // With the selected context gone and no select at the front, this buffer is treated like a first
  // one and refused.
  flush(BatchWords().id(kCmdClear).u(GL_COLOR_BUFFER_BIT));
  EXPECT_TRUE(log.has(LOG_ERROR, "glbatch: gl context is lost"));
}

TEST_F(GLBatchTest, CanvasSizesAndTheDrawingBuffer) {
  CanvasRenderingContext2D* c = make2D(10, 10);
  const uint32_t id = uint32_t(batch->getContextBatchId(c));
  // Each command changes one side only, so the canvas goes from 10 x 10 by way of 30 x 10 to 30 x
  // 20.
  flush(BatchWords().select(id).id(kCmd2DSetCanvasWidth).u(30).id(kCmd2DSetCanvasHeight).u(20));
  EXPECT_EQ(c->width(), 30);
  EXPECT_EQ(c->height(), 20);

  WebGLRenderingContext* own = makeCanvasContext(8, 8);
  const uint32_t ownId = uint32_t(batch->getContextBatchId(own));
  ImageLogCapture log;
  // The main GL context is taken, so the canvas draws on a context of its
  // own (made by its first drawing) into a texture that can be shown.
  ASSERT_EQ(main->attachedContext, gl);
  // The width words are read as signed numbers. The -4 is refused with a warning, the width stays
  // at 16, and the commands after it still run.
  flush(BatchWords()
            .select(ownId)
            .id(kCmdClearColor).fs({0, 1, 0, 1})
            .id(kCmdClear).u(GL_COLOR_BUFFER_BIT)
            .id(kCmdSetCanvasWidth).u(16)
            .id(kCmdSetCanvasHeight).u(12)
            .id(kCmdSetCanvasWidth).i(-4)
            .id(kCmdDrawToDrawingBuffer));
  EXPECT_EQ(own->getCanvas()->width, 16);
  EXPECT_EQ(own->getCanvas()->height, 12);
  EXPECT_EQ(own->getWidth(), 16);
  EXPECT_TRUE(log.has(LOG_WARNING, "canvas width -4 is refused"));
  // The last command of the buffer made this context the shown one in place of gl.
  EXPECT_EQ(main->attachedContext, own) << "its texture is what the screen shows";
  own->release();
}

TEST_F(GLBatchTest, MissingImagesReachTheContextsAsNone) {
  CanvasRenderingContext2D* c = make2D(8, 8);
  const uint32_t id = uint32_t(batch->getContextBatchId(c));
  const uint32_t texture = newObject();
  ImageLogCapture log;
  // 987654 names no image. The second select in the same buffer moves from the 2D context to
  // WebGL, so both kinds are tried in one flush.
  flush(BatchWords()
            .select(id)
            .id(kCmdDrawImage).u(3).u(987654).fs({0, 0})
            .select(glId)
            .id(kCmdCreateTexture).u(texture)
            .id(kCmdBindTexture).u(GL_TEXTURE_2D).u(texture)
            .id(kCmdTexImage2DImage).us({GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 987654})
            .id(kCmdTexSubImage2DImage).us({GL_TEXTURE_2D, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, 987654}));
  // The decoder passes the missing image on as none, and the context called reports it in its own
  // words.
  EXPECT_TRUE(log.has(LOG_ERROR, "nativeDrawImage: image is null")) << log.all();
  EXPECT_TRUE(log.has(LOG_ERROR, "WebGL.texSubImage2D: Error(GL_INVALID_VALUE): no image data")) << log.all();
  // A missing image gives a 1 x 1 texture of zeros.
  EXPECT_EQ(readTexture(object(texture)->object->getName(), 1, 1), std::vector<uint8_t>(4, 0));
}

// ---------------------------------------------------------------------------
// Hostile buffers

TEST_F(GLBatchTest, CommandsPastTheCountStopWithALogLine) {
  struct Case {
    const char* name;
    BatchWords tail;
  };
  // The matrix has 5 of its 19 words. 0x41414141 contains no zero byte, so the text does not end.
  // The image count plus 2 still fits into 32 bits but is far beyond the buffer.
  const Case cases[] = {
      {"fixed command cut short", BatchWords().id(kCmdUniformMatrix4fv).us({0, 0, 1, 2})},
      {"text without its NUL", BatchWords().id(kCmdFillText).fs({0, 0}).u(0x41414141u)},
      {"image count past the end", BatchWords().id(kCmdDrawImage).u(0xFFFFFFF0u).u(1)},
      {"select without its id", BatchWords().id(kCmdSelect)},
  };
  for (const Case& c : cases) {
    // Back to blue for each case, so the red below must come from this case's own clear.
    clearScreen(0, 0, 1);
    ImageLogCapture log;
    BatchWords w;
    // These commands are complete, so they must run even though the buffer turns out to be cut
    // short later on.
    w.select(glId).id(kCmdClearColor).fs({1, 0, 0, 1}).id(kCmdClear).u(GL_COLOR_BUFFER_BIT);
    for (uint32_t word : c.tail.words) w.u(word);
    // An exact heap block: a read past the count would be caught.
    std::unique_ptr<uint32_t[]> exact(new uint32_t[w.size()]);
    std::copy(w.words.begin(), w.words.end(), exact.get());
    batch->flushCommands(exact.get(), w.size());
    EXPECT_EQ(at(5, 5), kRed) << c.name;
    EXPECT_TRUE(log.has(LOG_ERROR, "runs past the")) << c.name << "\n" << log.all();
  }
}

// A canvas's clip in a batch that ran WebGL commands just before makes its
// clip target on the canvas's own GL context: what the WebGL context has
// bound (the screen framebuffer here) is still bound for its next command.
TEST_F(GLBatchTest, ACanvasClipLeavesTheWebGLContextsBindingsAsTheyWere) {
  CanvasRenderingContext2D* c = make2D(16, 16);
  const uint32_t canvasId = uint32_t(batch->getContextBatchId(c));
  // Binding framebuffer 0 selects the screen, and the red clear proves it before the canvas comes
  // in.
  flush(BatchWords().select(glId).id(kCmdBindFramebuffer).u(GL_FRAMEBUFFER).u(0)
            .id(kCmdViewport).us({0, 0, kSize, kSize})
            .id(kCmdClearColor).fs({1, 0, 0, 1}).id(kCmdClear).u(GL_COLOR_BUFFER_BIT));
  ASSERT_EQ(at(5, 5), kRed);
  flush(BatchWords().select(canvasId).id(kCmdBeginPath).id(kCmdRect).fs({2, 2, 8, 8}).id(kCmdClip));
  // Nothing is bound again here. If the clip had left its own target bound, this clear would go
  // there and the screen would stay red.
  flush(BatchWords().select(glId).id(kCmdClearColor).fs({0, 0, 1, 1}).id(kCmdClear).u(GL_COLOR_BUFFER_BIT));
  EXPECT_EQ(at(5, 5), kBlue);
}

// Seeded random buffers of defined ids with random arguments: nothing may
// crash or read outside the words; each buffer ends decoded or logged.
TEST_F(GLBatchTest, RandomBuffersAreDecodedSafely) {
  CanvasRenderingContext2D* c = make2D(16, 16);
  const uint32_t canvasId = uint32_t(batch->getContextBatchId(c));
  // Gives the small random words a chance to name real batch objects, so that the object commands
  // get further than the lookup.
  for (int k = 0; k < 8; ++k) newObject();
  std::vector<uint32_t> ids;
  for (uint32_t id = 1; id <= 4005; ++id) {
    // Draw calls with random counts are the WebGL context's to check, not
    // the decoder's; leave them out so runs stay fast.
    if (id == kCmdDrawArrays || id == kCmdDrawElements) continue;
    // Only ids with a shape are kept, since an undefined one would end the buffer at that point
    // and leave the rest untested.
    if (batchCommandShape(id)) ids.push_back(id);
  }
  // The fixed seed gives the same buffers in each run, so a failure can be repeated.
  std::mt19937 random(20261214);
  ImageLogCapture log;
  for (int run = 0; run < 300; ++run) {
    std::vector<uint32_t> words;
    words.push_back(kCmdSelect);
    // Each buffer starts by selecting one of the two live contexts, so its commands reach a
    // context and are not turned away at the start.
    words.push_back(random() % 2 ? glId : canvasId);
    const int commands = 1 + int(random() % 12);
    for (int n = 0; n < commands; ++n) {
      const uint32_t id = ids[random() % ids.size()];
      const BatchCommandShape* shape = batchCommandShape(id);
      words.push_back(id);
      for (int a = 0; a < shape->fixedArgs; ++a) {
        // Small values name objects, contexts and enums now and then.
        const uint32_t pick = random() % 4;
        // One of four kinds: a number from 0 to 9, a value from 0x1400 to 0x140F where GL keeps
        // its data types, the bits of a whole float from 0 to 63, or any 32-bit value.
        words.push_back(pick == 0 ? random() % 10 : pick == 1 ? 0x1400 + random() % 0x10
                        : pick == 2 ? std::bit_cast<uint32_t>(float(random() % 64)) : uint32_t(random()));
      }
      // Two times out of three the text is "abc" with its NUL in one little-endian word. Otherwise
      // the next command's words are read as text, or the text runs past the end.
      if (shape->layout == kLayoutString && random() % 3) words.push_back(0x00636261u);
    }
    // Sometimes cut the buffer anywhere.
    uint32_t count = uint32_t(words.size());
    // Gives a length from 1 up to the full count, so the cut can fall inside a command or right
    // after the select.
    if (random() % 4 == 0) count = 1 + uint32_t(random() % count);
    // The block is exactly as long as the count, so a memory checker would notice a read of even
    // one word more.
    std::unique_ptr<uint32_t[]> exact(new uint32_t[count]);
    std::copy(words.begin(), words.begin() + count, exact.get());
    batch->flushCommands(exact.get(), count);
  }
  // The GL context is still usable afterwards (at its own size again: a
  // random size may have been set).
  flush(BatchWords().select(glId).id(kCmdSetCanvasWidth).u(kSize).id(kCmdSetCanvasHeight).u(kSize)
            .id(kCmdDisable).u(GL_SCISSOR_TEST).id(kCmdColorMask).us({1, 1, 1, 1})
            .id(kCmdBindFramebuffer).u(GL_FRAMEBUFFER).u(0)
            .id(kCmdViewport).us({0, 0, kSize, kSize})
            .id(kCmdClearColor).fs({1, 0, 0, 1}).id(kCmdClear).u(GL_COLOR_BUFFER_BIT));
  EXPECT_EQ(at(5, 5), kRed);
}

// ---------------------------------------------------------------------------
// Synchronous calls

TEST_F(GLBatchTest, QueriesOnTheSelectedContext) {
  const uint32_t vs = newObject(), fs = newObject(), program = newObject(), buffer = newObject(),
                 texture = newObject(), broken = newObject();
  flush(BatchWords()
            .select(glId)
            .id(kCmdCreateShader).u(vs).u(GL_VERTEX_SHADER)
            .id(kCmdCreateShader).u(fs).u(GL_FRAGMENT_SHADER)
            .id(kCmdCreateShader).u(broken).u(GL_FRAGMENT_SHADER)
            .id(kCmdCreateProgram).u(program)
            .id(kCmdCreateBuffer).u(buffer)
            .id(kCmdCreateTexture).u(texture));
  // The source ends at its first NUL.
  batch->shaderSource(object(vs), std::string(kVS) + std::string("\0garbage", 8));
  batch->shaderSource(object(fs), kFS);
  batch->shaderSource(object(broken), "void main() { this is not glsl }");
  // The queries below read results, so compiling, attaching and linking have to be flushed first.
  flush(BatchWords()
            .id(kCmdCompileShader).u(vs)
            .id(kCmdCompileShader).u(fs)
            .id(kCmdCompileShader).u(broken)
            .id(kCmdAttachShader).u(program).u(vs)
            .id(kCmdAttachShader).u(program).u(fs)
            .id(kCmdLinkProgram).u(program)
            .id(kCmdBindBuffer).u(GL_ARRAY_BUFFER).u(buffer)
            .id(kCmdBindTexture).u(GL_TEXTURE_2D).u(texture));
  EXPECT_EQ(batch->getShaderParameter(object(vs), GL_COMPILE_STATUS), 1);
  // The shader exists, so the answer is a real 0 for "not compiled"; a wrong object would give -1.
  EXPECT_EQ(batch->getShaderParameter(object(broken), GL_COMPILE_STATUS), 0);
  EXPECT_NE(batch->getShaderInfoLog(object(broken)), "");
  EXPECT_EQ(batch->getShaderParameter(object(fs), GL_SHADER_TYPE), GL_FRAGMENT_SHADER);
  EXPECT_EQ(batch->getProgramParameter(object(program), GL_LINK_STATUS), 1);
  EXPECT_EQ(batch->getProgramInfoLog(object(program)).find("error"), std::string::npos);
  EXPECT_GE(batch->getAttribLocation(object(program), "a_pos"), 0);
  EXPECT_EQ(batch->getAttribLocation(object(program), "nothing"), -1);
  EXPECT_GE(uniformLocation(program, "u_color"), 0);
  EXPECT_EQ(uniformLocation(program, "nothing"), -1);

  const int32_t attributes = batch->getProgramParameter(object(program), GL_ACTIVE_ATTRIBUTES);
  // Both attributes are used, a_uv by way of the varying that the fragment shader reads, so the
  // linker keeps the two of them.
  ASSERT_EQ(attributes, 2);
  std::vector<std::string> names;
  for (int32_t k = 0; k < attributes; ++k) {
    WebGLActiveInfo info = batch->getActiveAttrib(object(program), uint32_t(k));
    names.push_back(info.name);
    EXPECT_EQ(info.type, uint32_t(GL_FLOAT_VEC2));
    EXPECT_EQ(info.size, 1);
  }
  // GL chooses the order of the active attributes, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a_pos", "a_uv"}));
  bool sawColor = false;
  for (int32_t k = 0; k < batch->getProgramParameter(object(program), GL_ACTIVE_UNIFORMS); ++k) {
    WebGLActiveInfo info = batch->getActiveUniform(object(program), uint32_t(k));
    // The order of the uniforms is not fixed either, so the loop looks for the name and checks the
    // type on a match.
    if (info.name == "u_color") sawColor = info.type == GL_FLOAT_VEC4;
  }
  EXPECT_TRUE(sawColor);

  // The is-queries: of the type asked, else false without asking GL.
  struct IsCase {
    uint32_t id;
    int32_t type;
    bool expected;
  };
  for (IsCase c : {IsCase{buffer, kBatchBuffer, true}, IsCase{texture, kBatchTexture, true},
                   IsCase{program, kBatchProgram, true}, IsCase{vs, kBatchShader, true},
                   IsCase{buffer, kBatchTexture, false}, IsCase{texture, kBatchBuffer, false},
                   IsCase{program, kBatchShader, false}}) {
    // The object has to hold the asked type: the same buffer answers true as a buffer and false as
    // a texture.
    EXPECT_EQ(batch->isObject(object(c.id), c.type), c.expected) << c.id << " as " << c.type;
  }
  EXPECT_FALSE(batch->isObject(nullptr, kBatchBuffer));
  flush(BatchWords().id(kCmdDeleteTexture).u(texture));
  // The batch object is still there and still of type texture, but the texture behind it was
  // deleted, so the answer changes to false.
  EXPECT_FALSE(batch->isObject(object(texture), kBatchTexture));
  // Wrong types answer as for no object.
  EXPECT_EQ(batch->getProgramParameter(object(buffer), GL_LINK_STATUS), -1);
  EXPECT_EQ(batch->getShaderInfoLog(object(program)), "");
  EXPECT_EQ(batch->getActiveAttrib(object(vs), 0).name, "");
}

TEST_F(GLBatchTest, QueriesWithoutASelectedWebGLContextAnswerEmpty) {
  CanvasRenderingContext2D* c = make2D(8, 8);
  const uint32_t id = uint32_t(batch->getContextBatchId(c));
  const uint32_t program = newObject();
  // The program is created while WebGL is selected. The buffer then ends on the 2D context, so a
  // context is selected but it is not a WebGL one.
  flush(BatchWords().select(glId).id(kCmdCreateProgram).u(program).select(id));
  ImageLogCapture log;
  EXPECT_EQ(batch->getProgramParameter(object(program), GL_LINK_STATUS), -1);
  EXPECT_EQ(uniformLocation(program, "x"), -1);
  EXPECT_FALSE(batch->isObject(object(program), kBatchProgram));
  EXPECT_EQ(batch->getProgramInfoLog(object(program)), "");
  // One line for each of the four queries above, which shows that they stopped at the selection
  // and not at the object.
  EXPECT_EQ(log.count("without a selected WebGL context"), 4u);
}

TEST_F(GLBatchTest, BindBufferReachesANamedContextAndKeepsTheSelection) {
  WebGLRenderingContext* other = makeCanvasContext(8, 8);
  const uint32_t otherId = uint32_t(batch->getContextBatchId(other));
  const uint32_t buffer = newObject(), notBuffer = newObject();
  // Both objects are made on the other context; the select at the end puts gl back, so the call
  // below has to reach a context that is not selected.
  flush(BatchWords().select(otherId).id(kCmdCreateBuffer).u(buffer).id(kCmdCreateTexture).u(notBuffer)
            .select(glId));
  batch->bindBuffer(otherId, GL_ARRAY_BUFFER, object(buffer));
  EXPECT_EQ(other->getArrayBuffer(), object(buffer)->object.get());
  // The call goes to the context named by its id, and the selection must not follow it.
  EXPECT_EQ(batch->selectedWebGL(), gl);
  // Anything but a buffer keeps the binding; only a buffer object rebinds.
  const uint32_t second = newObject();
  flush(BatchWords().select(otherId).id(kCmdCreateBuffer).u(second).select(glId));
  // The object exists but holds a texture, so the call changes nothing and the first buffer stays
  // bound.
  batch->bindBuffer(otherId, GL_ARRAY_BUFFER, object(notBuffer));
  EXPECT_EQ(other->getArrayBuffer(), object(buffer)->object.get());
  batch->bindBuffer(otherId, GL_ARRAY_BUFFER, object(second));
  EXPECT_EQ(other->getArrayBuffer(), object(second)->object.get());
  EXPECT_EQ(batch->selectedWebGL(), gl);

  CanvasRenderingContext2D* c = make2D(8, 8);
  const uint32_t canvasId = uint32_t(batch->getContextBatchId(c));
  ImageLogCapture log;
  // Neither 0 nor 12345 belongs to a registered context, so both calls fail at the lookup,
  // whatever object they carry.
  batch->bindBuffer(0, GL_ARRAY_BUFFER, object(buffer));
  batch->bindBuffer(12345, GL_ARRAY_BUFFER, nullptr);
  EXPECT_EQ(log.count("get context failed: context lost"), 2u);
  // This id is registered, so the lookup works, but a 2D context has no buffers to bind, and that
  // gets an error of its own.
  batch->bindBuffer(canvasId, GL_ARRAY_BUFFER, object(buffer));
  EXPECT_TRUE(log.has(LOG_ERROR, "names a 2D context"));
  other->release();
}

}  // namespace
}  // namespace vorel
