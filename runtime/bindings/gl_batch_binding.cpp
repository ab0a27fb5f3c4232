/*
 * Gives scripts access to the GL command batch through two JavaScriptCore classes. A method call
 * is wrapped in a Call, which finds the batch bound to `this`; with any other receiver the answer
 * is undefined. Buffered commands go as 32-bit words to flushCommands, while questions that need
 * an answer go straight to the batch and their results become script values. Objects made for a
 * script start with a creating reference, which is dropped once the wrapper holds its own, so the
 * script's wrapper then keeps them alive.
 */
#include "runtime/bindings/gl_batch_binding.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/bindings/webgl_classes.h"
#include "runtime/core/core_object.h"
#include "runtime/core/script_installers.h"
#include "runtime/core/script_value.h"
#include "runtime/render/batch/gl_batch.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {

namespace {

// One method call: the native batch of `this` and the arguments.
struct Call {
  // The batch is null when `this` is not a GLBatch. BATCH_METHOD tests that before a method's own
  // code runs, which is why the bodies use c.batch without a check.
  Call(JSContextRef c, JSObjectRef self, size_t argc, const JSValueRef argv[])
      : ctx(c), batch(boundObjectAs<GLBatch>(c, self, glBatchClass())), args(c, argc, argv) {}

  // An argument that is not a BatchObject is not refused here: the batch's method receives
  // whatever boundObjectAs answers and has to cope with it.
  BatchObject* object(size_t n) const { return boundObjectAs<BatchObject>(ctx, args[n], batchObjectClass()); }
  JSValueRef undefined() const { return JSValueMakeUndefined(ctx); }
  JSValueRef number(double x) const { return makeJSNumber(x); }
  JSValueRef boolean(bool x) const { return JSValueMakeBoolean(ctx, x); }
  JSValueRef string(const std::string& text) const { return stdStringToJSValue(ctx, text); }

  // The context and the batch are borrowed for the length of one callback, so a Call must not be
  // kept after it returns.
  JSContextRef ctx;
  GLBatch* batch;
  ScriptArgs args;
};

// Opens a function body that END_METHOD has to close, so the two are used in pairs. The receiver
// is the third parameter; the function object and the exception slot stay unnamed, so a body
// cannot report an exception through that slot.
#define BATCH_METHOD(name)                                                                   \
  JSValueRef m_##name(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc,          \
                      const JSValueRef argv[], JSValueRef*) {                                \
    Call c(ctx, self, argc, argv);                                                           \
    if (!c.batch) return c.undefined();
// The return serves bodies that run to their end, such as bindBuffer and shaderSource; those that
// return a value never reach it.
#define END_METHOD \
  return c.undefined(); \
  }

BATCH_METHOD(nativeFlushCmd)
  const int32_t count = c.args.toInt(1);  // first: its valueOf may detach the buffer
  // The pointer and length are taken only now, after the script code that converting the count may
  // run, so they describe the buffer as it is when the words are read.
  TypedArrayArg buffer(ctx, c.args[0]);
  if (buffer.empty() || count < 1) return c.undefined();
  // Only whole words count: 27 bytes give 27 / 4 = 6. A count of 10 is then logged and cut to 6,
  // while a count of 4 stays 4.
  uint64_t available = buffer.byteLength / 4;
  // The count is at least 1 here. Without the test above, -1 would turn into 4294967295 and be cut
  // to the whole buffer instead of being ignored.
  uint32_t words = uint32_t(count);
  if (words > available) {
    // Only the words the array holds are ever read.
    logMessage(LOG_ERROR, "glbatch: word count %u is beyond the %llu words of the buffer", words,
               static_cast<unsigned long long>(available));
    words = uint32_t(available);
  }
  // A view of 1 to 3 bytes is not empty but holds no whole word, so the cut above can leave 0.
  if (words == 0) return c.undefined();
  if (reinterpret_cast<uintptr_t>(buffer.data) % alignof(uint32_t) != 0) {
    // A view at an odd byte offset: decode an aligned copy.
    std::vector<uint32_t> copy(words);
    // The copy is made as bytes, which needs no alignment, and after the cut, so it stays within
    // the view. The vector ends with this block: flushCommands must be done with the words when it
    // returns.
    std::memcpy(copy.data(), buffer.data, size_t(words) * 4);
    c.batch->flushCommands(copy.data(), words);
  } else {
    // The usual road reads the script's memory in place, without a copy.
    c.batch->flushCommands(static_cast<const uint32_t*>(buffer.data), words);
  }
