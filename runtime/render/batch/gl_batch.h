#pragma once
// The GL command batch: the native half of scripts' batched WebGL and Canvas
// 2D drawing (the word format is in gl_batch_format.h).
//
// A GLBatch decodes word buffers and performs each command on the WebGL or
// 2D context that the last select command chose. WebGL objects that scripts
// create while batching are BatchObjects with small ids, so commands can
// name them in one word and their creation can be recorded too. Rendering
// contexts are named by the ids of their BatchContexts.
//
// Ownership: every BatchObject and BatchContext holds a reference on its
// GLBatch, which therefore outlives them. A rendering context owns its
// BatchContext (see CanvasRenderingContext::setBatchAttachment) and destroys
// it with itself; a destroyed BatchContext that was selected leaves the
// batch with none selected, so a command never reaches a dead context.
//
// Decoding never reads outside the words it is given: a command that runs
// past the word count stops the flush with a log line. Main thread only.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/core_object.h"
#include "runtime/core/id_table.h"
#include "runtime/core/rendering_context.h"
#include "runtime/core/script_value.h"
#include "runtime/core/script_class_slot.h"

namespace vorel {

class BatchContext;
class CanvasRenderingContext2D;
class GLBatch;
class WebGLObject;
class WebGLRenderingContext;
class WebGLUniformLocation;
struct WebGLActiveInfo;

enum BatchObjectType : int32_t {
  kBatchBuffer = 0,
  kBatchFramebuffer = 1,
  kBatchProgram = 2,
  kBatchRenderbuffer = 3,
  kBatchShader = 4,
  kBatchTexture = 5,
  kBatchPlaceholder = 6,  // not created yet
};

// The script class BatchObject (made once by the bindings).
extern ScriptClassSlot batchObjectScriptClass;

class BatchObject : public CoreObject {
 public:
  // A placeholder of the owner, not yet in its table.
  explicit BatchObject(GLBatch* owner);
  // Releases the WebGL object, leaves the owner's table, releases the owner.
  ~BatchObject() override;
  void createJSObject(JSContextRef ctx) override;

  // The WebGL object when this is of the wanted type and holds one.
  WebGLObject* objectOf(int32_t wantedType) const;

  int32_t type = kBatchPlaceholder;
  ObjectRef<WebGLObject> object;
  ObjectRef<GLBatch> owner;
  int32_t id = -1;
};

class BatchContext : public RenderingContextAttachment {
 public:
  BatchContext(GLBatch* owner, WebGLRenderingContext* webgl, CanvasRenderingContext2D* canvas2d);
  // Leaves the owner's table (and its selection), then releases the owner.
  ~BatchContext() override;

  ObjectRef<GLBatch> owner;
  int32_t id = -1;
  WebGLRenderingContext* webgl = nullptr;        // not owned: it owns us
  CanvasRenderingContext2D* canvas2d = nullptr;  // not owned: it owns us
};

class GLBatch : public CoreObject {
 public:
  // The most batch objects one createBatchObjects call makes.
  static constexpr int32_t kMaxObjectsPerCall = 4096;

  GLBatch() = default;
  ~GLBatch() override;

  // Decodes and performs `count` words. Failures are logged; nothing is
  // thrown and nothing outside the words is read.
  void flushCommands(const uint32_t* words, uint32_t count);

  // `count` new placeholders entered in the object table in creation
  // order, each with the one reference its creator hands on. Empty for a
  // count of 0 or less; a count above kMaxObjectsPerCall is refused with a
  // log line.
  std::vector<BatchObject*> createBatchObjects(int32_t count);

  // A new BatchContext for a WebGL or 2D context, stored in the context (its
  // previous one goes) and entered in the context table: its id, or -1 (with
  // a log line) for anything else.
  int32_t getContextBatchId(CanvasRenderingContext* context);

  // ---- lookups ------------------------------------------------------------
  BatchObject* objectById(uint32_t id) const { return objects_.getAs<BatchObject>(id); }
  BatchContext* contextById(uint32_t id) const { return contexts_.getAs<BatchContext>(id); }
  BatchContext* selectedContext() const { return selected_; }
  // The selected context's WebGL context (null when none or a 2D one).
  WebGLRenderingContext* selectedWebGL() const;
  const IdTable& objectTable() const { return objects_; }
  // The batch object that holds `object`, or null: what scripts know an
  // object that a context answers by.
  BatchObject* batchObjectOf(const WebGLObject* object) const;
  const IdTable& contextTable() const { return contexts_; }

  // ---- the synchronous calls (on the selected WebGL context) ---------------
  // Without a selected WebGL context, or with an argument of the wrong type,
  // they answer as for a missing object: empty info, -1, "" or false.
  WebGLActiveInfo getActiveAttrib(BatchObject* program, uint32_t index);
  WebGLActiveInfo getActiveUniform(BatchObject* program, uint32_t index);
  int32_t getAttribLocation(BatchObject* program, const std::string& name);
  std::string getProgramInfoLog(BatchObject* program);
  int32_t getProgramParameter(BatchObject* program, uint32_t pname);
  // The batch objects of the shaders attached to the program (as
  // WebGLRenderingContext::getAttachedShaders answers them); null without a
  // program.
  ScriptValue getAttachedShaders(BatchObject* program);
  ScriptValue getShaderSource(BatchObject* shader);
  std::string getShaderInfoLog(BatchObject* shader);
  int32_t getShaderParameter(BatchObject* shader, uint32_t pname);
  // A new location (one reference for the caller), or null when absent.
  WebGLUniformLocation* getUniformLocation(BatchObject* program, const std::string& name);
  // The uniform's value at the GL location (WebGLRenderingContext::getUniform).
  ScriptValue getUniform(BatchObject* program, int32_t location);
  // glIs* on the object when it is of `type` (0 to 5) and holds one.
  bool isObject(BatchObject* object, int32_t type);
  void shaderSource(BatchObject* shader, const std::string& source);
  // Binds the buffer (or none) on the WebGL context of the batch context
  // `contextId`, which need not be the selected one; the selection stays.
  void bindBuffer(uint32_t contextId, uint32_t target, BatchObject* buffer);

 private:
  friend class BatchObject;
  friend class BatchContext;
  friend class BatchDecoder;

  // The selected WebGL context, made current; null (logged) when none.
  WebGLRenderingContext* queryTarget(const char* operation);
  void forgetObject(BatchObject* object);
  void forgetContext(BatchContext* context);

  BatchContext* selected_ = nullptr;
  IdTable objects_;
  IdTable contexts_;
};

}  // namespace vorel
