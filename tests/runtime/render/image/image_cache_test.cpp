// The texture manager: uploads from images, the upload record, and the
// release and restore of textures under low memory.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/util/text_codec.h"
#include "runtime/render/image/image.h"
#include "tests/runtime/render/image/image_test_support.h"
#include "tests/runtime/render/webgl/webgl_test_support.h"
#include "tests/support/test_support.h"

using namespace vorel;
using vorel::test::fixture;
using vorel::test::fixtureRGBA;
using vorel::test::ImageLogCapture;
using vorel::test::WebGLTest;

namespace {

class ImageCacheTest : public WebGLTest {
 protected:
  void SetUp() override {
    WebGLTest::SetUp();
    gl = makeContext();
  }
  void TearDown() override {
    if (indices) indices->release();
    if (quad) quad->release();
    if (program) program->release();
    for (Image* image : images) image->release();
    for (WebGLTexture* t : textures) t->release();
    gl->release();
    WebGLTest::TearDown();
  }

  // The memory state as the frame loop hands it on: with the calls of the
  // context GL has current.
  void setLowMemory(bool low) { cache()->setLowMemory(low, GLContext::current()->calls()); }

  Image* fileImage(const std::string& name) {
    Image* image = new Image(context->images.get());
    EXPECT_TRUE(image->loadInfoFromFile(fixture("images/" + name)));
    image->complete = true;
    images.push_back(image);
    return image;
  }
  Image* dataImage(const std::string& name) {
    std::string bytes = vorel::test::readFile(fixture("images/" + name));
    Image* image = new Image(context->images.get());
    EXPECT_TRUE(image->loadInfoFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    image->complete = true;
    images.push_back(image);
    return image;
  }
  // A texture with the image uploaded as RGBA bytes.
  WebGLTexture* upload(Image* image) {
    WebGLTexture* t = gl->createTexture();
    textures.push_back(t);
    gl->bindTexture(GL_TEXTURE_2D, t);
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, image);
    return t;
  }
  // A program over the whole screen that samples four units through a
  // sampler array (units 0..3 unless set), each near its texel (0, 0): the
  // screen shows the first one's texel, times the alpha of the others (1
  // where a unit has no texture).
  WebGLProgram* samplingProgram() {
    if (!program) {
      program = buildProgram(gl, "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }",
                             "precision mediump float; uniform sampler2D s[4];"
                             "void main() { vec2 c = vec2(0.1, 0.1);"
                             "  gl_FragColor = texture2D(s[0], c) * texture2D(s[1], c).a *"
                             "                 texture2D(s[2], c).a * texture2D(s[3], c).a; }",
                             {{0, "p"}});
      EXPECT_NE(program, nullptr);
      gl->useProgram(program);
      gl->viewport(0, 0, kSize, kSize);
      const int32_t units[4] = {0, 1, 2, 3};
      gl->uniform1iv(vorel::test::uniformLocationOf(gl, program, "s"), units, 4);
      quad = pointsOnAttribute0(gl, {-1, -1, 1, -1, -1, 1, 1, 1});
      indices = gl->createBuffer();
      gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
      const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
      gl->bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof idx, idx, GL_STATIC_DRAW);
    }
    gl->useProgram(program);
    return program;
  }
  enum class Draw { Arrays, Elements };
  // One draw of the sampling program, the textures bound as the caller
  // left them.
  void draw(Draw kind) {
    samplingProgram();
    if (kind == Draw::Arrays) gl->drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    else gl->drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0);
  }
  // A draw with `t` alone, on unit 0 (the others empty).
  void drawWith(WebGLTexture* t, Draw kind = Draw::Elements) {
    for (uint32_t unit = 1; unit < 4; ++unit) {
      gl->activeTexture(GL_TEXTURE0 + unit);
      gl->bindTexture(GL_TEXTURE_2D, nullptr);
    }
    gl->activeTexture(GL_TEXTURE0);
    gl->bindTexture(GL_TEXTURE_2D, t);
    // Sampled as WebGL samples a texture of any size.
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    draw(kind);
  }
  ImageCache* cache() { return context->imageCache.get(); }

  WebGLRenderingContext* gl = nullptr;
  WebGLBuffer* indices = nullptr;
  WebGLBuffer* quad = nullptr;
  WebGLProgram* program = nullptr;
  std::vector<Image*> images;
  std::vector<WebGLTexture*> textures;
};

