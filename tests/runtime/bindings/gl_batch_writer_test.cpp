// The GL batch in the real engine: the GLBatch and BatchObject script
// classes, and the web adapter's batch writer, whose words the real decoder
// performs on real contexts (headless GL). The same WebGL and 2D drawing
// from script, batched and direct, gives the same pixels.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/bindings/gl_batch_binding.h"
#include "runtime/bindings/image_binding.h"
#include "runtime/core/core_object.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/core/util/options.h"
#include "runtime/render/batch/gl_batch.h"
#include "runtime/render/batch/gl_batch_format.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/canvas2d/shared_2d_context.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_encode.h"
#include "tests/runtime/bindings/webgame_runner.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/runtime/render/webgl/webgl_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using test::LogRecorder;

// Stands in for vorel_native.GLBatch before the adapter loads: the writer
// gets a real GLBatch whose flushes and batch-object requests are recorded.
const char* kRecordingBatch = R"(
  globalThis.sent = [];
  globalThis.asked = [];
  globalThis.bound = [];
  (function () {
    var Real = vorel_native.GLBatch;
    function Recording() {
      var b = new Real();
      var flush = b.nativeFlushCmd, create = b.nativeCreateBatchObj, bind = b.bindBuffer;
      var locate = b.getUniformLocation, numberOf = b.uniformLocationNumber;
      b.nativeFlushCmd = function (words, n) {
        sent.push(Array.prototype.slice.call(words, 0, n));
        return flush.call(b, words, n);
      };
      b.nativeCreateBatchObj = function (n) {
        asked.push(n);
        return create.call(b, n);
      };
      b.bindBuffer = function (nid, target, object) {
        bound.push([nid, target, object]);
        return bind.call(b, nid, target, object);
      };
      // A location of any number a test names ('#7'), for the words it
      // writes.
      b.getUniformLocation = function (program, name) {
        return /^#/.test(name) ? { testNumber: +name.slice(1) } : locate.call(b, program, name);
      };
      b.uniformLocationNumber = function (location) {
        return 'testNumber' in location ? location.testNumber : numberOf.call(b, location);
      };
      globalThis.theBatch = b;
      return b;
    }
    Recording.prototype = Real.prototype;
    vorel_native.GLBatch = Recording;
  })();
  globalThis.locationAt = function (gl, n) { return gl.getUniformLocation(gl.createProgram(), '#' + n); };
  // The bits of a float word, as the writer stores it.
  globalThis.fw = function (x) { var f = new Float32Array([x]); return new Uint32Array(f.buffer)[0]; };
)";

// A textured and a flat quad, a scissored clear: the WebGL scene both ways.
const char* kWebGLScene = R"(
  function scene(gl, img) {
    var vs = 'attribute vec2 a_pos; attribute vec2 a_uv; varying vec2 v_uv;' +
             'void main() { v_uv = a_uv; gl_Position = vec4(a_pos, 0.0, 1.0); }';
    var fs = 'precision mediump float; varying vec2 v_uv; uniform vec4 u_color; uniform sampler2D u_tex;' +
             'uniform float u_useTex; uniform vec4 u_pair[2];' +
             'void main() { gl_FragColor = mix(u_color, texture2D(u_tex, v_uv), u_useTex) * u_pair[1]; }';
    var p = gl.createProgram();
    [[gl.VERTEX_SHADER, vs], [gl.FRAGMENT_SHADER, fs]].forEach(function (s) {
      var sh = gl.createShader(s[0]);
      gl.shaderSource(sh, s[1]);
      gl.compileShader(sh);
      if (!gl.getShaderParameter(sh, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(sh));
      gl.attachShader(p, sh);
    });
    gl.bindAttribLocation(p, 0, 'a_pos');
    gl.bindAttribLocation(p, 1, 'a_uv');
    gl.linkProgram(p);
    if (!gl.getProgramParameter(p, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(p));
    var buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([
        -1, -1, 0, 0, 0, -1, 1, 0, -1, 1, 0, 1, 0, 1, 1, 1,
        0, -1, 0, 0, 1, -1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1]), gl.STATIC_DRAW);
    var texture = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, img);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.viewport(0, 0, 32, 32);
    gl.clearColor(0, 0, 0.5, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.useProgram(p);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 16, 0);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 16, 8);
    gl.enableVertexAttribArray(0);
    gl.enableVertexAttribArray(1);
    gl.uniform1i(gl.getUniformLocation(p, 'u_tex'), 0);
    var useTex = gl.getUniformLocation(p, 'u_useTex');
    gl.uniform1f(useTex, 0);
    gl.uniform4fv(gl.getUniformLocation(p, 'u_color'), [1, 0.5, 0, 1]);
    // A uniform array: every element counts, not only the first vector.
    gl.uniform4fv(gl.getUniformLocation(p, 'u_pair'), new Float32Array([0, 0, 0, 0, 1, 1, 1, 1]));
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    gl.uniform1f(useTex, 1);
    gl.drawArrays(gl.TRIANGLE_STRIP, 4, 4);
    gl.enable(gl.SCISSOR_TEST);
    gl.scissor(2, 2, 4, 4);
    gl.clearColor(0, 1, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.disable(gl.SCISSOR_TEST);
  }
)";

// 2D drawing through the methods the writer records.
const char* k2DScene = R"(
  function scene2d(c, img) {
    c.nativeSetFillStyle(0x336699ff);
    c.fillRect(0, 0, 48, 40);
    c.save();
    c.translate(10, 4);
    c.rotate(0.3);
    c.nativeSetFillStyle(0xff0000ff);
    c.fillRect(0, 0, 12, 6);
    c.restore();
    c.beginPath();
    c.moveTo(30, 2);
    c.lineTo(46, 2);
    c.quadraticCurveTo(46, 12, 38, 14);
    c.bezierCurveTo(34, 14, 30, 10, 30, 2);
    c.closePath();
    c.nativeSetFillStyle(0x00ff00ff);
    c.fill();
    c.nativeSetStrokeStyle(0xffff00ff);
    c.nativeSetLineWidth(3);
    c.nativeSetLineCap(1);
    c.beginPath();
    c.nativeArc(36, 28, 6, 0, 4.5, false);
    c.stroke();
    c.nativeSetGlobalAlpha(0.5);
    c.nativeDrawImage(img, 1, 1);
    c.nativeDrawImage(img, 4, 20, 8, 8);
    c.nativeDrawImage(img, 1, 0, 1, 1, 14, 20, 6, 6);
    c.nativeSetGlobalAlpha(1);
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.transform(1, 0, 0, 1, 2, 0);
    c.clearRect(20, 30, 4, 4);
    c.rect(22, 18, 4, 4);
    c.nativeSetFillStyle(0xffffffff);
    c.fill();
    c.nativeSetFontInfo(10, true, false);
    c.nativeSetTextAlign('left');
    c.nativeSetTextBaseline('top');
    c.nativeSetFillStyle(0x000000ff);
    c.fillText('Hi \u00e9', 2, 2);
    c.nativeSetStrokeStyle(0xff00ffff);
    c.strokeText('ok', 30, 14);
    // Widths below one pixel and between whole pixels.
    c.nativeSetStrokeStyle(0x0000ffff);
    c.nativeSetLineCap(0);
    c.nativeSetLineWidth(0.5);
    c.beginPath();
    c.moveTo(2, 36);
    c.lineTo(18, 36);
    c.stroke();
    c.nativeSetLineWidth(2.9);
    c.beginPath();
    c.moveTo(30, 35);
    c.lineTo(46, 35);
    c.stroke();
    c.scale(2, 2);
    c.beginPath();
    c.rect(0, 16, 3, 3);
    c.clip();
    c.fillRect(0, 14, 10, 10);
  }
)";

