// The GL state shadow: what each wrapper records, the texture-unit and
// target rules, held texture objects, and the re-apply that turns one
// context's recorded state into GL state issuing only what differs.

#include "runtime/render/gl/gl_state_shadow.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "platform/gl/headless_gl.h"
#include "runtime/render/webgl/webgl_objects.h"

namespace vorel {
namespace {

// Two GL readings as one row.
std::vector<float> joinedReadings(std::vector<float> a, const std::vector<float>& b) {
  // The first reading is taken by value, so it can grow here without changing the caller's vector.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A current context, a shadow made on it and the calls recording into it.
struct ShadowGL {
  // The shadow is built after the GL context is current, and GLCalls gets a plain pointer to it.
  // Holding the shadow by unique_ptr keeps that address fixed for as long as the struct lives.
  ShadowGL() : gl(4, 4) {
    shadow = std::make_unique<GLStateShadow>();
    shadow->initVertexAttribs();
    calls = GLCalls(shadow.get());
  }
  // Declared first so that it is constructed before the shadow and the calls and destroyed after
  // them.
  HeadlessGL gl;
  std::unique_ptr<GLStateShadow> shadow;
  GLCalls calls;
};

TEST(GLStateShadowTest, StartsWithTheInitialRecord) {
  ShadowGL t;
  ASSERT_TRUE(t.gl.ok()) << t.gl.error();
  const GLStateShadow& s = *t.shadow;
  // OpenGL ES 2.0 promises at least 8 texture units and 8 vertex attributes, so these bounds hold
  // on any conforming driver.
  EXPECT_GE(s.textureUnitCount, 8);
  EXPECT_EQ(s.textureUnits.size(), static_cast<size_t>(s.textureUnitCount));
  EXPECT_GE(s.vertexAttribCount, 8);
  // Unit 0 is active from the start and counts as in use.
  EXPECT_EQ(s.textureUnitsInUse, 1u);
  // Dithering is the one capability that ES 2.0 starts with switched on.
  EXPECT_TRUE(s.isEnabled(GL_DITHER));
  EXPECT_FALSE(s.isEnabled(GL_BLEND));
  // The width of -1 marks a viewport that was not set yet; a re-apply then leaves GL's own
  // viewport alone.
  EXPECT_EQ(s.viewport, (ShadowBox{0, 0, -1, -1}));
  EXPECT_EQ(s.stencilValueMaskBack, 0xFFFFFFFFu);
  EXPECT_EQ(s.attrib(0)->type, static_cast<GLenum>(GL_FLOAT));
  EXPECT_EQ(s.attrib(0)->size, 4);
}

TEST(GLStateShadowTest, ActiveTextureRaisesUnitsInUseAndIgnoresOutOfRange) {
  struct Step {
    GLenum unit;
    uint32_t active;
    uint32_t inUse;
  };
  ShadowGL t;
  GLStateShadow& s = *t.shadow;
  // The count in use is the highest recorded unit plus one and does not fall again: unit 3 raises
  // it to 4, and going back to unit 1 leaves it at 4. A unit equal to the unit count is one past
  // the end, so the active unit stays 1.
  const Step steps[] = {
      {GL_TEXTURE1, 1, 2},
      {GL_TEXTURE3, 3, 4},
      {GL_TEXTURE1, 1, 4},
      {GL_TEXTURE0 + static_cast<GLenum>(s.textureUnitCount), 1, 4},  // issued, not recorded
  };
  for (const Step& step : steps) {
    t.calls.activeTexture(step.unit);
    EXPECT_EQ(s.activeTextureUnit, step.active);
    EXPECT_EQ(s.textureUnitsInUse, step.inUse);
  }
  // Here the recording method is called directly on a shadow, without a wrapper that also issues
  // the GL call. Going from unit 0 to unit 1 makes 2 units in use.
  GLStateShadow fresh(8);
  fresh.setActiveTexture(GL_TEXTURE1);
  EXPECT_EQ(fresh.textureUnitsInUse, 2u);
}

TEST(GLStateShadowTest, BoundTexturesByUnitAndTarget) {
  ShadowGL t;
  GLStateShadow& s = *t.shadow;
  GLuint textures[2] = {0, 0};
  glGenTextures(2, textures);
  t.calls.activeTexture(GL_TEXTURE2);
  // The cube map and the 2D texture share unit 2 but have separate slots, so the second bind does
  // not displace the first.
  t.calls.bindTexture(GL_TEXTURE_CUBE_MAP, textures[0]);
  t.calls.bindTexture(GL_TEXTURE_2D, textures[1]);
  // A unit by enum or by index; a cube face counts as the cube map.
  EXPECT_EQ(s.getBoundTexture(GL_TEXTURE2, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y), textures[0]);
  EXPECT_EQ(s.getBoundTexture(2, GL_TEXTURE_CUBE_MAP), textures[0]);
  EXPECT_EQ(s.getBoundTexture(2, GL_TEXTURE_2D), textures[1]);
  // Both binds went to unit 2, so unit 0 still reads as empty.
  EXPECT_EQ(s.getBoundTexture(0, GL_TEXTURE_2D), 0u);
  EXPECT_EQ(s.getBoundTexture(2, GL_RENDERBUFFER), 0u);  // not a texture target
  // A unit past the end reads as 0, the same answer as for nothing bound.
  EXPECT_EQ(s.getBoundTexture(999, GL_TEXTURE_2D), 0u);
  // Faces are targets for uploads, while binding uses the cube map as a whole, so a face has to
  // map to the cube map's slot.
  EXPECT_EQ(GLStateShadow::normalizeTextureTarget(GL_TEXTURE_CUBE_MAP_POSITIVE_X),
            static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
  EXPECT_EQ(GLStateShadow::normalizeTextureTarget(GL_TEXTURE_2D), static_cast<GLenum>(GL_TEXTURE_2D));
  glDeleteTextures(2, textures);
}

TEST(GLStateShadowTest, WrappersRecordWhatTheyChange) {
  ShadowGL t;
  GLStateShadow& s = *t.shadow;
  // The braces guarantee that the two calls run from left to right.
  GLuint buffers[2] = {t.calls.genBuffer(), t.calls.genBuffer()};
  t.calls.bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  t.calls.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  // Deleting the bound element buffer clears only that binding.
  t.calls.deleteBuffer(buffers[1]);
  EXPECT_EQ(s.elementArrayBuffer, 0u);
  EXPECT_EQ(s.arrayBuffer, buffers[0]);

  // The form without a face sets front and back together, so the checks look at both sides.
  t.calls.stencilFunc(GL_EQUAL, 3, 0x0F);
  EXPECT_EQ(s.stencilFuncFront, static_cast<GLenum>(GL_EQUAL));
  EXPECT_EQ(s.stencilFuncBack, static_cast<GLenum>(GL_EQUAL));
  EXPECT_EQ(s.stencilRefBack, 3);
  EXPECT_EQ(s.stencilValueMaskFront, 0x0Fu);
  t.calls.stencilMaskSeparate(GL_FRONT_AND_BACK, 0x33);
  EXPECT_EQ(s.stencilWriteMaskFront, 0x33u);
  EXPECT_EQ(s.stencilWriteMaskBack, 0x33u);
  // Only the back mask changes to 0x01; the front keeps the 0x33 of the call before.
  t.calls.stencilMaskSeparate(GL_BACK, 0x01);
  EXPECT_EQ(s.stencilWriteMaskFront, 0x33u);
  EXPECT_EQ(s.stencilWriteMaskBack, 0x01u);
  // The operations are for stencil fail, depth fail and depth pass, in that order, so the front's
  // pass becomes GL_DECR. The back keeps its initial GL_KEEP.
  t.calls.stencilOpSeparate(GL_FRONT, GL_ZERO, GL_INCR, GL_DECR);
  EXPECT_EQ(s.stencilPassFront, static_cast<GLenum>(GL_DECR));
  EXPECT_EQ(s.stencilPassBack, static_cast<GLenum>(GL_KEEP));
  s.setStencilOp(GL_NONE, GL_ZERO, GL_ZERO, GL_ZERO);  // no face: nothing
  EXPECT_EQ(s.stencilFailFront, static_cast<GLenum>(GL_ZERO));
  EXPECT_EQ(s.stencilDepthFailBack, static_cast<GLenum>(GL_KEEP));

  // One pair of factors fills both the colour and the alpha slots of the record.
  t.calls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(s.blendSrcAlpha, static_cast<GLenum>(GL_SRC_ALPHA));
  EXPECT_EQ(s.blendDstRGB, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
  t.calls.enable(GL_BLEND);
  t.calls.enable(GL_TEXTURE_2D + 0);  // not a capability: ignored (GL error aside)
  // Takes away the error raised by the invalid enable, so that it is not left behind for a later
  // check.
  glGetError();
  EXPECT_TRUE(s.isEnabled(GL_BLEND));
  t.calls.disable(GL_DITHER);
  EXPECT_FALSE(s.isEnabled(GL_DITHER));
  t.calls.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
  t.calls.pixelStorei(GL_PACK_ALIGNMENT, 2);
  EXPECT_EQ(s.unpackAlignment, 1);
  EXPECT_EQ(s.packAlignment, 2);
  t.calls.viewport(1, 2, 3, 4);
  t.calls.scissor(5, 6, 7, 8);
  EXPECT_EQ(s.viewport, (ShadowBox{1, 2, 3, 4}));
  EXPECT_EQ(s.scissorBox, (ShadowBox{5, 6, 7, 8}));
  t.calls.clearColor(0.25f, 0.5f, 0.75f, 1);
  EXPECT_FLOAT_EQ(s.clearColor[2], 0.75f);
  // Colour writes start enabled, so the two channels switched off are the ones that prove the call
  // was recorded.
  t.calls.colorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  EXPECT_FALSE(s.colorMask[1]);
  EXPECT_FALSE(s.colorMask[3]);

  t.calls.enableVertexAttribArray(1);
  // With buffers[0] bound as the array buffer, the last argument is a byte offset into it and not
  // an address. The record keeps it in the same pointer form.
  t.calls.vertexAttribPointer(1, 2, GL_UNSIGNED_BYTE, GL_TRUE, 8, reinterpret_cast<const void*>(4));
  const VertexAttribRecord* a = s.attrib(1);
  EXPECT_TRUE(a->enabled);
  EXPECT_EQ(a->size, 2);
  EXPECT_EQ(a->type, static_cast<GLenum>(GL_UNSIGNED_BYTE));
  EXPECT_TRUE(a->normalized);
  EXPECT_EQ(a->offset, reinterpret_cast<const void*>(4));
  // An index past the attribute count reaches GL but no record.
  t.calls.enableVertexAttribArray(static_cast<GLuint>(s.vertexAttribCount));
  glGetError();
  // Code that looks up an attribute by index must expect null for one outside the record.
  EXPECT_EQ(s.attrib(static_cast<GLuint>(s.vertexAttribCount)), nullptr);
  t.calls.deleteBuffer(buffers[0]);
}

TEST(GLStateShadowTest, DrawCallsAreCountedAndLatched) {
  ShadowGL t;
  DrawCallCount& count = *t.shadow->drawCalls;
  // A shadow on its own counts into its own counter. The pointer lets contexts of one share tree
  // count into a common one instead.
  EXPECT_EQ(&count, &t.shadow->ownDrawCalls);
  // Both calls have a count of 0 and draw nothing, yet each adds one: the counter counts calls,
  // not vertices.
  t.calls.drawArrays(GL_TRIANGLES, 0, 0);
  t.calls.drawElements(GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, nullptr);
  EXPECT_EQ(count.sinceLatch, 2u);
  count.latch();
  EXPECT_EQ(count.lastFrame, 2u);
  EXPECT_EQ(count.sinceLatch, 0u);
  // A latch moves the running count to lastFrame and restarts it; a reset clears lastFrame as
  // well.
  count.reset();
  EXPECT_EQ(count.lastFrame, 0u);
}

// Fake texture objects: addresses with counted references.
std::map<const WebGLTexture*, int>& refs() {
  // A static inside a function can be reached by the lambdas below without a capture.
  static std::map<const WebGLTexture*, int> m;
  return m;
}

TEST(GLStateShadowTest, HeldTextureObjectsAreCountedAndForgotten) {
  // The map outlives a single run of the test, so counts from a repeated run have to go first.
  refs().clear();
  TextureObjectOps ops;
  ops.retain = [](WebGLTexture* t) { ++refs()[t]; };
  ops.release = [](WebGLTexture* t) { --refs()[t]; };
  // The objects are never dereferenced; the name is simply the low byte of the address. The two
  // slots lie 16 bytes apart, so their names differ.
  ops.name = [](const WebGLTexture* t) { return static_cast<GLuint>(reinterpret_cast<uintptr_t>(t) & 0xFF); };
  alignas(8) static char storage[2][16];
  auto* a = reinterpret_cast<WebGLTexture*>(&storage[0][0]);
  auto* b = reinterpret_cast<WebGLTexture*>(&storage[1][0]);
  {
    // The inner scope ends the shadow's life before the last check, which needs the destructor to
    // have run.
    GLStateShadow s(4);
    s.setBoundTextureObject(GL_TEXTURE_2D, a, ops);
    s.setActiveTexture(GL_TEXTURE1);
    s.setBoundTextureObject(GL_TEXTURE_2D, a, ops);
    s.setBoundTextureObject(GL_TEXTURE_CUBE_MAP, b, ops);
    // References are counted for each slot: the same texture on units 0 and 1 is held twice.
    EXPECT_EQ(refs()[a], 2);
    EXPECT_EQ(refs()[b], 1);
    EXPECT_EQ(s.getBoundTexture(1, GL_TEXTURE_2D), ops.name(a));
    // Replacing takes the new reference before dropping the old one.
    s.setBoundTextureObject(GL_TEXTURE_CUBE_MAP, nullptr, ops);
    EXPECT_EQ(refs()[b], 0);
    EXPECT_EQ(s.getBoundTexture(1, GL_TEXTURE_CUBE_MAP), 0u);
    // Forgetting releases every hold but keeps the recorded names.
    s.forgetTexture(a);
    EXPECT_EQ(refs()[a], 0);
    EXPECT_EQ(s.getBoundTextureObject(0, GL_TEXTURE_2D), nullptr);
    EXPECT_EQ(s.getBoundTexture(0, GL_TEXTURE_2D), ops.name(a));
    // Unit 1 is still active, so b goes into the 2D slot that forgetting a has just emptied.
    s.setBoundTextureObject(GL_TEXTURE_2D, b, ops);
    EXPECT_EQ(refs()[b], 1);
  }
  EXPECT_EQ(refs()[b], 0);  // the destructor releases what is held
}

ShadowBox currentViewport() {
  GLint v[4];
  // Asks GL itself and not a shadow, so the tests can tell what was issued from what was recorded.
  glGetIntegerv(GL_VIEWPORT, v);
  return ShadowBox{v[0], v[1], v[2], v[3]};
}

// GL reports bindings for the active unit only, so this switches to the unit, reads, and switches
// back. Without the last step the later check of the active unit would see this helper's choice
// instead of the re-apply's. The second argument is the query name, such as GL_TEXTURE_BINDING_2D,
// not the texture target.
GLint boundOnUnit(GLenum unit, GLenum binding) {
  GLint active = 0, name = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(unit);
  glGetIntegerv(binding, &name);
  glActiveTexture(static_cast<GLenum>(active));
  return name;
}

TEST(GLStateShadowTest, ReapplyIssuesOnlyWhatDiffers) {
  HeadlessGL gl(4, 4);
  ASSERT_TRUE(gl.ok());
  GLuint textures[2] = {0, 0};
  glGenTextures(2, textures);
  GLStateShadow outgoing(8), incoming(8);
  outgoing.initVertexAttribs();
  incoming.initVertexAttribs();

  // GL as the outgoing context left it.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, textures[0]);
  // The GL calls here go around the wrappers, so the record is filled by hand to match what GL
  // holds.
  outgoing.textureUnits[0].names[kShadowTexture2D] = textures[0];
  glViewport(1, 2, 3, 4);
  outgoing.viewport = ShadowBox{1, 2, 3, 4};
  glEnableVertexAttribArray(2);
  outgoing.vertexAttribs[2].enabled = true;
  // A capability GL has on while both records say off stays on: equal
  // records issue no call.
  glEnable(GL_BLEND);

  // The incoming record: nothing bound on unit 0, a texture on unit 1,
  // unit 1 active... then back to 0, an unset viewport, stencil on, a
  // scissor box, attribute 1 enabled.
  incoming.setActiveTexture(GL_TEXTURE1);
  incoming.textureUnits[1].names[kShadowTexture2D] = textures[1];
  // Writing the field directly sets the active unit back to 0 but leaves the count in use at 2, so
  // the texture on unit 1 is still within the units in use.
  incoming.activeTextureUnit = 0;
  incoming.capabilities[kShadowStencilTest] = true;
  incoming.scissorBox = ShadowBox{0, 1, 2, 3};
  incoming.clearColor[0] = 0.5f;
  incoming.vertexAttribs[1].enabled = true;
  incoming.vertexAttribs[1].size = 3;

  // The object called holds the state wanted; the argument describes what GL holds now. Calls are
  // chosen by comparing these two records, not by asking GL.
  incoming.reapply(&outgoing);

  // The outgoing side's texture does not stay visible where this side bound none.
  EXPECT_EQ(boundOnUnit(GL_TEXTURE0, GL_TEXTURE_BINDING_2D), 0);
  EXPECT_EQ(boundOnUnit(GL_TEXTURE1, GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[1]));
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  // Binding on unit 1 needs that unit active for a moment, so the re-apply has to finish by
  // selecting the recorded unit 0.
  EXPECT_EQ(active, GL_TEXTURE0);
  EXPECT_EQ(currentViewport(), (ShadowBox{1, 2, 3, 4}));  // width -1: no glViewport
  GLint scissor[4];
  glGetIntegerv(GL_SCISSOR_BOX, scissor);
  EXPECT_EQ(scissor[3], 3);
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
  // Neither record has blending on, so no call is made and GL keeps it. A re-apply that issued
  // everything would have switched it off.
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_FLOAT_EQ(clear[0], 0.5f);
  GLint enabled = 0, size = 0;
  glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(size, 3);
  glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(enabled, 0);  // enabled by the outgoing record, not the incoming

  // A viewport the incoming record set is issued.
  incoming.viewport = ShadowBox{0, 0, 2, 2};
  // The outgoing record still says {1, 2, 3, 4}, which differs from {0, 0, 2, 2}, so this time the
  // viewport is issued.
  incoming.reapply(&outgoing);
  EXPECT_EQ(currentViewport(), (ShadowBox{0, 0, 2, 2}));
  glDeleteTextures(2, textures);
}

// State that WebGL sets and the 2D drawing relies on being GL's initial
// values: each wrapper records it, values GL refuses are not recorded, and
// a re-apply in either direction leaves GL holding the incoming record.
TEST(GLStateShadowTest, StateBesideTheBindingsIsRecordedAndReapplied) {
  ShadowGL t;
  GLStateShadow& s = *t.shadow;
  auto floats = [](GLenum pname, int n) {
    // Room for four floats, the most any of these queries writes, filled with -1 so that a query
    // that writes nothing shows up. The vector is then cut to the n values asked for.
    std::vector<float> v(4, -1.0f);
    glGetFloatv(pname, v.data());
    v.resize(size_t(n));
    return v;
  };
  auto pair = [&](GLenum first, GLenum second) { return joinedReadings(floats(first, 1), floats(second, 1)); };
  auto attrib3 = [] {
    std::vector<float> v(4, -1.0f);
    glGetVertexAttribfv(3, GL_CURRENT_VERTEX_ATTRIB, v.data());
    return v;
  };
  // One piece of state: how to read it from GL, the value GL starts with, and the value the
  // wrappers below set. Initial and set differ in every row, so a missed call is visible in either
  // direction.
  struct Row {
    const char* name;
    std::function<std::vector<float>()> read;
    std::vector<float> initial, set;
  };
  const Row rows[] = {
      {"blend equation", [&] { return pair(GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA); },
       {float(GL_FUNC_ADD), float(GL_FUNC_ADD)}, {float(GL_FUNC_SUBTRACT), float(GL_FUNC_REVERSE_SUBTRACT)}},
      {"blend colour", [&] { return floats(GL_BLEND_COLOR, 4); }, {0, 0, 0, 0}, {0.25f, 0.5f, 0.75f, 1}},
      {"clear depth", [&] { return floats(GL_DEPTH_CLEAR_VALUE, 1); }, {1}, {0.5f}},
      {"clear stencil", [&] { return floats(GL_STENCIL_CLEAR_VALUE, 1); }, {0}, {7}},
      {"depth function", [&] { return floats(GL_DEPTH_FUNC, 1); }, {float(GL_LESS)}, {float(GL_GREATER)}},
      {"depth mask", [&] { return floats(GL_DEPTH_WRITEMASK, 1); }, {1}, {0}},
      {"depth range", [&] { return floats(GL_DEPTH_RANGE, 2); }, {0, 1}, {0.25f, 0.75f}},
      {"line width", [&] { return floats(GL_LINE_WIDTH, 1); }, {1}, {2}},
      {"polygon offset", [&] { return pair(GL_POLYGON_OFFSET_FACTOR, GL_POLYGON_OFFSET_UNITS); },
       {0, 0}, {1, 2}},
      {"sample coverage", [&] { return pair(GL_SAMPLE_COVERAGE_VALUE, GL_SAMPLE_COVERAGE_INVERT); },
       {1, 0}, {0.5f, 1}},
      {"generic attribute value", attrib3, {0, 0, 0, 1}, {1, 2, 3, 4}},
  };
  // From here to the attribute value, the arguments repeat the set column of the table; the two
  // have to be changed together.
  t.calls.blendEquationSeparate(GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT);
  t.calls.blendColor(0.25f, 0.5f, 0.75f, 1);
  t.calls.clearDepthf(0.5f);
  t.calls.clearStencil(7);
  t.calls.depthFunc(GL_GREATER);
  t.calls.depthMask(GL_FALSE);
  t.calls.depthRangef(0.25f, 0.75f);
  t.calls.lineWidth(2);
  t.calls.polygonOffset(1, 2);
  t.calls.sampleCoverage(0.5f, GL_TRUE);
  t.calls.vertexAttrib4f(3, 1, 2, 3, 4);
  // Refused by GL, so neither GL's state nor the record changes.
  t.calls.blendEquationSeparate(GL_ONE, GL_FUNC_ADD);
  // GL_ONE is no comparison function, and a line width must be above zero, so the earlier
  // GL_GREATER and 2 must survive.
  t.calls.depthFunc(GL_ONE);
  t.calls.lineWidth(0);
  // GL may hold more than one error flag, so they are read until none is left. The final check
  // then sees only errors caused by the re-applies.
  while (glGetError() != GL_NO_ERROR) {
  }
  EXPECT_EQ(s.blendEquationRGB, GLenum(GL_FUNC_SUBTRACT));
  EXPECT_EQ(s.depthFunc, GLenum(GL_GREATER));
  EXPECT_EQ(s.lineWidth, 2);
  EXPECT_EQ(s.clearStencil, 7);
  EXPECT_FALSE(s.depthMask);
  EXPECT_EQ(std::vector<float>(s.attrib(3)->value, s.attrib(3)->value + 4), (std::vector<float>{1, 2, 3, 4}));
  // The checks above read the record; this one reads GL, so the two are shown to agree.
  for (const Row& row : rows) EXPECT_EQ(row.read(), row.set) << row.name;

  GLStateShadow fresh(8);
  fresh.initVertexAttribs();
  // The fresh record is the incoming side, so GL must return to its initial values: the clear
  // depth goes from 0.5 to 1, and the second re-apply brings it back to 0.5.
  fresh.reapply(&s);
  for (const Row& row : rows) EXPECT_EQ(row.read(), row.initial) << "to a fresh record: " << row.name;
  s.reapply(&fresh);
  for (const Row& row : rows) EXPECT_EQ(row.read(), row.set) << "back: " << row.name;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLStateShadowTest, InfoHelpers) {
  HeadlessGL gl;
  ASSERT_TRUE(gl.ok());
  GLCalls calls;  // nothing recorded
  GLCalls::ActiveInfo info;
  // Name 0 is not a program, and the helper answers with false.
  EXPECT_FALSE(GLCalls::getActiveAttrib(0, 0, &info));

  const char* vs = "attribute vec4 a_pos; void main() { gl_Position = a_pos; }";
  const char* fs = "precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }";
  GLuint v = calls.createShader(GL_VERTEX_SHADER), f = calls.createShader(GL_FRAGMENT_SHADER);
  calls.shaderSource(v, 1, &vs);
  calls.shaderSource(f, 1, &fs);
  calls.compileShader(v);
  calls.compileShader(f);
  GLuint program = calls.createProgram();
  calls.attachShader(program, v);
  calls.attachShader(program, f);
  calls.linkProgram(program);
  ASSERT_TRUE(GLCalls::getActiveAttrib(program, 0, &info));
  EXPECT_EQ(info.name, "a_pos");
  EXPECT_EQ(info.type, static_cast<GLenum>(GL_FLOAT_VEC4));
  // The size counts array elements, not components, so a single vec4 has size 1.
  EXPECT_EQ(info.size, 1);
  ASSERT_TRUE(GLCalls::getActiveUniform(program, 0, &info));
  EXPECT_EQ(info.name, "u_color");
  // The program has one uniform, so index 5 is out of range. The name must come back empty, or the
  // u_color of the previous query would look like a result.
  EXPECT_FALSE(GLCalls::getActiveUniform(program, 5, &info));
  EXPECT_TRUE(info.name.empty());
  glGetError();
  // GL's info log ends in a null character, which must not become part of the returned string.
  EXPECT_EQ(GLCalls::getShaderInfoLog(v).find('\0'), std::string::npos);

  const char* broken = "void main() { nonsense }";
  GLuint b = calls.createShader(GL_VERTEX_SHADER);
  calls.shaderSource(b, 1, &broken);
  calls.compileShader(b);
  std::string log = GLCalls::getShaderInfoLog(b);
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(log.find('\0'), std::string::npos);
  calls.deleteShader(b);
  // Shaders still attached to a program are only marked here; GL frees them once the program is
  // deleted.
  calls.deleteShader(v);
  calls.deleteShader(f);
  calls.deleteProgram(program);
}

}  // namespace
}  // namespace vorel