TEST_F(ImageCacheTest, ImageUploadRoundTripAndRecord) {
  Image* image = fileImage("rgba_4x3.png");
  WebGLTexture* t = upload(image);
  EXPECT_EQ(readTexture(t->name, 4, 3), fixtureRGBA(4, 3));
  EXPECT_EQ(t->textureWidth, 4);
  EXPECT_EQ(t->textureHeight, 3);
  EXPECT_EQ(t->uploadInternalFormat, uint32_t(GL_RGBA));
  EXPECT_EQ(t->uploadType, uint32_t(GL_UNSIGNED_BYTE));
  EXPECT_TRUE(t->hasSourcePath);
  EXPECT_EQ(t->sourcePath, fixture("images/rgba_4x3.png"));
  // From data: the same pixels, but nothing to restore from.
  WebGLTexture* fromData = upload(dataImage("rgba_4x3.png"));
  EXPECT_EQ(readTexture(fromData->name, 4, 3), fixtureRGBA(4, 3));
  EXPECT_FALSE(fromData->hasSourcePath);
}

TEST_F(ImageCacheTest, FlipAndPremultiplyFollowThePixelStore) {
  Image* image = fileImage("rgba_4x3.png");
  gl->pixelStorei(kUnpackFlipYWebGL, 1);
  gl->pixelStorei(kUnpackPremultiplyAlphaWebGL, 1);
  WebGLTexture* t = upload(image);
  EXPECT_TRUE(t->uploadFlipY);
  EXPECT_TRUE(t->uploadPremultiplyAlpha);
  std::vector<uint8_t> back = readTexture(t->name, 4, 3);
  auto p = vorel::test::fixturePixel(1, 2);  // first row is the image's last
  EXPECT_EQ(back[4], (p[0] * (p[3] + 1)) >> 8);
  EXPECT_EQ(back[7], p[3]);
}

// 16-bit texels of odd widths: rows of 6 bytes must be read at alignment 1,
// whatever alignment the script left behind.
TEST_F(ImageCacheTest, SixteenBitTexelsOfOddWidths) {
  struct Case { const char* name; uint32_t format, type; int width; };
  const Case cases[] = {
      {"rgb_3x2.png", GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 3},
      {"rgb_3x2.bmp", GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 3},
      {"rgb_3x2.gif", GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gl->pixelStorei(GL_UNPACK_ALIGNMENT, 8);
    Image* image = fileImage(c.name);
    WebGLTexture* t = gl->createTexture();
    textures.push_back(t);
    gl->bindTexture(GL_TEXTURE_2D, t);
    while (glGetError() != GL_NO_ERROR) {}
    gl->texImage2D(GL_TEXTURE_2D, 0, c.format, c.format, c.type, image);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(GLContext::current()->getStateShadow()->unpackAlignment, 8);  // put back
    std::vector<uint8_t> back = readTexture(t->name, 3, 2);
    if (std::string(c.name) != "rgb_3x2.gif") {
      // Quantised pattern of pixel (2, 1): within the 4-bit step.
      auto p = vorel::test::fixturePixel(2, 1);
      size_t i = (1 * 3 + 2) * 4;
      ASSERT_FALSE(back.empty());
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[i + k], p[k], 17) << k;
    }
  }
}