END_METHOD

BATCH_METHOD(nativeCreateBatchObj)
  std::vector<BatchObject*> made = c.batch->createBatchObjects(c.args.toInt(0));
  // The ids are gathered in the order of the objects, so both lists match by position. They are
  // read before the hand-over, which releases the references that keep the objects alive until
  // then.
  std::vector<double> ids;
  ids.reserve(made.size());
  for (BatchObject* object : made) ids.push_back(object->id);
  // An array of BatchObject pointers cannot pass for an array of CoreObject pointers, so each
  // pointer is converted into a second list.
  std::vector<CoreObject*> objects(made.begin(), made.end());
  // Hands each object out (its wrapper is made now) and releases the
  // creating references once the wrappers hold theirs.
  return makeObjectNumberArray(ctx, objects.size(), objects.data(), ids.data());
END_METHOD

BATCH_METHOD(getContextBatchId)
  auto* context = dynamic_cast<CanvasRenderingContext*>(boundObjectOf(ctx, c.args[0], nullptr));
  // The dynamic cast is the type test: a bound object of another kind becomes null, and the batch
  // is asked with that null.
  return c.number(c.batch->getContextBatchId(context));
END_METHOD

BATCH_METHOD(bindBuffer)
  c.batch->bindBuffer(c.args.toUInt(0), c.args.toUInt(1), c.object(2));
END_METHOD

JSValueRef activeInfo(const Call& c, const WebGLActiveInfo& info) {
  // Builds a plain script object with name, size and type. There is no null answer: an index for
  // which the batch finds nothing still gives an object, filled from whatever the info holds.
  ContextValue object = ContextValue(c.ctx, nullptr).newObject();
  object.setProperty(internedName(kNameName), c.string(info.name));
  object.setProperty(internedName(kNameSize), c.number(info.size));
  object.setProperty(internedName(kNameType), c.number(info.type));
  return object.value();
}

BATCH_METHOD(getActiveAttrib)
  return activeInfo(c, c.batch->getActiveAttrib(c.object(0), c.args.toUInt(1)));
END_METHOD
BATCH_METHOD(getActiveUniform)
  return activeInfo(c, c.batch->getActiveUniform(c.object(0), c.args.toUInt(1)));
END_METHOD
BATCH_METHOD(getAttachedShaders)
  return scriptValueToJSValue(ctx, c.batch->getAttachedShaders(c.object(0)));
END_METHOD
// The batch object holding a WebGL object a context answered, or null.
BATCH_METHOD(batchObjectOf)
  auto* object = dynamic_cast<WebGLObject*>(boundObjectOf(ctx, c.args[0], nullptr));
  BatchObject* held = c.batch->batchObjectOf(object);
  // The object is borrowed from the batch, so nothing is released here, unlike in
  // getUniformLocation. Both a missing object and a failed wrapping end as null for the script,
  // not undefined.
  JSValueRef value = held ? coreObjectToJSValue(ctx, held) : nullptr;
  return value ? value : JSValueMakeNull(ctx);
END_METHOD
BATCH_METHOD(getAttribLocation)
  return c.number(c.batch->getAttribLocation(c.object(0), c.args.toString(1)));
END_METHOD
BATCH_METHOD(getProgramInfoLog) return c.string(c.batch->getProgramInfoLog(c.object(0))); END_METHOD
BATCH_METHOD(getProgramParameter)
  uint32_t pname = c.args.toUInt(1);
  // The name is read once and used twice: to ask the batch, and to let parameterValue turn the raw
  // answer into the script value for that parameter.
  return scriptValueToJSValue(ctx, WebGLRenderingContext::parameterValue(
                                       pname, c.batch->getProgramParameter(c.object(0), pname)));
END_METHOD
BATCH_METHOD(getShaderInfoLog) return c.string(c.batch->getShaderInfoLog(c.object(0))); END_METHOD
BATCH_METHOD(getShaderParameter)
  uint32_t pname = c.args.toUInt(1);
  return scriptValueToJSValue(ctx, WebGLRenderingContext::parameterValue(
                                       pname, c.batch->getShaderParameter(c.object(0), pname)));
END_METHOD
BATCH_METHOD(getShaderSource)
  return scriptValueToJSValue(ctx, c.batch->getShaderSource(c.object(0)));
END_METHOD
BATCH_METHOD(getUniform)
  return scriptValueToJSValue(ctx, c.batch->getUniform(c.object(0), c.args.toInt(1)));
