// GLBatch's objects, contexts and synchronous calls (decoding is in
// gl_batch_decoder.cpp).

#include "runtime/render/batch/gl_batch.h"

#include <GLES2/gl2.h>

#include "platform/foundation/log.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {

ScriptClassSlot batchObjectScriptClass;

// ---- BatchObject ------------------------------------------------------------

BatchObject::BatchObject(GLBatch* batch) : owner(batch) {}

BatchObject::~BatchObject() {
  // The WebGL object is released while the batch is still held. The owner goes last, because
  // forgetObject works on its table and this may be the final reference to it.
  object.reset();
  if (owner) owner->forgetObject(this);
  owner.reset();
}

void BatchObject::createJSObject(JSContextRef ctx) {
  batchObjectScriptClass.wrap(ctx, this);
}

WebGLObject* BatchObject::objectOf(int32_t wantedType) const {
  // The type check is what makes the static_casts in typed and isObject valid, so type and object
  // have to be set to match. A placeholder holds no object and gives null.
  return type == wantedType ? object.get() : nullptr;
}

// ---- BatchContext -------------------------------------------------------------

BatchContext::BatchContext(GLBatch* batch, WebGLRenderingContext* gl, CanvasRenderingContext2D* c2d)
    : owner(batch), webgl(gl), canvas2d(c2d) {}

BatchContext::~BatchContext() {
  // Must run before the owner is released, since it changes the batch's table and selection.
  if (owner) owner->forgetContext(this);
  owner.reset();
}

// ---- GLBatch ------------------------------------------------------------------

GLBatch::~GLBatch() {
  // Every object and context held a reference, so both tables are empty by
  // now; only their storage is left.
  objects_.reset();
  contexts_.reset();
}

void GLBatch::forgetObject(BatchObject* object) {
  // The entry is removed only if it still points to this object, so another object under the same
  // id is left alone. An object never entered has id -1 and skips the lookup.
  if (object->id > 0 && objects_.get(uint32_t(object->id)) == object) {
    objects_.remove(uint32_t(object->id));
  }
  object->id = -1;
}

void GLBatch::forgetContext(BatchContext* context) {
  // selected_ is a bare pointer, so it is cleared whatever the id says; otherwise the next command
  // or query would use a destroyed entry.
  if (selected_ == context) selected_ = nullptr;
  if (context->id > 0 && contexts_.get(uint32_t(context->id)) == context) {
    contexts_.remove(uint32_t(context->id));
  }
  context->id = -1;
}

std::vector<BatchObject*> GLBatch::createBatchObjects(int32_t count) {
  std::vector<BatchObject*> list;
  if (count <= 0) return list;
  // A count that is too large is refused whole rather than cut to the limit, so the caller gets
  // either all the objects or an empty list.
  if (count > kMaxObjectsPerCall) {
    logMessage(LOG_ERROR, "glbatch: %d batch objects asked at once; at most %d are made per call", count,
               kMaxObjectsPerCall);
    return list;
  }
  list.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    auto* object = new BatchObject(this);
    // The table keeps a plain pointer without a reference. The entry stays valid because the
    // object's destructor takes it out through forgetObject.
    object->id = int32_t(objects_.add(object));
    list.push_back(object);
  }
  return list;
}

int32_t GLBatch::getContextBatchId(CanvasRenderingContext* context) {
  if (!context) {
    logMessage(LOG_ERROR, "glbatch: getContextBatchId needs a rendering context");
    return -1;
  }
  WebGLRenderingContext* webgl = nullptr;
  CanvasRenderingContext2D* canvas2d = nullptr;
  // The reported type picks the cast and dynamic_cast confirms it. If the two disagree the pointer
  // stays null and the context is refused below.
  if (context->getContextType() == kCanvasContextWebGL) {
    webgl = dynamic_cast<WebGLRenderingContext*>(context);
  } else if (context->getContextType() == kCanvasContext2D) {
    canvas2d = dynamic_cast<CanvasRenderingContext2D*>(context);
  }
  if (!webgl && !canvas2d) {
    logMessage(LOG_ERROR, "glbatch: getContextBatchId needs a WebGL or 2D context");
    return -1;
  }
  auto entry = std::make_unique<BatchContext>(this, webgl, canvas2d);
  // Taken now because entry is empty after the move, while the id is still needed for the return
  // value.
  BatchContext* raw = entry.get();
  raw->id = int32_t(contexts_.add(raw));
  // The 2D context is pointed at the new entry before the old one is destroyed, so it isn't left
  // with a dead pointer. If the old entry was the selected one, its destructor clears the
  // selection, and the new entry is not selected in its place.
  if (canvas2d) canvas2d->setBatchContext(raw);
  // The context keeps the newest entry; the one before leaves the table.
  context->setBatchAttachment(std::move(entry));
  return raw->id;
}