TEST_F(ImageCacheTest, ImageArgumentChecks) {
  Image* image = fileImage("rgba_4x3.png");
  WebGLTexture* t = gl->createTexture();
  textures.push_back(t);
  gl->bindTexture(GL_TEXTURE_2D, t);
  struct Case { uint32_t internal, format, type; const char* message; };
  const Case cases[] = {
      {GL_RGBA, GL_RGB, GL_UNSIGNED_BYTE, "Error(GL_INVALID_ENUM): format must be the same as internalformat"},
      // A packed type of another format is a wrong operation, an unknown
      // type an unknown name, as browsers answer.
      {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, "Error(GL_INVALID_OPERATION): type must be matched with format"},
      {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, "Error(GL_INVALID_OPERATION): type must be matched with format"},
      {GL_RGBA, GL_RGBA, GL_FLOAT, "Error(GL_INVALID_ENUM): type must be matched with format"},
  };
  for (const auto& c : cases) {
    ImageLogCapture log;
    gl->texImage2D(GL_TEXTURE_2D, 0, c.internal, c.format, c.type, image);
    EXPECT_TRUE(log.has(LOG_ERROR, std::string("WebGL.texImage2D: ") + c.message)) << log.all();
  }
  EXPECT_EQ(t->textureWidth, -1);  // nothing recorded
  // An image that has not finished loading gives a 1 x 1 transparent texel.
  Image* pending = new Image(context->images.get());
  images.push_back(pending);
  gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, pending);
  EXPECT_EQ(readTexture(t->name, 1, 1), (std::vector<uint8_t>{0, 0, 0, 0}));
  ImageLogCapture log;
  gl->texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<Image*>(nullptr));
  EXPECT_TRUE(log.has(LOG_ERROR, "WebGL.texSubImage2D: Error(GL_INVALID_VALUE): no image data"));
}

TEST_F(ImageCacheTest, SubImageFromAnImage) {
  WebGLTexture* t = gl->createTexture();
  textures.push_back(t);
  gl->bindTexture(GL_TEXTURE_2D, t);
  std::vector<uint8_t> zeros(8 * 8 * 4, 0);
  gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data(), zeros.size());
  gl->pixelStorei(GL_UNPACK_ALIGNMENT, 8);
  // An RGB file decoded into the texture's RGBA, opaque.
  gl->texSubImage2D(GL_TEXTURE_2D, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, dataImage("rgb_3x2.png"));
  std::vector<uint8_t> back = readTexture(t->name, 8, 8);
  auto p = vorel::test::fixturePixel(0, 0);
  size_t i = (1 * 8 + 2) * 4;
  EXPECT_EQ(std::vector<uint8_t>(back.begin() + i, back.begin() + i + 4),
            (std::vector<uint8_t>{p[0], p[1], p[2], 255}));
  EXPECT_EQ(back[0], 0);
}

TEST_F(ImageCacheTest, SizeWarningGoesOnWithTheUpload) {
  main->maxTextureSize = 4096;
  ImageLogCapture log;
  ImageCache::uploadTexImage(main, GL_TEXTURE_2D, 0, GL_RGBA, 5000, 100, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_TRUE(log.has(LOG_WARNING, "The size of textrue(5000,100) exceeds the limitted size(4096) of this device."));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));  // GL took it
}