ObjectRef<Image> quadImage(ImageSystem* registry) {
  // 2 x 2: red, green / blue, white.
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  size_t size = 0;
  uint8_t* png = encodePNG(false, rgba.data(), 2, 2, &size);
  ObjectRef<Image> image = ObjectRef<Image>::adopt(new Image(registry));
  EXPECT_TRUE(image->loadInfoFromBytes(png, size));
  std::free(png);
  image->complete = true;
  return image;
}

class GLBatchScript : public test::WebGLTest {
 protected:
  void SetUp() override {
    WebGLTest::SetUp();
    ASSERT_NE(glBatchClass(), nullptr);
  }
  void TearDown() override {
    stopEngine();
    WebGLTest::TearDown();
  }

  // A new engine; with `adapter`, the web adapter runs over it (with the
  // recording batch when batching is on).
  void startEngine(bool batched, bool adapter) {
    stopEngine();
    batchOptions_.set("nativeGLBatch", batched ? "true" : "false");
    ScriptEngineHost host = test::assembledEngineHost();
    host.options = &batchOptions_;
    engine = std::make_unique<ScriptEngine>(host);
    engine->init();
    ctx = engine->globalContext();
    if (!adapter) return;
    std::string error;
    const std::string bundle = test::joinWebGameBundle(test::sourceDir() + "/runtime/scripts/webgame", &error);
    ASSERT_FALSE(bundle.empty()) << error;
    if (batched) eval(kRecordingBatch);
    LogRecorder log;
    ScriptValue result = engine->evaluateScript(bundle, "vorel://native/WebGame.js");
    ASSERT_EQ(result.kind(), kScriptRaw);
    for (const auto& [level, text] : log.lines) {
      EXPECT_TRUE(level != LOG_ERROR && level != LOG_JS_ERROR) << text;
    }
  }
  void stopEngine() {
    if (!engine) return;
    engine->destroy();
    engine.reset();
    for (CanvasRenderingContext* c : contexts) c->release();
    contexts.clear();
  }

  // Hands a native object to the script as a global.
  void expose(const char* name, CoreObject* object) {
    JSValueRef wrapper = coreObjectToJSValue(ctx, object);
    ASSERT_NE(wrapper, nullptr);
    ContextValue(ctx, JSContextGetGlobalObject(ctx)).setProperty(name, wrapper);
  }
  // An image made natively, as a script-constructed Image would be bound.
  void exposeImage(const char* name, Image* image) {
    CoreObject::createWrapper(ctx, imageScriptClass(), image);
    ASSERT_NE(image->jsObject(), nullptr);
    ContextValue(ctx, JSContextGetGlobalObject(ctx)).setProperty(name, image->jsObject());
  }
  // A WebGL context (the first takes the screen) the script sees as `name`.
  WebGLRenderingContext* webgl(const char* name, bool own = false) {
    WebGLRenderingContext* gl = own ? makeCanvasContext(kSize, kSize) : makeContext();
    contexts.push_back(gl);
    expose(name, gl);
    return gl;
  }
  CanvasRenderingContext2D* canvas2d(const char* name, int w, int h) {
    auto* c = new CanvasRenderingContext2D(context, nullptr);
    c->resize(w, h);
    contexts.push_back(c);
    expose(name, c);
    return c;
  }

  std::string eval(const std::string& source) {
    ScriptValue v = engine->evaluateScript(source, "gl_batch_test.js");
    if (v.kind() != kScriptRaw) return "<none>";
    return jsValueToString(ctx, v.rawValue());
  }
  void frame() { eval("vorel_native.onTick(16)"); }

  std::vector<uint8_t> screen(WebGLRenderingContext* gl) {
    std::vector<uint8_t> px(size_t(kSize) * kSize * 4, 0);
    gl->readPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data(), px.size(), kElementUint8);
    return px;
  }
  static std::vector<uint8_t> at(const std::vector<uint8_t>& px, int x, int y) {
    const size_t k = (size_t(y) * kSize + size_t(x)) * 4;
    return {px[k], px[k + 1], px[k + 2], px[k + 3]};
  }
  static std::vector<uint8_t> read2D(CanvasRenderingContext2D* c) {
    std::vector<uint8_t> px(size_t(c->width()) * c->height() * 4);
    c->nativeGetImageData(0, 0, c->width(), c->height(), px.data(), px.size());
    return px;
  }

  // The options of the test's engines (declared first: they outlive them).
  RuntimeOptions batchOptions_;
  std::unique_ptr<ScriptEngine> engine;
  JSGlobalContextRef ctx = nullptr;
  std::vector<CanvasRenderingContext*> contexts;
};

// The writer's words and routes (a suite of its own keeps each run short).
class GLBatchWriter : public GLBatchScript {};

// ---------------------------------------------------------------------------
// The script classes

TEST_F(GLBatchScript, ClassesAndConstructors) {
  startEngine(true, false);
  EXPECT_EQ(glBatchMethodCount(), 24u);
  for (const char* cls : {"BatchObject", "WebGLTexture"}) {
    EXPECT_EQ(eval(std::string("try { new vorel_native.") + cls + "(); 'made' } catch (e) { String(e) }"),
              "TypeError: Failed to construct '" + std::string(cls) + "': Illegal constructor")
        << cls;
  }
  EXPECT_EQ(eval("var b = new vorel_native.GLBatch(1, 'x', {}); b instanceof vorel_native.GLBatch"), "true");
  // Three placeholders: object, id, object, id, object, id.
  EXPECT_EQ(eval("var made = b.nativeCreateBatchObj(3);"
                 "[made.length, made[0] instanceof vorel_native.BatchObject, typeof made[1],"
                 " made[4] instanceof vorel_native.BatchObject, made[3] - made[1], made[5] - made[3]].join()"),
            "6,true,number,true,1,1");
  EXPECT_EQ(eval("[b.nativeCreateBatchObj(0).length, b.nativeCreateBatchObj(-2).length].join()"), "0,0");
  // A placeholder is no object of any type: null and false.
  EXPECT_EQ(eval("JSON.stringify([b.getShaderSource(made[0]), b.getAttachedShaders(made[0]),"
                 " b.getUniform(made[0], 1), b.isTexture(made[0]), b.isBuffer(null), b.batchObjectOf(null)])"),
            "[null,null,null,false,false,null]");
  // A method on something that is no GLBatch does nothing.
  EXPECT_EQ(eval("typeof vorel_native.GLBatch.prototype.nativeCreateBatchObj.call({}, 3)"), "undefined");
  LogRecorder log;
  eval("b.bindBuffer(0, 34962, made[0])");
  EXPECT_TRUE(log.has(LOG_ERROR, "get context failed: context lost"));
}

