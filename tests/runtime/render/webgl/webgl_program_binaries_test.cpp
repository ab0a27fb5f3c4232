// WebGL programs linked from the program binary cache: a program linked
// before by the same driver loads from the run's caches and draws what a
// link would; other bindings or texts link anew; a spoilt file is ignored;
// a GL that gives no program binaries links every program itself.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "runtime/render/gl/program_binary_cache.h"
#include "tests/runtime/render/webgl/webgl_test_support.h"
#include "tests/support/test_support.h"

using namespace vorel;
using vorel::test::WebGLTest;

namespace {

namespace fs = std::filesystem;

const char* kPositionVS = "attribute vec2 a_pos; void main() { gl_Position = vec4(a_pos, 0.0, 1.0); }";
const char* kColourFS = "precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }";

size_t filesIn(const std::string& folder) {
  size_t count = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count;
}

class WebGLProgramBinaryTest : public WebGLTest {
 protected:
  // A data root of its own: other test programs running beside this one
  // keep their programs in the shared one.
  void SetUp() override {
    RuntimeParts parts = test::assembledRuntime();
    parts.folders = std::make_shared<const AppFolders>(AppFolders::atRoot(root.path()));
    runtime = std::make_unique<test::GLRuntime>(parts, kSize);
    context = runtime->context;
    main = runtime->main;
    screen = runtime->screen;
    ASSERT_TRUE(test::GLRuntime::screenComplete());
    folder = context->folders->caches() + "/gl-programs";
    if (!main->gl3().programBinary && !withoutBinaries_) GTEST_SKIP() << "the GL gives no program binaries";
  }

  ProgramBinaryCache* cache() { return main->shareRoot()->programBinaryCache.get(); }

  // Builds the program with a_pos bound to `location` on a new context,
  // draws a quad over the left half in red (through `fragment`) and answers
  // the screen's pixels at the left and the right.
  std::vector<uint8_t> drawLeftHalf(uint32_t location, const char* fragment = kColourFS) {
    WebGLRenderingContext* gl = makeContext(kGLAttributeAlpha | kGLAttributeDepth);  // single-sampled
    WebGLProgram* program = buildProgram(gl, kPositionVS, fragment, {{location, "a_pos"}});
    std::vector<uint8_t> pixels;
    if (!program) {
      gl->release();
      return pixels;
    }
    EXPECT_EQ(gl->getAttribLocation(program, "a_pos"), int32_t(location));
    gl->useProgram(program);
    gl->viewport(0, 0, kSize, kSize);
    gl->clearColor(0, 0, 0, 1);
    gl->clear(GL_COLOR_BUFFER_BIT);
    const std::vector<float> quad = {-1, -1, 0, -1, -1, 1, 0, 1};
    WebGLBuffer* buffer = gl->createBuffer();
    gl->bindBuffer(GL_ARRAY_BUFFER, buffer);
    gl->bufferData(GL_ARRAY_BUFFER, int64_t(quad.size() * sizeof(float)), quad.data(), GL_STATIC_DRAW);
    gl->enableVertexAttribArray(location);
    gl->vertexAttribPointer(location, 2, GL_FLOAT, false, 8, 0);
    gl->uniform4f(test::uniformLocationOf(gl, program, "u_color"), 1, 0, 0, 1);
    gl->drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(gl->getError(), uint32_t(GL_NO_ERROR));
    pixels = pixelAt(kSize / 4, kSize / 2);
    const std::vector<uint8_t> right = pixelAt(3 * kSize / 4, kSize / 2);
    pixels.insert(pixels.end(), right.begin(), right.end());
    buffer->release();
    program->release();
    gl->release();
    return pixels;
  }

  test::TempDir root;
  std::string folder;
  bool withoutBinaries_ = false;
};

// The same with the driver's shader cache off, as a user may run it: Mesa
// then offers no program binary format (the process's display is made in
// the suite's first test, each suite running in a process of its own).
class WebGLWithoutProgramBinariesTest : public WebGLProgramBinaryTest {
 protected:
  static void SetUpTestSuite() { setenv("MESA_SHADER_CACHE_DISABLE", "true", 1); }
  void SetUp() override {
    withoutBinaries_ = true;
    WebGLProgramBinaryTest::SetUp();
    if (main && main->gl3().programBinary) GTEST_SKIP() << "the GL still gives program binaries";
  }
};

const std::vector<uint8_t> kLeftRedRightBlack = {255, 0, 0, 255, 0, 0, 0, 255};

TEST_F(WebGLProgramBinaryTest, AProgramLinkedBeforeLoadsFromTheCacheAndDrawsTheSame) {
  EXPECT_EQ(drawLeftHalf(2), kLeftRedRightBlack);
  ASSERT_NE(cache(), nullptr);
  EXPECT_EQ(cache()->hits(), 0u);
  EXPECT_EQ(filesIn(folder), 1u);

  // The same texts and binding: loaded, the same pixels and location.
  EXPECT_EQ(drawLeftHalf(2), kLeftRedRightBlack);
  EXPECT_EQ(cache()->hits(), 1u);
  EXPECT_EQ(filesIn(folder), 1u);

  // Another binding or another fragment text is another program.
  EXPECT_EQ(drawLeftHalf(1), kLeftRedRightBlack);
  const char* blueFS = "precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color.bgra; }";
  EXPECT_EQ(drawLeftHalf(2, blueFS), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 0, 255}));
  EXPECT_EQ(cache()->hits(), 1u);
  EXPECT_EQ(filesIn(folder), 3u);
}

// A spoilt or foreign file in the cache's place links as if there were
// none, and the program is kept anew.
TEST_F(WebGLProgramBinaryTest, ASpoiltFileLinksAnew) {
  EXPECT_EQ(drawLeftHalf(0), kLeftRedRightBlack);
  ASSERT_NE(cache(), nullptr);
  ASSERT_EQ(filesIn(folder), 1u);
  const std::string path = fs::directory_iterator(folder)->path().string();
  std::string file = test::readFile(path);
  file[file.size() / 2] ^= 0x5A;
  test::writeFile(path, file);

  EXPECT_EQ(drawLeftHalf(0), kLeftRedRightBlack);
  EXPECT_EQ(cache()->hits(), 0u);
  EXPECT_EQ(drawLeftHalf(0), kLeftRedRightBlack);
  EXPECT_EQ(cache()->hits(), 1u);
}

// Programs link and draw, twice, and no cache is kept whose loads would
// call the entry points this GL lacks.
TEST_F(WebGLWithoutProgramBinariesTest, ProgramsLinkEachTimeAndNoCacheIsKept) {
  EXPECT_EQ(drawLeftHalf(2), kLeftRedRightBlack);
  EXPECT_EQ(drawLeftHalf(2), kLeftRedRightBlack);
  EXPECT_EQ(cache(), nullptr);
  EXPECT_EQ(filesIn(folder), 0u);
}

}  // namespace