END_METHOD
// A WebGLUniformLocation, as the direct road answers, or null.
BATCH_METHOD(getUniformLocation)
  WebGLUniformLocation* made = c.batch->getUniformLocation(c.object(0), c.args.toString(1));
  // The wrapper has to be made before the release below; in the other order the location could be
  // gone before the script holds it.
  JSValueRef value = made ? coreObjectToJSValue(ctx, made) : nullptr;
  if (made) made->release();  // the wrapper holds its own
  return value ? value : JSValueMakeNull(ctx);
END_METHOD
// The GL location a WebGLUniformLocation holds, -1 for anything else: what
// the writer's commands carry.
BATCH_METHOD(uniformLocationNumber) return c.number(uniformLocationNumber(ctx, c.args[0])); END_METHOD
BATCH_METHOD(isBuffer) return c.boolean(c.batch->isObject(c.object(0), kBatchBuffer)); END_METHOD
BATCH_METHOD(isFramebuffer) return c.boolean(c.batch->isObject(c.object(0), kBatchFramebuffer)); END_METHOD
BATCH_METHOD(isProgram) return c.boolean(c.batch->isObject(c.object(0), kBatchProgram)); END_METHOD
BATCH_METHOD(isRenderbuffer) return c.boolean(c.batch->isObject(c.object(0), kBatchRenderbuffer)); END_METHOD
BATCH_METHOD(isShader) return c.boolean(c.batch->isObject(c.object(0), kBatchShader)); END_METHOD
BATCH_METHOD(isTexture) return c.boolean(c.batch->isObject(c.object(0), kBatchTexture)); END_METHOD
BATCH_METHOD(shaderSource) c.batch->shaderSource(c.object(0), c.args.toString(1)); END_METHOD

#undef BATCH_METHOD
#undef END_METHOD

#define ENTRY(name) {#name, m_##name, kJSPropertyAttributeNone}

const JSStaticFunction kMethods[] = {
    ENTRY(nativeFlushCmd),     ENTRY(nativeCreateBatchObj), ENTRY(getContextBatchId),
    ENTRY(bindBuffer),         ENTRY(getActiveAttrib),      ENTRY(getActiveUniform),
    ENTRY(getAttachedShaders), ENTRY(getAttribLocation),    ENTRY(getProgramInfoLog),
    ENTRY(getProgramParameter), ENTRY(getShaderInfoLog),    ENTRY(getShaderParameter),
    ENTRY(getShaderSource),    ENTRY(getUniform),           ENTRY(getUniformLocation),
    ENTRY(isBuffer),           ENTRY(isFramebuffer),        ENTRY(isProgram),
    ENTRY(isRenderbuffer),     ENTRY(isShader),             ENTRY(isTexture),
    ENTRY(shaderSource),       ENTRY(batchObjectOf),        ENTRY(uniformLocationNumber),
    {nullptr, nullptr, 0},
};

#undef ENTRY

// `new GLBatch()`: arguments are ignored; the wrapper holds the only
// reference.
JSObjectRef constructGLBatch(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  auto* batch = new GLBatch();
  CoreObject::createWrapper(ctx, glBatchClass(), batch);
  // Read while the creating reference still holds the batch. After the release only the wrapper
  // keeps it alive.
  JSObjectRef wrapper = batch->jsObject();
  batch->release();
  return wrapper;
}

}  // namespace

JSClassRef batchObjectClass() {
  // Made at the first call and shared from then on. Wrapping and looking up an object must use the
  // same class, so it must not be created a second time.
  static JSClassRef cls = createScriptClass("BatchObject", nullptr, nullptr, nullptr);
  return cls;
}

JSClassRef glBatchClass() {
  static JSClassRef cls = createScriptClass("GLBatch", nullptr, nullptr, kMethods);
  return cls;
}

// The last entry is the null terminator and is not a method: 25 entries give 24.
size_t glBatchMethodCount() { return sizeof(kMethods) / sizeof(kMethods[0]) - 1; }

void installGLBatchClasses(const ScriptInstallSite& site) {
  // Set before either constructor is in place, so the class is known by the time a script can
  // create a batch and ask it for objects.
  batchObjectScriptClass.set(batchObjectClass());
  ClassConstructor batchObject(site.ctx, site.vorelNative, batchObjectClass(), "BatchObject", rejectConstructor);
  ClassConstructor glBatch(site.ctx, site.vorelNative, glBatchClass(), "GLBatch", constructGLBatch);
}

}  // namespace vorel