WebGLRenderingContext* GLBatch::selectedWebGL() const {
  return selected_ ? selected_->webgl : nullptr;
}

// ---- synchronous calls ------------------------------------------------------------

WebGLRenderingContext* GLBatch::queryTarget(const char* operation) {
  WebGLRenderingContext* gl = selectedWebGL();
  if (!gl) {
    logMessage(LOG_ERROR, "glbatch: %s without a selected WebGL context", operation);
    return nullptr;
  }
  // GL calls act on whichever context is current, and bindBuffer or other drawing may have changed
  // that since the select command. This happens before the caller has checked its own arguments.
  gl->makeCurrent();
  return gl;
}

namespace {
// Gives null for a null object, one of another type, or one that holds nothing, so callers need a
// single test. T has to be the class that belongs to the type value passed in, as the cast itself
// checks nothing.
template <class T>
T* typed(BatchObject* object, int32_t type) {
  return object ? static_cast<T*>(object->objectOf(type)) : nullptr;
}
}  // namespace

WebGLActiveInfo GLBatch::getActiveAttrib(BatchObject* program, uint32_t index) {
  WebGLActiveInfo info;
  WebGLRenderingContext* gl = queryTarget("getActiveAttrib");
  auto* p = typed<WebGLProgram>(program, kBatchProgram);
  // The info is cleared again on failure, so a call that filled part of it before failing doesn't
  // leak half a result to the script.
  if (!gl || !p || !gl->getActiveAttrib(p, index, &info)) info = WebGLActiveInfo();
  return info;
}

WebGLActiveInfo GLBatch::getActiveUniform(BatchObject* program, uint32_t index) {
  WebGLActiveInfo info;
  WebGLRenderingContext* gl = queryTarget("getActiveUniform");
  auto* p = typed<WebGLProgram>(program, kBatchProgram);
  if (!gl || !p || !gl->getActiveUniform(p, index, &info)) info = WebGLActiveInfo();
  return info;
}

int32_t GLBatch::getAttribLocation(BatchObject* program, const std::string& name) {
  WebGLRenderingContext* gl = queryTarget("getAttribLocation");
  auto* p = typed<WebGLProgram>(program, kBatchProgram);
  // Also what GL answers for a name that is no active attribute, so scripts handle both cases
  // alike.
  return gl && p ? gl->getAttribLocation(p, name) : -1;
}

std::string GLBatch::getProgramInfoLog(BatchObject* program) {
  WebGLRenderingContext* gl = queryTarget("getProgramInfoLog");
  auto* p = typed<WebGLProgram>(program, kBatchProgram);
  return gl && p ? gl->getProgramInfoLog(p) : std::string();
}

int32_t GLBatch::getProgramParameter(BatchObject* program, uint32_t pname) {
  WebGLRenderingContext* gl = queryTarget("getProgramParameter");
  auto* p = typed<WebGLProgram>(program, kBatchProgram);
  return gl && p ? gl->getProgramParameter(p, pname) : -1;
}

ScriptValue GLBatch::getAttachedShaders(BatchObject* program) {
  WebGLRenderingContext* gl = queryTarget("getAttachedShaders");
  auto* p = typed<WebGLProgram>(program, kBatchProgram);
  // A null object rather than an empty array, so a script can tell a missing program from one with
  // no shaders attached.
  if (!gl || !p) return ScriptValue::fromObject(nullptr);
  ScriptValue shaders = gl->getAttachedShaders(p);
  // An answer that is no array, such as null, is passed on as it is.
  if (shaders.kind() != kScriptObjectArray) return shaders;
  // Two slots are enough: an OpenGL ES 2.0 program takes one vertex and one fragment shader. The
  // loop's bound on count protects the array all the same.
  CoreObject* held[2] = {nullptr, nullptr};
  uint32_t count = 0;
  for (uint32_t i = 0; i < shaders.count() && count < 2; ++i) {
    // The context answers with its own WebGL objects, while batching scripts know the BatchObjects
    // around them. A shader that no batch object holds is left out, so the result can be shorter
    // than the context's list.
    if (BatchObject* object = batchObjectOf(static_cast<WebGLObject*>(shaders.objects()[i]))) held[count++] = object;
  }
  return ScriptValue::fromObjectArray(held, count);
}

ScriptValue GLBatch::getShaderSource(BatchObject* shader) {
  WebGLRenderingContext* gl = queryTarget("getShaderSource");
  auto* s = typed<WebGLShader>(shader, kBatchShader);
  return gl && s ? gl->getShaderSource(s) : ScriptValue::fromObject(nullptr);
}