TEST_F(GLBatchScript, FlushesTheWordsOfAScriptArray) {
  startEngine(true, false);
  WebGLRenderingContext* gl = webgl("gl");
  eval("var b = new vorel_native.GLBatch(); var id = b.getContextBatchId(gl);");
  EXPECT_EQ(eval("id > 0 && b.getContextBatchId({}) === -1"), "true");

  // select, clearColor(green), clear: as the writer lays them out.
  const char* words =
      "var f = new Float32Array(1), u = new Uint32Array(f.buffer);"
      "function fw(x) { f[0] = x; return u[0]; }"
      "var cmd = [4001, id, 13, fw(0), fw(1), fw(0), fw(1), 12, 16384];";
  eval(words);
  eval("b.nativeFlushCmd(new Uint32Array(cmd), cmd.length)");
  EXPECT_EQ(at(screen(gl), 5, 5), (std::vector<uint8_t>{0, 255, 0, 255}));

  // A count beyond the array reads only what the array holds.
  LogRecorder log;
  eval("cmd[4] = fw(0); cmd[5] = fw(1); b.nativeFlushCmd(new Uint32Array(cmd), 1000000)");
  EXPECT_TRUE(log.has(LOG_ERROR, "beyond the 9 words of the buffer")) << log.lines.size();
  EXPECT_EQ(at(screen(gl), 5, 5), (std::vector<uint8_t>{0, 0, 255, 255}));

  // A view at an odd byte offset is read as it stands.
  eval("var bytes = new Uint8Array(cmd.length * 4 + 1);"
       "bytes.set(new Uint8Array(new Uint32Array(cmd).buffer), 1);"
       "cmd[3] = fw(1); cmd[5] = fw(0);"
       "bytes.set(new Uint8Array(new Uint32Array(cmd).buffer), 1);"
       "b.nativeFlushCmd(bytes.subarray(1), cmd.length)");
  EXPECT_EQ(at(screen(gl), 5, 5), (std::vector<uint8_t>{255, 0, 0, 255}));

  // No usable buffer, or no words: nothing happens.
  eval("b.nativeFlushCmd(null, 9); b.nativeFlushCmd(new Uint32Array(cmd), 0); b.nativeFlushCmd(5, 5);"
       "b.nativeFlushCmd(new Uint32Array(cmd), -3)");
  EXPECT_EQ(at(screen(gl), 5, 5), (std::vector<uint8_t>{255, 0, 0, 255}));
}

// ---------------------------------------------------------------------------
// The writer

TEST_F(GLBatchScript, TheWriterInstallsOnlyWithTheFlag) {
  startEngine(false, true);
  EXPECT_EQ(eval("typeof vorel_native.WebGLRenderingContext.prototype.setCanvasWidth"), "undefined");
  WebGLRenderingContext* gl = webgl("gl");
  eval("gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT)");
  EXPECT_EQ(at(screen(gl), 1, 1), (std::vector<uint8_t>{0, 255, 0, 255})) << "direct calls act at once";

  startEngine(true, true);
  EXPECT_EQ(eval("[typeof vorel_native.WebGLRenderingContext.prototype.setCanvasWidth,"
                 " typeof vorel_native.CanvasRenderingContext2D.prototype.copyTexSubImage2DToCurrentTexture].join()"),
            "function,function");
  WebGLRenderingContext* second = webgl("gl2");
  eval("gl2.clearColor(1, 0, 0, 1); gl2.clear(gl2.COLOR_BUFFER_BIT)");
  EXPECT_NE(at(screen(second), 1, 1), (std::vector<uint8_t>{255, 0, 0, 255})) << "recorded, not yet performed";
  frame();
  EXPECT_EQ(at(screen(second), 1, 1), (std::vector<uint8_t>{255, 0, 0, 255})) << "the frame's end flushes";
}