TEST_F(ImageCacheTest, LowMemoryReleasesUndrawnFileTexturesAndRestoresThemWhenDrawn) {
  WebGLTexture* undrawn = upload(fileImage("rgba_4x3.png"));
  WebGLTexture* drawn = upload(fileImage("rgba_4x3.png"));
  WebGLTexture* fromData = upload(dataImage("rgba_4x3.png"));
  drawWith(drawn);
  setLowMemory(true);
  // Released and replaced by a transparent 1 x 1 texel.
  EXPECT_TRUE(undrawn->placeholder);
  EXPECT_TRUE(undrawn->released);
  EXPECT_EQ(readTexture(undrawn->name, 1, 1), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_FALSE(drawn->released);
  EXPECT_FALSE(drawn->placeholder);
  EXPECT_EQ(readTexture(drawn->name, 4, 3), fixtureRGBA(4, 3));
  EXPECT_FALSE(fromData->released);
  EXPECT_EQ(readTexture(fromData->name, 4, 3), fixtureRGBA(4, 3));
  EXPECT_TRUE(cache()->restoreList().empty());
  // The shadow's binding is as the script left it.
  EXPECT_EQ(GLContext::current()->getStateShadow()->getBoundTexture(0, GL_TEXTURE_2D), drawn->name);

  // Drawn again: reloaded from its file before the draw, so the picture
  // the draw makes already shows it.
  drawWith(undrawn);
  EXPECT_FALSE(undrawn->released);
  EXPECT_FALSE(undrawn->placeholder);
  EXPECT_EQ(readTexture(undrawn->name, 4, 3), fixtureRGBA(4, 3));
  auto texel = vorel::test::fixturePixel(0, 0);
  EXPECT_EQ(pixelAt(5, 5), std::vector<uint8_t>(texel.begin(), texel.end()));
  EXPECT_TRUE(cache()->restoreList().empty());
  EXPECT_EQ(GLContext::current()->getStateShadow()->getBoundTexture(0, GL_TEXTURE_2D), undrawn->name);
  setLowMemory(true);
  EXPECT_FALSE(undrawn->placeholder);
}

// Every texture bound to a unit the program samples counts as drawn, for
// drawArrays as for drawElements, whichever unit was bound last; one on a
// unit the program does not sample does not. Units come from uniform1iv
// (the sampler array) or uniform1i on its elements.
TEST_F(ImageCacheTest, EveryDrawMarksEveryTextureItsProgramSamples) {
  struct Case {
    const char* name;
    Draw draw;
    bool perElement;  // units set element by element with uniform1i
  };
  const Case cases[] = {
      {"drawArrays", Draw::Arrays, false},
      {"drawElements", Draw::Elements, false},
      {"drawArrays, units by uniform1i", Draw::Arrays, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    samplingProgram();
    // The sampler array reads units 4..7 (in reverse); 0..3 hold textures
    // the program does not read.
    for (int32_t e = 0; e < 4; ++e) {
      int32_t unit = 7 - e;
      if (c.perElement) {
        std::string element = "s[" + std::to_string(e) + "]";
        gl->uniform1i(vorel::test::uniformLocationOf(gl, program, element.c_str()), unit);
      }
    }
    if (!c.perElement) {
      const int32_t units[4] = {7, 6, 5, 4};
      gl->uniform1iv(vorel::test::uniformLocationOf(gl, program, "s"), units, 4);
    }
    std::vector<WebGLTexture*> sampled, unsampled;
    for (uint32_t unit = 0; unit < 8; ++unit) {
      gl->activeTexture(GL_TEXTURE0 + unit);
      WebGLTexture* t = upload(fileImage("rgb_3x2.png"));
      (unit >= 4 ? sampled : unsampled).push_back(t);
    }
    gl->activeTexture(GL_TEXTURE0 + 1);  // the last bound is not sampled
    gl->bindTexture(GL_TEXTURE_2D, unsampled[1]);
    gl->activeTexture(GL_TEXTURE0);
    draw(c.draw);
    setLowMemory(true);
    for (WebGLTexture* t : sampled) EXPECT_FALSE(t->released || t->placeholder) << t->name;
    for (WebGLTexture* t : unsampled) EXPECT_TRUE(t->placeholder) << t->name;
    setLowMemory(false);
    const int32_t reset[4] = {0, 1, 2, 3};
    gl->uniform1iv(vorel::test::uniformLocationOf(gl, program, "s"), reset, 4);
  }
}

// A relink forgets the units; the new program's samplers start at unit 0.
TEST_F(ImageCacheTest, ARelinkedProgramSamplesTheUnitsGLGivesIt) {
  samplingProgram();
  const int32_t units[4] = {5, 5, 5, 5};
  gl->uniform1iv(vorel::test::uniformLocationOf(gl, program, "s"), units, 4);
  gl->linkProgram(program);  // back to unit 0 for every sampler
  gl->activeTexture(GL_TEXTURE0 + 5);
  WebGLTexture* onFive = upload(fileImage("rgb_3x2.png"));
  gl->activeTexture(GL_TEXTURE0);
  WebGLTexture* onZero = upload(fileImage("rgb_3x2.png"));
  gl->useProgram(program);
  gl->drawArrays(GL_TRIANGLE_STRIP, 0, 4);
  setLowMemory(true);
  EXPECT_FALSE(onZero->placeholder);
  EXPECT_TRUE(onFive->placeholder);
}

// Only a 2D texture's level 0 is given back: a cube face bound as a 2D
// texture would not bind, and the placeholder would land in another
// texture.
TEST_F(ImageCacheTest, CubeFacesFromImagesAreNotGivenBack) {
  WebGLTexture* cube = gl->createTexture();
  textures.push_back(cube);
  gl->bindTexture(GL_TEXTURE_CUBE_MAP, cube);
  Image* image = fileImage("rgba_4x3.png");
  for (uint32_t face = 0; face < 6; ++face) {
    gl->texImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, image);
  }
  WebGLTexture* plain = upload(fileImage("rgba_4x3.png"));
  drawWith(plain);
  setLowMemory(true);
  EXPECT_FALSE(cube->released || cube->placeholder);
  EXPECT_EQ(readTexture(plain->name, 4, 3), fixtureRGBA(4, 3));
}

TEST_F(ImageCacheTest, PassesRunOncePerOnsetOfLowMemory) {
  WebGLTexture* first = upload(fileImage("rgb_3x2.png"));
  setLowMemory(true);
  EXPECT_TRUE(first->placeholder);
  // Uploaded again (not drawn), still low: no new pass.
  WebGLTexture* second = upload(fileImage("rgb_3x2.png"));
  setLowMemory(true);
  EXPECT_FALSE(second->released);
  EXPECT_FALSE(second->placeholder);
  // Cleared and reported again: a second pass.
  setLowMemory(false);
  EXPECT_FALSE(second->placeholder);
  setLowMemory(true);
  EXPECT_TRUE(second->placeholder);
}

TEST_F(ImageCacheTest, RestoreOfAVanishedFileKeepsThePlaceholder) {
  vorel::test::TempDir dir;
  std::string path = dir.file("gone.png");
  vorel::test::writeFile(path, vorel::test::readFile(fixture("images/rgba_4x3.png")));
  Image* image = new Image(context->images.get());
  images.push_back(image);
  ASSERT_TRUE(image->loadInfoFromFile(path));
  image->complete = true;
  WebGLTexture* t = upload(image);
  setLowMemory(true);
  ASSERT_TRUE(t->placeholder);
  std::remove(path.c_str());
  ImageLogCapture log;
  drawWith(t);
  EXPECT_TRUE(log.has(LOG_WARNING, "gone.png"));
  EXPECT_TRUE(t->placeholder);
  EXPECT_FALSE(t->released);
  // The failed reload is not tried again by every draw of the frame, but
  // by the next frame's pass.
  EXPECT_EQ(cache()->restoreList().size(), 1u);
  drawWith(t);
  setLowMemory(true);
  EXPECT_TRUE(t->placeholder);
  EXPECT_TRUE(cache()->restoreList().empty());
}

TEST_F(ImageCacheTest, DeletedTexturesLeaveTheManager) {
  WebGLTexture* t = upload(fileImage("rgb_3x2.png"));
  size_t before = cache()->textures().size();
  gl->deleteTexture(t);
  EXPECT_EQ(t->name, 0u);
  EXPECT_EQ(cache()->textures().size(), before - 1);
  EXPECT_EQ(cache()->getCurrent(), nullptr);
  // Low memory afterwards touches nothing that is gone.
  setLowMemory(true);
}

}  // namespace
