// The WebGL script classes driven from scripts in the real engine against a
// headless GL: argument conversion, results, wrappers of native objects, the
// rejected constructors and a whole scene drawn from script.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/bindings/image_binding.h"
#include "runtime/bindings/webgl_classes.h"
#include "runtime/bindings/webgl_context_binding.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/util/text_codec.h"
#include "runtime/render/image/image.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/runtime/render/image/image_test_support.h"
#include "tests/runtime/render/webgl/webgl_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace vorel {
namespace {

using test::ImageLogCapture;

// The GL runtime of the WebGL tests plus a script engine; the script sees
// the context as `gl` and the GL enums it needs as globals.
class WebGLBinding : public test::WebGLTest {
 protected:
  void SetUp() override {
    WebGLTest::SetUp();
    ASSERT_NE(webglContextClass(), nullptr);
    // The engine runs for the test's context: an image a script loads is
    // decoded on that context's workers.
    engine = std::make_unique<ScriptEngine>(context);
    engine->init();
    ctx = engine->globalContext();
    native = makeContext();
    JSValueRef wrapper = coreObjectToJSValue(ctx, native);
    ASSERT_NE(wrapper, nullptr);
    ContextValue(ctx, JSContextGetGlobalObject(ctx)).setProperty("gl", wrapper);
    eval("var GL = { TRIANGLES: 4, ARRAY_BUFFER: 34962, ELEMENT_ARRAY_BUFFER: 34963, STATIC_DRAW: 35044,"
         " FLOAT: 5126, UNSIGNED_BYTE: 5121, UNSIGNED_SHORT: 5123, RGBA: 6408, RGB: 6407,"
         " TEXTURE_2D: 3553, VERTEX_SHADER: 35633, FRAGMENT_SHADER: 35632, COLOR_BUFFER_BIT: 16384,"
         " LINK_STATUS: 35714, COMPILE_STATUS: 35713, VIEWPORT: 2978, CURRENT_PROGRAM: 35725,"
         " UNPACK_ALIGNMENT: 3317, TEXTURE_MIN_FILTER: 10241, TEXTURE_MAG_FILTER: 10240, NEAREST: 9728,"
         " LOW_FLOAT: 36336, HIGH_FLOAT: 36338 };");
  }
  void TearDown() override {
    native->release();
    engine->destroy();
    engine.reset();
    WebGLTest::TearDown();
  }
  std::string eval(const std::string& source) {
    ScriptValue v = engine->evaluateScript(source, "webgl_test.js");
    if (v.kind() != kScriptRaw) return "<none>";
    return jsValueToString(ctx, v.rawValue());
  }