TEST_F(GLBatchScript, WebGLSceneMatchesDirectCalls) {
  ObjectRef<Image> image = quadImage(context->images.get());
  std::vector<uint8_t> pixels[2];
  for (int batched = 0; batched < 2; ++batched) {
    startEngine(batched == 1, true);
    WebGLRenderingContext* gl = webgl("gl");
    exposeImage("nativeImg", image.get());
    eval(kWebGLScene);
    EXPECT_EQ(eval("try { scene(gl, {nativeImage: nativeImg}); 'drawn' } catch (e) { String(e) }"), "drawn");
    if (batched) {
      EXPECT_NE(at(screen(gl), 3, 3), (std::vector<uint8_t>{0, 255, 0, 255})) << "the last clear still waits";
    }
    frame();
    pixels[batched] = screen(gl);
    stopEngine();
  }
  EXPECT_EQ(pixels[1], pixels[0]);
  // The scene is drawn, not two equal blanks.
  EXPECT_EQ(at(pixels[1], 3, 3), (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(at(pixels[1], 4, 20), (std::vector<uint8_t>{255, 128, 0, 255}));
  EXPECT_EQ(at(pixels[1], kSize / 2 + 2, 2), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(at(pixels[1], kSize - 2, kSize - 2), (std::vector<uint8_t>{255, 255, 255, 255}));
}

// Objects deleted while bound, through the batch and through direct calls
// alike, answer as in the browser: a program in use stays the current
// program until another replaces it; a deleted texture (on any unit),
// buffer, framebuffer or renderbuffer is bound nowhere.
TEST_F(GLBatchScript, BindingsOfDeletedObjectsAnswerAsDirectCalls) {
  const char* kDeleteBound = R"(
    (function () {
      function shader(type, source) {
        var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s;
      }
      var out = [];
      var p = gl.createProgram();
      gl.attachShader(p, shader(gl.VERTEX_SHADER, 'void main() { gl_Position = vec4(0.0); }'));
      gl.attachShader(p, shader(gl.FRAGMENT_SHADER, 'void main() { gl_FragColor = vec4(1.0); }'));
      gl.linkProgram(p); gl.useProgram(p); gl.deleteProgram(p);
      out.push('program ' + (gl.getParameter(gl.CURRENT_PROGRAM) === p));
      gl.useProgram(null);
      out.push('none ' + gl.getParameter(gl.CURRENT_PROGRAM));
      var t = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, t); gl.deleteTexture(t);
      out.push('texture ' + gl.getParameter(gl.TEXTURE_BINDING_2D));
      var other = gl.createTexture(); gl.activeTexture(gl.TEXTURE1); gl.bindTexture(gl.TEXTURE_2D, other);
      gl.activeTexture(gl.TEXTURE0); gl.deleteTexture(other); gl.activeTexture(gl.TEXTURE1);
      out.push('other unit ' + gl.getParameter(gl.TEXTURE_BINDING_2D));
      gl.activeTexture(gl.TEXTURE0);
      var cube = gl.createTexture(); gl.bindTexture(gl.TEXTURE_CUBE_MAP, cube); gl.deleteTexture(cube);
      out.push('cube ' + gl.getParameter(gl.TEXTURE_BINDING_CUBE_MAP));
      var b = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, b); gl.deleteBuffer(b);
      out.push('buffer ' + gl.getParameter(gl.ARRAY_BUFFER_BINDING));
      var e = gl.createBuffer(); gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, e); gl.deleteBuffer(e);
      out.push('indices ' + gl.getParameter(gl.ELEMENT_ARRAY_BUFFER_BINDING));
      var f = gl.createFramebuffer(); gl.bindFramebuffer(gl.FRAMEBUFFER, f); gl.deleteFramebuffer(f);
      out.push('framebuffer ' + gl.getParameter(gl.FRAMEBUFFER_BINDING));
      var r = gl.createRenderbuffer(); gl.bindRenderbuffer(gl.RENDERBUFFER, r); gl.deleteRenderbuffer(r);
      out.push('renderbuffer ' + gl.getParameter(gl.RENDERBUFFER_BINDING));
      return out.join(', ');
    })())";
  for (int batched = 0; batched < 2; ++batched) {
    startEngine(batched == 1, true);
    webgl("gl");
    EXPECT_EQ(eval(kDeleteBound),
              "program true, none null, texture null, other unit null, cube null, buffer null, indices null,"
              " framebuffer null, renderbuffer null")
        << (batched ? "batched" : "direct");
    stopEngine();
  }
}

// A program deleted while in use lives on until another replaces it, as in
// the browser: it answers its queries and its uniforms are set, but it
// cannot be made current again; once replaced it is gone, and through the
// batch as through direct calls a query of it is an error.
TEST_F(GLBatchScript, AProgramDeletedInUseAnswersUntilReplaced) {
  const char* kDeleteInUse = R"(
    (function () {
      function shader(type, source) {
        var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s;
      }
      var out = [];
      var p = gl.createProgram();
      gl.attachShader(p, shader(gl.VERTEX_SHADER, 'attribute vec4 a; void main() { gl_Position = a; }'));
      gl.attachShader(p, shader(gl.FRAGMENT_SHADER,
                                'precision mediump float; uniform vec4 u; void main() { gl_FragColor = u; }'));
      gl.bindAttribLocation(p, 0, 'a');
      gl.linkProgram(p); gl.useProgram(p);
      var u = gl.getUniformLocation(p, 'u');
      gl.deleteProgram(p);
      out.push('in use ' + gl.isProgram(p) + ' ' + gl.getProgramParameter(p, gl.DELETE_STATUS) + ' ' +
               gl.getProgramParameter(p, gl.LINK_STATUS));
      out.push('location ' + (gl.getUniformLocation(p, 'u') !== null) + ' ' + gl.getAttribLocation(p, 'a'));
      gl.uniform4f(u, 0, 1, 0, 1);
      out.push('uniform ' + gl.getUniform(p, u));
      out.push('errors ' + gl.getError());
      gl.useProgram(p);
      out.push('use again ' + gl.getError());
      gl.useProgram(null);
      out.push('replaced ' + gl.isProgram(p) + ' ' + gl.getUniformLocation(p, 'u') + ' ' + gl.getError());
      return out.join(', ');
    })())";
  for (int batched = 0; batched < 2; ++batched) {
    startEngine(batched == 1, true);
    webgl("gl");
    // What Chromium answers to the same calls (INVALID_OPERATION 1282,
    // INVALID_VALUE 1281).
    EXPECT_EQ(eval(kDeleteInUse),
              "in use true true true, location true 0, uniform 0,1,0,1, errors 0, use again 1282,"
              " replaced false null 1281")
        << (batched ? "batched" : "direct");
    stopEngine();
  }
}