BatchObject* GLBatch::batchObjectOf(const WebGLObject* object) const {
  BatchObject* found = nullptr;
  // Needed because placeholders hold a null object: a search for null would otherwise find the
  // first of them.
  if (!object) return nullptr;
  // Walks the whole table, as the callback has no way to stop it; the found test keeps the first
  // match. The cost grows with the number of live batch objects, so this is unsuited to
  // per-command use.
  objects_.forEach([&](uint32_t, void* pointer) {
    auto* candidate = static_cast<BatchObject*>(pointer);
    if (!found && candidate->object.get() == object) found = candidate;
  });
  return found;
}

std::string GLBatch::getShaderInfoLog(BatchObject* shader) {
  WebGLRenderingContext* gl = queryTarget("getShaderInfoLog");
  auto* s = typed<WebGLShader>(shader, kBatchShader);
  return gl && s ? gl->getShaderInfoLog(s) : std::string();
}

int32_t GLBatch::getShaderParameter(BatchObject* shader, uint32_t pname) {
  WebGLRenderingContext* gl = queryTarget("getShaderParameter");
  auto* s = typed<WebGLShader>(shader, kBatchShader);
  return gl && s ? gl->getShaderParameter(s, pname) : -1;
}

WebGLUniformLocation* GLBatch::getUniformLocation(BatchObject* program, const std::string& name) {
  WebGLRenderingContext* gl = queryTarget("getUniformLocation");
  auto* p = typed<WebGLProgram>(program, kBatchProgram);
  return gl && p ? gl->getUniformLocation(p, name) : nullptr;
}

ScriptValue GLBatch::getUniform(BatchObject* program, int32_t location) {
  WebGLRenderingContext* gl = queryTarget("getUniform");
  auto* p = typed<WebGLProgram>(program, kBatchProgram);
  if (!gl || !p) return ScriptValue::fromObject(nullptr);
  // The location is GL's own number, not the WebGLUniformLocation object that getUniformLocation
  // returns.
  return gl->getUniform(p, location);
}

bool GLBatch::isObject(BatchObject* object, int32_t type) {
  // A batch object of another type answers false without asking GL.
  if (!object || type < kBatchBuffer || type > kBatchTexture || !object->objectOf(type)) return false;
  // Asked after the type test, so a mismatched object doesn't log a missing selection or switch
  // contexts.
  WebGLRenderingContext* gl = queryTarget("is<Object>");
  if (!gl) return false;
  WebGLObject* o = object->object.get();
  switch (type) {
    case kBatchBuffer: return gl->isBuffer(static_cast<WebGLBuffer*>(o));
    case kBatchFramebuffer: return gl->isFramebuffer(static_cast<WebGLFramebuffer*>(o));
    case kBatchProgram: return gl->isProgram(static_cast<WebGLProgram*>(o));
    case kBatchRenderbuffer: return gl->isRenderbuffer(static_cast<WebGLRenderbuffer*>(o));
    case kBatchShader: return gl->isShader(static_cast<WebGLShader*>(o));
    // The range test above leaves only kBatchTexture for this branch. A new type value needs its
    // own case and a wider range there.
    default: return gl->isTexture(static_cast<WebGLTexture*>(o));
  }
}

// Without a NUL, find gives npos and substr keeps the whole text; "ab", NUL, "cd" is passed on as
// "ab".
void GLBatch::shaderSource(BatchObject* shader, const std::string& source) {
  WebGLRenderingContext* gl = queryTarget("shaderSource");
  auto* s = typed<WebGLShader>(shader, kBatchShader);
  if (!gl || !s) return;
  // GL takes the text up to its first NUL, as a C string would end.
  gl->shaderSource(s, source.substr(0, source.find('\0')));
}

void GLBatch::bindBuffer(uint32_t contextId, uint32_t target, BatchObject* buffer) {
  // Looked up by id instead of through queryTarget, which knows only the selected context. The
  // named context may be left current afterwards; the synchronous queries make the selected one
  // current again themselves.
  BatchContext* entry = contextById(contextId);
  if (!entry) {
    logMessage(LOG_ERROR, "get context failed: context lost");
    return;
  }
  WebGLRenderingContext* gl = entry->webgl;
  if (!gl) {
    logMessage(LOG_ERROR, "glbatch: bindBuffer names a 2D context");
    return;
  }
  // The WebGL operation makes its context current itself (attaching a GL
  // context first when it has none).
  if (entry != selected_) gl->makeCurrent();
  // Null unbinds; an object that is no buffer changes nothing.
  WebGLBuffer* typedBuffer = typed<WebGLBuffer>(buffer, kBatchBuffer);
  if (buffer && !typedBuffer) return;
  gl->bindBuffer(target, typedBuffer);
}

}  // namespace vorel