  std::unique_ptr<ScriptEngine> engine;
  JSGlobalContextRef ctx = nullptr;
  WebGLRenderingContext* native = nullptr;
};

const char* kProgramScript =
    "function makeProgram(vs, fs) {"
    "  var p = gl.createProgram();"
    "  [[GL.VERTEX_SHADER, vs], [GL.FRAGMENT_SHADER, fs]].forEach(function(s) {"
    "    var sh = gl.createShader(s[0]); gl.shaderSource(sh, s[1]); gl.compileShader(sh);"
    "    if (!gl.getShaderParameter(sh, GL.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(sh));"
    "    gl.attachShader(p, sh); });"
    "  gl.linkProgram(p);"
    "  if (!gl.getProgramParameter(p, GL.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(p));"
    "  return p; }";

TEST_F(WebGLBinding, ClassTableAndRejectedConstructors) {
  EXPECT_EQ(webglContextMethodCount(), 142u);
  for (const char* name : {"drawToDrawingBuffer", "texImage2D_canvas", "texSubImage2D_canvas",
                           "toTempFilePathSync", "uniformMatrix4fv", "getShaderPrecisionFormat"}) {
    EXPECT_EQ(eval(std::string("typeof gl.") + name), "function") << name;
  }
  for (const char* cls : {"WebGLRenderingContext", "WebGLBuffer", "WebGLTexture", "WebGLObject",
                          "WebGLExtension", "OES_texture_float", "WebGLCompressedTexturePVRTC"}) {
    EXPECT_EQ(eval(std::string("try { new vorel_native.") + cls + "(); 'made' } catch (e) { String(e) }"),
              "TypeError: Failed to construct '" + std::string(cls) + "': Illegal constructor")
        << cls;
  }
  EXPECT_EQ(eval("gl instanceof vorel_native.WebGLRenderingContext"), "true");
  EXPECT_EQ(eval("gl.createBuffer() instanceof vorel_native.WebGLObject"), "true");
}

TEST_F(WebGLBinding, MethodsWithoutANativeContextDoNothing) {
  main->hasFrameContent = false;
  EXPECT_EQ(eval("String(gl.clear.call({}, GL.COLOR_BUFFER_BIT))"), "undefined");
  EXPECT_EQ(eval("String(gl.createBuffer.call(vorel_native))"), "undefined");
  EXPECT_FALSE(main->hasFrameContent);
}

TEST_F(WebGLBinding, FixedAnswers) {
  EXPECT_EQ(eval("gl.isContextLost()"), "false");
  EXPECT_EQ(eval("JSON.stringify(gl.getShaderSource(gl.createShader(GL.VERTEX_SHADER)))"), "\"\"");
  // No attribute name, no framebuffer target: null.
  EXPECT_EQ(eval("JSON.stringify([gl.getVertexAttrib(0), gl.getFramebufferAttachmentParameter()])"), "[null,null]");
  // No program where one is required: TypeError, as in the browser.
  EXPECT_EQ(eval("[1, undefined].map(function (p) {"
                 "  try { gl.getAttachedShaders(p); return 'no throw'; } catch (e) { return e.name; } }).join()"),
            "TypeError,TypeError");
  EXPECT_EQ(eval("try { gl.getUniform(); 'no throw' } catch (e) { e.name }"), "TypeError");
  // Alpha and depth; under GL ES 2 the drawing is not multisampled, so it
  // does not answer antialias.
  EXPECT_EQ(eval("gl.getContextAttributes()"), "5");
}

TEST_F(WebGLBinding, ArgumentConversions) {
  struct Case { const char* value; int alignment; };
  // pixelStorei takes only 1, 2, 4 and 8: what a value converts to shows.
  const Case cases[] = {{"'2'", 2}, {"'x'", 2}, {"true", 1}, {"8.9", 8}, {"NaN", 8}, {"null", 8}, {"'4'", 4}};
  for (const auto& c : cases) {
    eval(std::string("gl.pixelStorei(GL.UNPACK_ALIGNMENT, ") + c.value + ")");
    EXPECT_EQ(GLContext::current()->getStateShadow()->unpackAlignment, c.alignment) << c.value;
  }
}

// A quad drawn wholly from script and read back with readPixels.
TEST_F(WebGLBinding, SceneFromScript) {
  eval(kProgramScript);
  std::string result = eval(
      "var p = makeProgram('attribute vec2 a; void main() { gl_Position = vec4(a, 0.0, 1.0); }',"
      "  'precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }');"
      "gl.viewport(0, 0, 32, 32);"
      "gl.clearColor(0, 0, 0, 1); gl.clear(GL.COLOR_BUFFER_BIT);"
      "var vb = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, vb);"
      "gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([-1,-1, 1,-1, 1,1, -1,1]), GL.STATIC_DRAW);"
      "var ib = gl.createBuffer(); gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, ib);"
      "gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, new Uint16Array([0,1,2, 0,2,3]), GL.STATIC_DRAW);"
      "gl.useProgram(p);"
      "var loc = gl.getAttribLocation(p, 'a'); gl.enableVertexAttribArray(loc);"
      "gl.vertexAttribPointer(loc, 2, GL.FLOAT, false, 0, 0);"
      "var color = gl.getUniformLocation(p, 'u_color');"
      "gl.uniform4fv(color, [1, 0.5, 0, 1]);"
      "gl.drawElements(GL.TRIANGLES, 6, GL.UNSIGNED_SHORT, 0);"
      "var px = new Uint8Array(4); gl.readPixels(16, 16, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, px);"
      "Array.prototype.join.call(px)");
  EXPECT_EQ(result, "255,128,0,255");
  EXPECT_EQ(eval("gl.getParameter(GL.CURRENT_PROGRAM) === p"), "true");
  EXPECT_EQ(eval("var v = gl.getParameter(GL.VIEWPORT); (v instanceof Int32Array) + ':' + Array.prototype.join.call(v)"),
            "true:0,0,32,32");
  // A null location has no effect.
  EXPECT_EQ(eval("gl.uniform4f(null, 0, 0, 1, 1); gl.drawElements(GL.TRIANGLES, 6, GL.UNSIGNED_SHORT, 0);"
                 "gl.readPixels(16, 16, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, px); Array.prototype.join.call(px)"),
            "255,128,0,255");
}

TEST_F(WebGLBinding, UniformLocationsAreObjectsAndListsMayBePlainArrays) {
  eval(kProgramScript);
  eval("var p = makeProgram('attribute vec2 a; void main() { gl_Position = vec4(a, 0.0, 1.0); }',"
       "  'precision mediump float; uniform vec2 u_a; uniform vec2 u_b;"
       "   void main() { gl_FragColor = vec4(u_a, u_b); }'); gl.useProgram(p);");
  EXPECT_EQ(eval("gl.getUniformLocation(p, 'u_nothing')"), "null");
  // An object of its own class that keeps what a page stores on it (engines
  // cache their uniform's value there).
  EXPECT_EQ(eval("var ua = gl.getUniformLocation(p, 'u_a'); ua.cached = 7;"
                 "[ua instanceof vorel_native.WebGLUniformLocation, ua instanceof vorel_native.WebGLObject, typeof ua, ua.cached,"
                 " Object.prototype.toString.call(ua)].join()"),
            "true,false,object,7,[object WebGLUniformLocation]");
  eval("gl.uniform2fv(gl.getUniformLocation(p, 'u_a'), [1, 2]);"
       "gl.uniform2fv(gl.getUniformLocation(p, 'u_b'), new Float32Array([3, 4]));");
  // Anything else than a location sets nothing (numbers included).
  eval("[0, 1, 2, {}, {id: 0}].forEach(function (x) { gl.uniform2f(x, 9, 9); });");
  WebGLProgram* program = native->getCurrentProgram();
  ASSERT_NE(program, nullptr);
  GLfloat a[2] = {0, 0}, b[2] = {0, 0};
  glGetUniformfv(program->name, glGetUniformLocation(program->name, "u_a"), a);
  glGetUniformfv(program->name, glGetUniformLocation(program->name, "u_b"), b);
  EXPECT_EQ(std::vector<float>(a, a + 2), (std::vector<float>{1, 2}));
  EXPECT_EQ(std::vector<float>(b, b + 2), (std::vector<float>{3, 4}));
}

TEST_F(WebGLBinding, DescriptionObjects) {
  EXPECT_EQ(eval("var a = gl.getShaderPrecisionFormat(GL.FRAGMENT_SHADER, GL.HIGH_FLOAT);"
                 "var b = gl.getShaderPrecisionFormat(GL.FRAGMENT_SHADER, GL.HIGH_FLOAT);"
                 "(a !== b) + ':' + Object.keys(a).join()"),
            "true:rangeMin,rangeMax,precision");
  eval(kProgramScript);
  EXPECT_EQ(eval("var p = makeProgram('attribute vec2 a; void main() { gl_Position = vec4(a, 0.0, 1.0); }',"
                 "  'precision mediump float; void main() { gl_FragColor = vec4(1.0); }');"
                 "var info = gl.getActiveAttrib(p, 0); Object.keys(info).join() + ':' + info.name + ':' + info.size"),
            "name,size,type:a:1");
  EXPECT_EQ(eval("gl.getActiveUniform(p, 5)"), "null");
}

TEST_F(WebGLBinding, ObjectsKeepTheirWrappers) {
  EXPECT_EQ(eval("var t = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, t);"
                 "gl.getParameter(32873) === t"),  // TEXTURE_BINDING_2D
            "true");
  EXPECT_EQ(eval("var s = gl.createShader(0x1234); (s instanceof vorel_native.WebGLShader) + ':' + gl.isShader(s)"),
            "true:false");
  // A wrong kind of object where a program is expected throws TypeError
  // and uses none.
  EXPECT_EQ(eval("try { gl.useProgram(t); 'no throw' } catch (e) { e.name }"), "TypeError");
  EXPECT_EQ(eval("gl.getParameter(GL.CURRENT_PROGRAM)"), "null");
}

// An argument of the wrong kind where a method takes a WebGL object, pixels
// or an image throws TypeError, as the browser's conversion does, before
// the method does anything; null and undefined are no object where the
// method takes none, and an error where it requires one.
TEST_F(WebGLBinding, ArgumentsOfTheWrongKindThrowTypeError) {
  eval("var t = gl.createTexture(), b = gl.createBuffer(), p = gl.createProgram();"
       "gl.bindTexture(GL.TEXTURE_2D, t); gl.bindBuffer(GL.ARRAY_BUFFER, b);"
       "function attempt(call) { try { call(); return 'none'; } catch (e) { return e.name; } }");
  struct Case {
    const char* call;
    const char* outcome;
  };
  const Case cases[] = {
      {"gl.bindBuffer(GL.ARRAY_BUFFER, t)", "TypeError"},
      {"gl.bindTexture(GL.TEXTURE_2D, 5)", "TypeError"},
      {"gl.bindTexture(GL.TEXTURE_2D, {})", "TypeError"},
      {"gl.deleteBuffer('b')", "TypeError"},
      {"gl.framebufferTexture2D(36160, 36064, GL.TEXTURE_2D, b, 0)", "TypeError"},
      {"gl.attachShader(p, null)", "TypeError"},
      {"gl.attachShader(p)", "TypeError"},
      {"gl.getProgramParameter(null, 35714)", "TypeError"},
      {"gl.getActiveUniform(t, 0)", "TypeError"},
      {"gl.getShaderParameter(p, 35713)", "TypeError"},
      {"gl.shaderSource(undefined, '')", "TypeError"},
      {"gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 1, 1, 0, GL.RGBA, GL.UNSIGNED_BYTE, new ArrayBuffer(4))", "TypeError"},
      {"gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 1, 1, 0, GL.RGBA, GL.UNSIGNED_BYTE, [1, 2, 3, 4])", "TypeError"},
      {"gl.texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, 7)", "TypeError"},
      {"gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, GL.RGBA, GL.UNSIGNED_BYTE, null)", "TypeError"},
      {"gl.texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, GL.RGBA, GL.UNSIGNED_BYTE, 'image')", "TypeError"},
      // Where none is taken, null and undefined are none.
      {"gl.bindFramebuffer(36160, null)", "none"},
      {"gl.isBuffer(undefined)", "none"},
      {"gl.useProgram(null)", "none"},
      {"gl.texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new DataView(new ArrayBuffer(4)))",
       "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(std::string("attempt(function () { ") + c.call + "; })"), c.outcome) << c.call;
  }
  // What threw bound nothing.
  EXPECT_EQ(eval("[gl.getParameter(32873) === t, gl.getParameter(34964) === b].join()"), "true,true");
  // The message names the method, the argument and the kind it takes.
  EXPECT_EQ(eval("try { gl.bindTexture(GL.TEXTURE_2D, b) } catch (e) { e.message }"),
            "Failed to execute 'bindTexture' on 'WebGLRenderingContext': parameter 2 is not of type 'WebGLTexture'.");
  EXPECT_EQ(eval("try { gl.bindTexture(GL.TEXTURE_2D, b) } catch (e) { e instanceof TypeError }"), "true");
}

TEST_F(WebGLBinding, TexImageArgumentCounts) {
  eval("var t = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, t);"
       "gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);");
  // Nine arguments: pixels.
  eval("gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 1, 1, 0, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array([9, 8, 7, 6]))");
  WebGLTexture* texture = context->imageCache->getCurrent();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(readTexture(texture->name, 1, 1), (std::vector<uint8_t>{9, 8, 7, 6}));
  // Fewer than six, seven or eight arguments: TypeError, and nothing happens.
  EXPECT_EQ(eval("[[GL.RGBA], [GL.RGBA, GL.UNSIGNED_BYTE, 1, 1, 0], [1, 1, 0, GL.RGBA],"
                 " [1, 1, 0, GL.RGBA, GL.UNSIGNED_BYTE]].map(function (rest) {"
                 "  try { gl.texImage2D.apply(gl, [GL.TEXTURE_2D, 0, GL.RGBA].concat(rest)); return 'no throw'; }"
                 "  catch (e) { return e.name; } }).join()"),
            "TypeError,TypeError,TypeError,TypeError");
  EXPECT_EQ(readTexture(texture->name, 1, 1), (std::vector<uint8_t>{9, 8, 7, 6}));
  // Six arguments: an image (one that has not loaded gives a clear texel).
  eval("gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, GL.RGBA, GL.UNSIGNED_BYTE, new vorel_native.Image())");
  EXPECT_EQ(readTexture(texture->name, 1, 1), (std::vector<uint8_t>{0, 0, 0, 0}));
  // Sub-images: nine arguments.
  eval("gl.texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array([1, 2, 3, 4]))");
  EXPECT_EQ(readTexture(texture->name, 1, 1), (std::vector<uint8_t>{1, 2, 3, 4}));
  // A too short array is refused.
  ImageLogCapture log;
  eval("gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(15))");
  EXPECT_TRUE(log.has(LOG_ERROR, "WebGL.texImage2D: Error(GL_INVALID_OPERATION): buffer size not big enough"));
}

TEST_F(WebGLBinding, ImageTextureFromScript) {
  context->asyncTasks = std::make_unique<AsyncTaskSystem>(context);
  context->asyncTasks->start();
  std::string bytes = test::readFile(test::fixture("images/rgba_4x3.png"));
  eval("var img = new vorel_native.Image(); var loaded = false; img.onload = function() { loaded = true; };"
       "img.loadByBase64('data:image/png;base64," + base64Encode(bytes.data(), bytes.size()) + "');");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (eval("loaded") != "true" && std::chrono::steady_clock::now() < deadline) {
    context->asyncTasks->drainMainThreadQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(eval("loaded"), "true");
  eval("var t = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, t);"
       "gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, GL.RGBA, GL.UNSIGNED_BYTE, img);");
  WebGLTexture* texture = context->imageCache->getCurrent();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(readTexture(texture->name, 4, 3), test::fixtureRGBA(4, 3));
  context->asyncTasks.reset();
}

TEST_F(WebGLBinding, ReadPixelsArrayChecksFromScript) {
  ImageLogCapture log;
  EXPECT_EQ(eval("var out = new Float32Array(4); gl.readPixels(0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, out);"
                 "Array.prototype.join.call(out)"),
            "0,0,0,0");
  EXPECT_TRUE(log.has(LOG_ERROR, "WebGL.readPixels: Error(GL_INVALID_OPERATION): need Uint8Array for type"));
  EXPECT_EQ(eval("var small = new Uint16Array(4); gl.readPixels(0, 0, 2, 2, GL.RGBA, 32819, small); small.length"), "4");
  EXPECT_FALSE(log.contains("buffer size not big enough"));
  // Not an array at all: no bytes, nothing written, no crash.
  eval("gl.readPixels(0, 0, 4, 4, GL.RGBA, GL.UNSIGNED_BYTE, {length: 64})");
  EXPECT_TRUE(log.contains("need Uint8Array for type"));
}

TEST_F(WebGLBinding, ExtensionsFromScript) {
  EXPECT_EQ(eval("Array.isArray(gl.getSupportedExtensions())"), "true");
  EXPECT_EQ(eval("gl.getExtension('NO_such_extension')"), "null");
  std::vector<std::string> supported = native->getSupportedExtensions();
  if (!supported.empty()) {
    EXPECT_EQ(eval("var e = gl.getExtension('" + supported[0] + "');"
                   "(e instanceof vorel_native.WebGLExtension) + ':' + e.getExtensionName()"),
              "true:" + supported[0]);
  }
}

// Buffers that scripts drop are freed once their wrappers age out and are
// collected; the context keeps working.
TEST_F(WebGLBinding, WrappersOfDroppedObjectsAreCollected) {
  size_t before = engine->wrappers().boundCount();
  eval("(function() { for (var i = 0; i < 50; ++i) gl.createBuffer(); })()");
  EXPECT_EQ(engine->wrappers().boundCount(), before + 50);
  for (int i = 0; i < 6; ++i) engine->wrappers().age();
  JSSynchronousGarbageCollectForDebugging(ctx);
  JSSynchronousGarbageCollectForDebugging(ctx);
  EXPECT_LE(engine->wrappers().boundCount(), before + 10);
  EXPECT_EQ(eval("var b = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, b); gl.isBuffer(b)"), "true");
}

// A page that makes, draws with and deletes buffers, shaders and programs
// every frame keeps no record of them once their wrappers are collected:
// after a warm-up, many more frames leave every count where it was.
TEST_F(WebGLBinding, ObjectsMadeAndDeletedEachFrameLeaveNoRecords) {
  eval(kProgramScript);
  eval("function frame(n) {"
       "  for (var i = 0; i < 5; ++i) {"
       "    var b = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, b);"
       "    gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), GL.STATIC_DRAW);"
       "    var p = makeProgram('attribute vec2 a; void main() { gl_Position = vec4(a, 0.0, 1.0); }',"
       "      'precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }');"
       "    gl.useProgram(p); gl.uniform4f(gl.getUniformLocation(p, 'c'), 0, n % 2, 0, 1);"
       "    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0); gl.enableVertexAttribArray(0);"
       "    gl.drawArrays(GL.TRIANGLES, 0, 3);"
       "    gl.getAttachedShaders(p).forEach(function (s) { gl.detachShader(p, s); gl.deleteShader(s); });"
       "    gl.deleteBuffer(b); gl.deleteProgram(p);"
       "  }"
       "  return gl.getError(); }");
  GLContext::WebGLTally& tally = *native->getGLContext()->rootWebGLTally();
  struct Counts {
    size_t bound, handles, scriptObjects, buffersByName;
    int64_t bufferBytes;
    bool operator==(const Counts&) const = default;
  };
  auto runFrames = [&](int frames) {
    for (int n = 0; n < frames; ++n) {
      EXPECT_EQ(eval("frame(" + std::to_string(n) + ")"), "0");
      engine->wrappers().age();
    }
    for (int i = 0; i < 6; ++i) engine->wrappers().age();
    JSSynchronousGarbageCollectForDebugging(ctx);
    JSSynchronousGarbageCollectForDebugging(ctx);
    return Counts{engine->wrappers().boundCount(), engine->wrappers().handleCount(),
                  engine->wrappers().scriptObjectCount(), tally.buffersByName.size(), tally.bufferBytes};
  };
  const Counts warm = runFrames(2);
  const Counts later = runFrames(12);
  EXPECT_TRUE(later == warm) << "bound " << warm.bound << " -> " << later.bound << ", handles " << warm.handles
                             << " -> " << later.handles << ", script objects " << warm.scriptObjects << " -> "
                             << later.scriptObjects << ", buffers by name " << warm.buffersByName << " -> "
                             << later.buffersByName << ", buffer bytes " << warm.bufferBytes << " -> "
                             << later.bufferBytes;
}

// A program holds the shaders attached to it: dropped by the script and
// collected, they are still its shaders, of their types.
TEST_F(WebGLBinding, AProgramHoldsItsAttachedShaders) {
  eval("var held = (function () { var q = gl.createProgram(); gl.attachShader(q, gl.createShader(GL.VERTEX_SHADER));"
       " gl.attachShader(q, gl.createShader(GL.FRAGMENT_SHADER)); return q; })();");
  for (int i = 0; i < 6; ++i) engine->wrappers().age();
  JSSynchronousGarbageCollectForDebugging(ctx);
  JSSynchronousGarbageCollectForDebugging(ctx);
  EXPECT_EQ(eval("gl.getAttachedShaders(held).map(function (s) { return gl.getShaderParameter(s, 35663); })"
                 ".join()"),
            "35633,35632");
}

// An attribute holds the buffer its array reads from, as in the browser: a
// page that drops the buffer once the pointer is set, and unbinds it,
// still draws from it after a collection, and is answered it.
TEST_F(WebGLBinding, AnAttributeHoldsItsBuffer) {
  eval(kProgramScript);
  eval("var p = makeProgram('attribute vec2 a; void main() { gl_Position = vec4(a, 0.0, 1.0); }',"
       "  'precision mediump float; void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }');"
       "gl.useProgram(p); gl.bindAttribLocation(p, 0, 'a'); gl.linkProgram(p); gl.viewport(0, 0, 32, 32);"
       "(function () {"
       "  var b = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, b);"
       "  gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), GL.STATIC_DRAW);"
       "  gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0); gl.enableVertexAttribArray(0);"
       "})();"
       "gl.bindBuffer(GL.ARRAY_BUFFER, null);");
  for (int i = 0; i < 6; ++i) engine->wrappers().age();
  JSSynchronousGarbageCollectForDebugging(ctx);
  JSSynchronousGarbageCollectForDebugging(ctx);
  EXPECT_EQ(eval("gl.clearColor(1, 0, 0, 1); gl.clear(GL.COLOR_BUFFER_BIT); gl.drawArrays(GL.TRIANGLES, 0, 3);"
                 "var px = new Uint8Array(4); gl.readPixels(16, 16, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, px);"
                 "Array.prototype.join.call(px) + ' ' + (gl.getVertexAttrib(0, 34975) instanceof vorel_native.WebGLBuffer) +"
                 " ' ' + gl.getError()"),
            "0,255,0,255 true 0");
}

}  // namespace
}  // namespace vorel