TEST_F(GLBatchScript, Canvas2DSceneMatchesDirectCalls) {
  ObjectRef<Image> image = quadImage(context->images.get());
  std::vector<uint8_t> pixels[2];
  for (int batched = 0; batched < 2; ++batched) {
    startEngine(batched == 1, true);
    CanvasRenderingContext2D* c = canvas2d("c2d", 48, 40);
    exposeImage("nativeImg", image.get());
    eval(k2DScene);
    EXPECT_EQ(eval("try { scene2d(c2d, nativeImg); 'drawn' } catch (e) { String(e) }"), "drawn");
    frame();
    pixels[batched] = read2D(c);
    stopEngine();
  }
  ASSERT_EQ(pixels[1].size(), size_t(48 * 40 * 4));
  EXPECT_EQ(pixels[1], pixels[0]);
  auto pixel = [&](int x, int y) {
    const size_t k = (size_t(y) * 48 + size_t(x)) * 4;
    return std::vector<uint8_t>(pixels[1].begin() + long(k), pixels[1].begin() + long(k) + 4);
  };
  EXPECT_EQ(pixel(46, 38), (std::vector<uint8_t>{0x33, 0x66, 0x99, 255}));
  EXPECT_EQ(pixel(36, 4), (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(pixel(25, 33), (std::vector<uint8_t>{0, 0, 0, 0})) << "cleared";
  EXPECT_EQ(pixel(25, 20), (std::vector<uint8_t>{255, 255, 255, 255}));
  // The half-pixel line shows, faintly; the 2.9-pixel one (33.55 to 36.45)
  // covers two rows and most of the rows either side.
  std::vector<uint8_t> thin = pixel(10, 36);
  EXPECT_GT(thin[2], 0x99 + 10);
  EXPECT_LT(thin[2], 0xF0);
  for (int y : {34, 35}) EXPECT_EQ(pixel(38, y)[2], 0xFF) << y;
  for (int y : {33, 36}) EXPECT_GT(pixel(38, y)[2], 0x99 + 20) << y;
}

TEST_F(GLBatchWriter, BindingsAnswerWithTheScriptsOwnObjects) {
  startEngine(true, true);
  webgl("gl");
  eval("var t0 = gl.createTexture(), t1 = gl.createTexture(), cube = gl.createTexture(), b = gl.createBuffer(),"
       " e = gl.createBuffer(), f = gl.createFramebuffer(), r = gl.createRenderbuffer(), p = gl.createProgram();"
       "gl.bindTexture(gl.TEXTURE_2D, t0); gl.activeTexture(gl.TEXTURE1); gl.bindTexture(gl.TEXTURE_2D, t1);"
       "gl.bindTexture(gl.TEXTURE_CUBE_MAP, cube); gl.bindBuffer(gl.ARRAY_BUFFER, b);"
       "gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, e); gl.bindFramebuffer(gl.FRAMEBUFFER, f);"
       "gl.bindRenderbuffer(gl.RENDERBUFFER, r); gl.useProgram(p);");
  EXPECT_EQ(eval("[gl.getParameter(gl.TEXTURE_BINDING_2D) === t1, gl.getParameter(gl.TEXTURE_BINDING_CUBE_MAP) === cube,"
                 " gl.getParameter(gl.ARRAY_BUFFER_BINDING) === b, gl.getParameter(gl.ELEMENT_ARRAY_BUFFER_BINDING) === e,"
                 " gl.getParameter(gl.FRAMEBUFFER_BINDING) === f, gl.getParameter(gl.RENDERBUFFER_BINDING) === r,"
                 " gl.getParameter(gl.CURRENT_PROGRAM) === p].join()"),
            "true,true,true,true,true,true,true");
  // What an engine does: save the binding, bind another, bind the saved one again.
  eval("gl.bindFramebuffer(gl.FRAMEBUFFER, null); gl.useProgram(null);"
       "var saved = gl.getParameter(gl.TEXTURE_BINDING_2D); gl.bindTexture(gl.TEXTURE_2D, null);"
       "gl.bindTexture(gl.TEXTURE_2D, saved); vorel_native.onTick(16);");
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_NE(bound, 0) << "the saved texture is bound again on unit 1";
  EXPECT_EQ(eval("gl.activeTexture(gl.TEXTURE0); gl.getParameter(gl.TEXTURE_BINDING_2D) === t0"), "true");
  // Deleted objects are bound nowhere; nothing bound answers null.
  EXPECT_EQ(eval("gl.deleteTexture(t0); gl.deleteBuffer(b); JSON.stringify([gl.getParameter(gl.TEXTURE_BINDING_2D),"
                 " gl.getParameter(gl.ARRAY_BUFFER_BINDING), gl.getParameter(gl.FRAMEBUFFER_BINDING),"
                 " gl.getParameter(gl.CURRENT_PROGRAM)])"),
            "[null,null,null,null]");
  // Other names still ask the context, after what waits.
  EXPECT_EQ(eval("gl.viewport(1, 2, 3, 4); Array.prototype.join.call(gl.getParameter(gl.VIEWPORT))"), "1,2,3,4");
}

TEST_F(GLBatchWriter, WordsOfRecordedCallsAndTheFrameFlush) {
  startEngine(true, true);
  webgl("gl");
  eval("var nid = gl.nid === undefined ? -1 : gl.nid; sent.length = 0");
  // A frame without drawing still flushes, with no words.
  frame();
  EXPECT_EQ(eval("JSON.stringify(sent)"), "[[]]");
  eval("var loc7 = locationAt(gl, 7);"
       "sent.length = 0; gl.clearColor(1, 0.5, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); gl.colorMask(true, false, 1, 0);"
       "gl.scissor(1, 2); gl.depthMask(true); gl.uniform2i(loc7, -1, 2.9); gl.uniform2i({id: 7}, 5, 5);");
  frame();
  EXPECT_EQ(eval("nid = gl.nid; JSON.stringify(sent[0]) === JSON.stringify([4001, nid, 13, fw(1), fw(0.5), fw(0),"
                 " fw(1), 12, 16384, 16, 1, 0, 1, 0, 50, 1, 2, 0, 0, 28, 1, 65, 7, 4294967295, 2])"),
            "true")
      << eval("JSON.stringify(sent)");
  // Strings: UTF-8 with a NUL, padded to a word.
  eval("sent.length = 0; var p = gl.createProgram(); gl.bindAttribLocation(p, 3, 'a\u00e9z'); vorel_native.onTick(16)");
  EXPECT_EQ(eval("var w = sent[0]; var n = w.length;"
                 "[w[n - 5], w[n - 4] === p.batchId, w[n - 3], w[n - 2], w[n - 1] & 0xff].join()"),
            std::to_string(98) + ",true,3," + std::to_string(0x7AA9C361u) + ",0");
  // (only the NUL byte of the last word is defined; the rest is padding)
}

TEST_F(GLBatchWriter, ContextsTakeTurnsWithSelects) {
  startEngine(true, true);
  webgl("a");
  webgl("b", true);
  eval("sent.length = 0; a.cullFace(1028); b.cullFace(1028); a.cullFace(1029); b.getError(); b.cullFace(1029);");
  frame();
  EXPECT_EQ(eval("JSON.stringify(sent) === JSON.stringify([[4001, a.nid, 20, 1028, 4001, b.nid, 20, 1028, 4001, a.nid,"
                 " 20, 1029, 4001, b.nid], [4001, b.nid, 20, 1029]])"),
            "true")
      << eval("JSON.stringify(sent)");
  EXPECT_EQ(eval("a.nid !== b.nid"), "true");
}

TEST_F(GLBatchWriter, AFullBufferFlushesBeforeTheCommandThatDoesNotFit) {
  startEngine(true, true);
  webgl("a");
  WebGLRenderingContext* b = webgl("b", true);
  // 80,000 words: a select, a 3-word command and 2-word commands up to 5
  // words left; the 6-word vertexAttrib4f goes whole into the next buffer.
  eval("sent.length = 0; a.blendFunc(1, 0); for (var k = 0; k < 39995; ++k) a.cullFace(1029);"
       "a.vertexAttrib4f(1, 1, 2, 3, 4);");
  EXPECT_EQ(eval("[sent.length, sent[0].length, sent[0][79994]].join()"), "1,79995,1029");
  frame();
  EXPECT_EQ(eval("JSON.stringify(sent[1]) === JSON.stringify([86, 1, fw(1), fw(2), fw(3), fw(4)])"), "true");
  std::vector<float> attrib(4, 0);
  eval("a.getError()");
  glGetVertexAttribfv(1, GL_CURRENT_VERTEX_ATTRIB, attrib.data());
  EXPECT_EQ(attrib, (std::vector<float>{1, 2, 3, 4})) << "performed on the context selected last";

  // A select in the last two words, then a command that no longer fits:
  // the command opens the next buffer without a select and still reaches b.
  eval("b.clearColor(0, 1, 0, 1); b.getError(); sent.length = 0;"
       "for (var k = 0; k < 39998; ++k) a.cullFace(1029);"
       "b.clear(b.COLOR_BUFFER_BIT);");
  EXPECT_EQ(eval("[sent.length, sent[0].length].join()"), "1,80000");
  EXPECT_EQ(eval("sent[0][79998] === 4001 && sent[0][79999] === b.nid"), "true")
      << "the first buffer ends with the select";
  frame();
  EXPECT_EQ(eval("JSON.stringify(sent[1])"), "[12,16384]");
  EXPECT_EQ(at(screen(b), 4, 4), (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST_F(GLBatchWriter, BatchObjectsComeFiftyAtATime) {
  startEngine(true, true);
  webgl("gl");
  eval("asked.length = 0; var made = []; for (var k = 0; k < 50; ++k) made.push(gl.createTexture());");
  EXPECT_EQ(eval("asked.join()"), "50");
  eval("made.push(gl.createTexture())");
  EXPECT_EQ(eval("asked.join()"), "50,50");
  EXPECT_EQ(eval("var ids = {}; made.every(function (t) { var fresh = !ids[t.batchId]; ids[t.batchId] = 1;"
                 " return fresh && t.batchObject instanceof vorel_native.BatchObject; })"),
            "true");
  eval("gl.bindTexture(gl.TEXTURE_2D, made[50])");
  frame();
  EXPECT_EQ(eval("gl.isTexture(made[50])"), "true");
  EXPECT_EQ(eval("gl.isTexture(null)"), "false");
  eval("gl.deleteTexture(made[50])");
  EXPECT_EQ(eval("gl.isTexture(made[50])"), "false") << "a question flushes what waits";
  // Null locations and objects do nothing, as without the batch (a uniform
  // the compiler dropped has a null location), and record nothing.
  for (const char* call : {"gl.uniform1f(null, 1)", "gl.uniform2i(undefined, 1, 2)", "gl.deleteTexture(null)",
                           "gl.deleteBuffer(undefined)", "gl.deleteProgram(null)", "gl.uniform4fv(null, [1, 2, 3, 4])",
                           "gl.uniformMatrix4fv(null, false, new Float32Array(16))"}) {
    EXPECT_EQ(eval(std::string("sent.length = 0; try { ") + call +
                   "; vorel_native.onTick(16); JSON.stringify(sent) } catch (e) { String(e) }"),
              "[[]]")
        << call;
  }
}

TEST_F(GLBatchWriter, QuestionsGoThroughTheBatch) {
  startEngine(true, true);
  webgl("gl");
  eval(R"(
    var vs = gl.createShader(gl.VERTEX_SHADER);
    gl.shaderSource(vs, 'attribute vec4 a_pos; uniform vec4 u_off; void main() { gl_Position = a_pos + u_off; }');
    gl.compileShader(vs);
    var fs = gl.createShader(gl.FRAGMENT_SHADER);
    gl.shaderSource(fs, 'precision mediump float; void main() { gl_FragColor = vec4(1.0); }');
    gl.compileShader(fs);
    var p = gl.createProgram();
    gl.attachShader(p, vs);
    gl.attachShader(p, fs);
    gl.linkProgram(p);
  )");
  EXPECT_EQ(eval("[gl.getShaderParameter(vs, gl.COMPILE_STATUS), gl.getProgramParameter(p, gl.LINK_STATUS),"
                 " gl.getAttribLocation(p, 'a_pos') >= 0, gl.getAttribLocation(p, 'none')].join()"),
            "true,true,true,-1");
  EXPECT_EQ(eval("var info = gl.getActiveUniform(p, 0); Object.keys(info).join() + ':' + info.name"),
            "name,size,type:u_off");
  EXPECT_EQ(eval("var loc = gl.getUniformLocation(p, 'u_off'); loc.kept = 3;"
                 "[loc instanceof vorel_native.WebGLUniformLocation, Object.keys(loc).join(), loc.kept].join()"),
            "true,kept,3");
  EXPECT_EQ(eval("[gl.getUniformLocation(p, 'nothing'), gl.getUniformLocation(null, 'u_off')].join('|')"), "|");
  // The program's shaders and their text are the script's own.
  EXPECT_EQ(eval("gl.getAttachedShaders(p).map(function (s) { return s === vs ? 'vs' : s === fs ? 'fs' : s; }).join()"),
            "vs,fs");
  EXPECT_EQ(eval("gl.getShaderSource(fs)"), "precision mediump float; void main() { gl_FragColor = vec4(1.0); }");
  // A program holds its shaders (their batch objects) however the page
  // drops them.
  eval("var held = (function () { var q = gl.createProgram(); gl.attachShader(q, gl.createShader(gl.VERTEX_SHADER));"
       " gl.attachShader(q, gl.createShader(gl.FRAGMENT_SHADER)); return q; })();");
  for (int i = 0; i < 6; ++i) engine->wrappers().age();
  JSSynchronousGarbageCollectForDebugging(ctx);
  JSSynchronousGarbageCollectForDebugging(ctx);
  EXPECT_EQ(eval("gl.getAttachedShaders(held).map(function (s) { return gl.getShaderParameter(s, gl.SHADER_TYPE); })"
                 ".join()"),
            "35633,35632");
  // Missing objects answer without asking.
  EXPECT_EQ(eval("JSON.stringify([gl.getProgramParameter(null, 1), gl.getShaderInfoLog(undefined),"
                 " gl.isShader(null), gl.getShaderSource(null), gl.getAttachedShaders(null)])"),
            "[null,null,false,null,null]");
}

TEST_F(GLBatchWriter, BufferDataBindsOrFlushes) {
  startEngine(true, true);
  WebGLRenderingContext* gl = webgl("gl");
  eval("var buf = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, buf); sent.length = 0; bound.length = 0;"
       "gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([1, 2]), gl.STATIC_DRAW);");
  // A new buffer is a pending draw: the recorded commands go first.
  EXPECT_EQ(eval("[sent.length, bound.length].join()"), "1,0");
  frame();
  eval("var other = gl.createBuffer(); vorel_native.onTick(16); sent.length = 0;"
       "gl.bindBuffer(gl.ARRAY_BUFFER, other);"
       "gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([1, 2, 3]), gl.STATIC_DRAW);");
  EXPECT_EQ(eval("[sent.length, bound.length, bound[0][0] === gl.nid, bound[0][1],"
                 " bound[0][2] === other.batchObject].join()"),
            "0,1,true,34962,true");
  // The data went into the buffer bound last, not the one bound natively before.
  EXPECT_EQ(eval("gl.getBufferParameter(gl.ARRAY_BUFFER, gl.BUFFER_SIZE)"), "12");
  EXPECT_EQ(eval("gl.bindBuffer(gl.ARRAY_BUFFER, buf); gl.getBufferParameter(gl.ARRAY_BUFFER, gl.BUFFER_SIZE)"), "8");
  EXPECT_NE(gl->getArrayBuffer(), nullptr);
  // After a draw the buffer data waits for the draw to be performed.
  eval("gl.drawArrays(gl.POINTS, 0, 0); sent.length = 0; bound.length = 0;"
       "gl.bufferSubData(gl.ARRAY_BUFFER, 0, new Float32Array([5]));");
  EXPECT_EQ(eval("[sent.length, bound.length].join()"), "1,0");
}

TEST_F(GLBatchWriter, CallsThatAnswerAtOnceSeeWhatWasRecorded) {
  startEngine(true, true);
  webgl("gl");
  canvas2d("c2d", 16, 16);
  // Pixels read back include the drawing still waiting in the buffer.
  EXPECT_EQ(eval("gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); var px = new Uint8Array(4);"
                 "gl.readPixels(1, 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px); px.join()"),
            "0,255,0,255");
  EXPECT_EQ(eval("c2d.nativeSetFillStyle(0xff0000ff); c2d.fillRect(0, 0, 4, 4); var q = new Uint8Array(4);"
                 "c2d.nativeGetImageData(1, 1, 1, 1, q); q.join()"),
            "255,0,0,255");
  // Each of these flushes first, the recorded cullFace with it.
  const char* webglCalls[] = {
      "gl.getError()", "gl.getParameter(gl.VIEWPORT)", "gl.isEnabled(gl.BLEND)", "gl.finish()", "gl.flush()",
      "gl.getExtension('OES_texture_float')", "gl.getSupportedExtensions()",
      "gl.checkFramebufferStatus(gl.FRAMEBUFFER)", "gl.getContextAttributes()", "gl.isContextLost()",
      "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4))",
      "gl.getShaderPrecisionFormat(gl.FRAGMENT_SHADER, gl.HIGH_FLOAT)", "gl.getVertexAttribOffset(0, 34373)",
      "gl.getAttachedShaders(null)", "gl.getProgramParameter(null, 1)", "gl.shaderSource(null, 'x')"};
  for (const char* call : webglCalls) {
    EXPECT_EQ(eval(std::string("sent.length = 0; gl.cullFace(gl.FRONT); ") + call +
                   "; sent.length === 1 && sent[0][2] === 20 && sent[0][3] === gl.FRONT"),
              "true")
        << call;
  }
  // And these ask nothing of native code when their object is missing.
  for (const char* call : {"gl.isTexture(null)", "gl.getShaderInfoLog(null)", "gl.getUniformLocation(null, 'u')"}) {
    EXPECT_EQ(eval(std::string("sent.length = 0; gl.cullFace(gl.FRONT); ") + call + "; sent.length"), "0") << call;
  }
  const char* canvasCalls[] = {"c2d.nativeGetTextWidth('abc')", "c2d.nativeMeasureText('abc', new Float32Array(10))",
                               "c2d.nativeSetComposite(2)",
                               "c2d.nativeGetImageData(0, 0, 1, 1, new Uint8Array(4))"};
  for (const char* call : canvasCalls) {
    EXPECT_EQ(eval(std::string("sent.length = 0; c2d.save(); ") + call +
                   "; sent.length === 1 && sent[0][sent[0].length - 1] === 3006"),
              "true")
        << call;
  }
  // putImageData flushes without a select of its own: what follows selects again.
  EXPECT_EQ(eval("sent.length = 0; c2d.save();"
                 "c2d.putImageData(c2d.createImageData(1, 1), 0, 0); c2d.restore();"
                 "vorel_native.onTick(16);"
                 "JSON.stringify(sent) === JSON.stringify([[4001, c2d.nid, 3006], [4001, c2d.nid, 3007]])"),
            "true")
      << eval("JSON.stringify(sent)");
}

TEST_F(GLBatchWriter, TwoDirectRoutesFlushFirst) {
  startEngine(true, true);
  webgl("gl");
  canvas2d("c2d", 16, 16);
  // A colour is recorded; gradient data goes direct after a flush.
  eval("sent.length = 0; c2d.nativeSetStrokeStyle(0x11223344); c2d.nativeSetStrokeStyle(0, [0, 0, 1, 1]);");
  EXPECT_EQ(eval("sent.length + ':' + JSON.stringify(sent[0].slice(2))"),
            "1:[3032," + std::to_string(0x11223344) + "]");
  // A canvas source flushes before its direct upload.
  eval("sent.length = 0; gl.activeTexture(gl.TEXTURE1);"
       "gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, {nativeTypeMarker: 1});");
  EXPECT_EQ(eval("sent.length + ':' + sent[0].slice(2).join()"), "1:1," + std::to_string(GL_TEXTURE1));
  // Other argument counts go direct too, after a flush, where the native
  // method throws TypeError.
  EXPECT_EQ(eval("sent.length = 0; gl.clearColor(0, 0, 0, 1);"
                 "try { gl.texImage2D(1, 2, 3); 'no throw' } catch (e) { e.name + ':' + sent.length }"),
            "TypeError:1");
}

// A recorded call given something that is no WebGL object where it takes
// one throws TypeError, as without the batch, and records nothing: the
// binding made before stays.
TEST_F(GLBatchWriter, AnObjectArgumentOfTheWrongKindThrows) {
  startEngine(true, true);
  webgl("gl");
  eval("var t = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, t);"
       "function attempt(call) { try { call(); return 'none'; } catch (e) { return e.name; } }");
  EXPECT_EQ(eval("['7', {}, 7, true].map(function (v) {"
                 "  return attempt(function () { gl.bindTexture(gl.TEXTURE_2D, v); }); }).join()"),
            "TypeError,TypeError,TypeError,TypeError");
  EXPECT_EQ(eval("[attempt(function () { gl.isBuffer(3); }), attempt(function () { gl.deleteTexture('t'); }),"
                 " attempt(function () { gl.getProgramParameter({}, 35714); }),"
                 " attempt(function () { gl.useProgram(null); })].join()"),
            "TypeError,TypeError,TypeError,none");
  EXPECT_EQ(eval("gl.getParameter(gl.TEXTURE_BINDING_2D) === t"), "true");
  EXPECT_EQ(eval("sent.length = 0; gl.flush(); gl.getError()"), "0");
}

// The objects the writer hands out are instances of their WebGL class, as
// the wrappers made without the batch are.
TEST_F(GLBatchWriter, ObjectsAreInstancesOfTheirClass) {
  startEngine(true, true);
  webgl("gl");
  EXPECT_EQ(eval("var n = vorel_native;"
                 "[gl.createTexture() instanceof n.WebGLTexture, gl.createBuffer() instanceof n.WebGLBuffer,"
                 " gl.createProgram() instanceof n.WebGLProgram, gl.createShader(35633) instanceof n.WebGLShader,"
                 " gl.createFramebuffer() instanceof n.WebGLFramebuffer,"
                 " gl.createRenderbuffer() instanceof n.WebGLRenderbuffer, gl.createTexture() instanceof n.WebGLBuffer,"
                 " gl.createBuffer() instanceof n.WebGLObject].join()"),
            "true,true,true,true,true,true,false,true");
}

// ---------------------------------------------------------------------------
// The batch's one table: the script writer and the native reader agree

// The table as the C++ side has it, one line per command:
// "<family> <id> <name> <words>".
std::vector<std::string> nativeTableLines() {
  std::vector<std::string> lines;
  for (const BatchCommandInfo& command : kBatchCommandTable) {
    const char* family = command.family == kBatchWebGL ? "webgl" : command.family == kBatchCanvas2D ? "canvas2d" : "control";
    lines.push_back(std::string(family) + " " + std::to_string(command.id) + " " + command.name + " " + command.args);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<uint32_t> wordsOf(const std::string& text) {
  std::vector<uint32_t> words;
  std::istringstream in(text);
  for (double word; in >> word;) words.push_back(uint32_t(word));
  return words;
}

class GLBatchProtocol : public GLBatchScript {};

TEST_F(GLBatchProtocol, TheScriptTableIsTheNativeTable) {
  startEngine(false, false);
  // The module the build made, as the bundle wraps it.
  const std::string module = test::readFile(test::generatedScriptsDir() + "/gl_batch_protocol.js");
  ASSERT_FALSE(module.empty());
  eval("var table = (function () { var module = {exports: {}}; var exports = module.exports;\n" + module +
       "\nreturn module.exports; })();");
  const std::string script = eval(
      "var lines = [];"
      "Object.keys(table).forEach(function (family) {"
      "  Object.keys(table[family]).forEach(function (name) {"
      "    var c = table[family][name];"
      "    lines.push(family + ' ' + c[0] + ' ' + name + ' ' + c[1]);"
      "  });"
      "});"
      "lines.sort().join('\\n')");
  const std::vector<std::string> native = nativeTableLines();
  EXPECT_GT(native.size(), 130u);
  EXPECT_EQ(linesOf(script), native);
}

// Every command of the table, called on its context through the writer in
// the engine, reaches native code as the words the table gives it, which the
// decoder's measure reads back as that one command; the decoder then
// performs them all without finding an unknown or overlong command.
TEST_F(GLBatchProtocol, TheWriterRecordsEachCommandAsTheDecoderReadsIt) {
  startEngine(true, true);
  webgl("gl");
  canvas2d("c2d", 16, 16);
  std::string table = "[";
  for (const BatchCommandInfo& command : kBatchCommandTable) {
    table += std::string("[") + std::to_string(command.family) + ",'" + command.name + "'," +
             std::to_string(command.id) + ",'" + command.args + "'],";
  }
  table += "]";
  LogRecorder log;
  // Arguments from the words: word k is 2 + k (floats 2.5 + k); a flag is
  // 1, text is 'abc' (one word with its NUL). Calls whose arguments differ
  // from their words: lists for the vector forms, text first in fillText
  // and strokeText, objects the writer makes for create*, the count of an
  // image draw the writer counts.
  const std::string out = eval(
      "var report = [];"
      "(" + table + ").forEach(function (t) {"
      "  var family = t[0], name = t[1], id = t[2], words = t[3];"
      "  if (name === 'select') return;"
      "  var target = family === 1 ? c2d : gl;"
      "  var args = [], expect = [];"
      "  for (var k = 0; k < words.length; ++k) {"
      "    var v = 2 + k;"
      "    switch (words.charAt(k)) {"
      "      case 'i': case 'l': case 'o': case 'm': args.push(v); expect.push(v); break;"
      "      case 'b': args.push(1); expect.push(1); break;"
      "      case 'f': args.push(v + 0.5); expect.push(fw(v + 0.5)); break;"
      "      case 's': args.push('abc'); expect.push(0x00636261); break;"
      "    }"
      "    if (words.charAt(k) === 'l') args[k] = locationAt(gl, v);"
      "    if (words.charAt(k) === 'o') args[k] = {batchId: v};"
      "    if (words.charAt(k) === 'm') args[k] = {nativeId: v};"
      "  }"
      "  if (words === 'cmf*') { args = [{nativeId: 7}, 1.5, 2.5]; expect = [3, 7, fw(1.5), fw(2.5)]; }"
      "  if (name === 'fillText' || name === 'strokeText') args.unshift(args.pop());"
      "  if (/v$/.test(name)) { var lead = /Matrix/.test(name) ? 2 : 1; args = args.slice(0, lead).concat([args.slice(lead)]); }"
      "  var made = /^create/.test(name);"
      "  if (made) args = args.slice(1);"
      "  sent.length = 0;"
      "  var line = id + '|';"
      "  try {"
      "    var result = target[name].apply(target, args);"
      "    if (made) expect[0] = result.batchId;"
      "    vorel_native.onTick(16);"
      "    line += (sent[0] || []).join(' ') + '|' + expect.join(' ');"
      "  } catch (e) { line += 'throws ' + e; }"
      "  report.push(line);"
      "});"
      "report.join('\\n')");
  size_t checked = 0;
  for (const std::string& line : linesOf(out)) {
    const size_t bar = line.find('|'), second = line.find('|', bar + 1);
    ASSERT_NE(second, std::string::npos) << line;
    const uint32_t id = uint32_t(std::stoul(line.substr(0, bar)));
    const std::vector<uint32_t> sentWords = wordsOf(line.substr(bar + 1, second - bar - 1));
    const std::vector<uint32_t> expected = wordsOf(line.substr(second + 1));
    // A select of the context, then the one command.
    ASSERT_GE(sentWords.size(), 3u) << line;
    EXPECT_EQ(sentWords[0], uint32_t(kCmdSelect)) << line;
    const std::vector<uint32_t> command(sentWords.begin() + 2, sentWords.end());
    BatchCommandSpan span;
    ASSERT_EQ(measureBatchCommand(command.data(), uint32_t(command.size()), 0, &span), kMeasureOk) << line;
    EXPECT_EQ(span.id, id) << line;
    EXPECT_EQ(span.length, command.size()) << line;
    EXPECT_EQ(std::vector<uint32_t>(command.begin() + 1, command.end()), expected) << line;
    ++checked;
  }
  EXPECT_EQ(checked, std::size(kBatchCommandTable) - 1) << out;
  for (const auto& [level, text] : log.lines) {
    EXPECT_EQ(text.find("unknown command"), std::string::npos) << text;
    EXPECT_EQ(text.find("runs past"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace vorel
