// GLBatch::flushCommands: walks the words command by command and performs
// each on the selected WebGL or 2D context through dense tables of handlers
// (WebGL, Canvas 2D) made from handlers listed by command id; the few
// control commands are a switch.
//
// Every command is measured first (gl_batch_format.cpp), so a handler reads
// only argument words that are there; a command that runs past the count
// stops the flush.

#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/render/batch/gl_batch.h"
#include "runtime/render/batch/gl_batch_format.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/image/image_system.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {

// Replays one buffer of recorded commands on the context selected in the GLBatch. run() measures a
// command into span_, finds its family by id, checks that the selected context is of that kind,
// calls the handler with a pointer to the argument words, then moves on by the measured length.
// Handlers are free functions that come back to the decoder for objects and text. The selection
// lives in the GLBatch and outlasts a flush, while the decoder and its report flags serve a single
// flush.
class BatchDecoder {
 public:
  explicit BatchDecoder(GLBatch& batch) : batch_(batch) {}
  void run(const uint32_t* words, uint32_t count);

  // ---- arguments -----------------------------------------------------------
  static float F(const uint32_t* a, int i) { return std::bit_cast<float>(a[i]); }
  // Same bits read as two's complement: the word 0xffffffff gives -1.
  static int32_t I(const uint32_t* a, int i) { return int32_t(a[i]); }
  // The whole word counts here, while ByteB() looks at the low byte alone: 0x100 is true for B()
  // and false for ByteB(). The two are not interchangeable when a handler is changed.
  static bool B(const uint32_t* a, int i) { return a[i] != 0; }
  static bool ByteB(const uint32_t* a, int i) { return (a[i] & 0xffu) != 0; }

  // An object a command uses: the WebGL object of a live batch object of
  // the type, or null (logged) when the word names none, since a command
  // that names a lost object is a fault of the game worth seeing.
  WebGLObject* strict(uint32_t word, int32_t type) {
    // Two separate failures end in null: the word names no live batch object, or the batch object
    // gives no WebGL object for this type. Each has its own log text, so the log tells them apart.
    BatchObject* object = batch_.objectById(word);
    if (!object) {
      logMessage(LOG_ERROR, "glbatch: batch object is lost");
      return nullptr;
    }
    WebGLObject* gl = object->objectOf(type);
    if (!gl) logMessage(LOG_ERROR, "glbatch: webgl object is lost");
    return gl;
  }
  // An object a bind or attach command names: 0 unbinds or detaches (a
  // null object), anything else must name a live object as strict()
  // requires. False: skip the command rather than unbind what the game
  // meant to bind.
  bool bound(uint32_t word, int32_t type, WebGLObject** out) {
    *out = nullptr;
    // True together with a null *out means "unbind"; callers must test the result and not the
    // pointer.
    if (word == 0) return true;
    *out = strict(word, type);
    return *out != nullptr;
  }
  // An object a delete command deletes, or null when there is none: deleting
  // what is already gone is harmless, so it is not logged.
  WebGLObject* deletable(uint32_t word, int32_t type) {
    // Goes to the registry directly instead of through strict() or live(), since both of those log
    // a missing object.
    BatchObject* object = batch_.objectById(word);
    return object ? object->objectOf(type) : nullptr;
  }
  // Checks the batch object alone and not what it holds. Create commands need this, as they fill
  // in the WebGL object themselves.
  BatchObject* live(uint32_t word) {
    BatchObject* object = batch_.objectById(word);
    if (!object) logMessage(LOG_ERROR, "glbatch: batch object is lost");
    return object;
  }

  // The image of an id in the registry of the run the context belongs to,
  // or null.
  static Image* image(const CanvasRenderingContext& context, uint32_t id) {
    // The context may have no run, and the run may have no image system; both give null, as an
    // unknown id does. Handlers pass that null on to the context call as the image.
    NativeContext* run = context.getNativeContext();
    ImageSystem* images = run ? run->images.get() : nullptr;
    return images ? images->get(id) : nullptr;
  }

  // stringWord counts from the id word, and a points one word past it, hence a - 1. With two words
  // before the text, stringWord is 3 and the text starts at a[2]. The view points into the
  // caller's words and depends on span_, so it must be taken while the command just measured is
  // being performed.
  std::string_view text(const uint32_t* a) const {
    return {reinterpret_cast<const char*>(a - 1 + span_.stringWord), span_.stringBytes};
  }

  void select(uint32_t id);

 private:
  bool needWebGL(uint32_t id);
  bool need2D(uint32_t id);
  void reportLost();

  // Not owned; flushCommands() holds a reference to the batch for as long as the decoder exists.
  GLBatch& batch_;
  // Overwritten by each measurement in run(), and read afterwards by text() and for the step to
  // the next command.
  BatchCommandSpan span_;
  // Set once a missing context has been logged; select() clears it, so each new selection can
  // report again.
  bool lostReported_ = false;
  // Shared by needWebGL() and need2D() and not cleared by select(), so a flush logs at most one
  // command of the wrong kind.
  bool mismatchReported_ = false;
};

namespace {

using WebGLHandler = void (*)(BatchDecoder&, WebGLRenderingContext&, const uint32_t*);
using Canvas2DHandler = void (*)(BatchDecoder&, CanvasRenderingContext2D&, const uint32_t*);
using D = BatchDecoder;

// A handler with the command id it performs. Each family's handlers are
// listed by id and made into a dense table checked against the batch
// table below, so a handler can neither miss a command nor sit at another's
// place.
template <class Handler>
struct KeyedHandler {
  // Decides the slot in the dense table; the position in the list has no meaning.
  uint32_t id;
  Handler handler;
};

// First and Last are given by the caller, while Handler and N are deduced from the list.
template <uint32_t First, uint32_t Last, class Handler, size_t N>
constexpr std::array<Handler, Last - First + 1> denseHandlers(const KeyedHandler<Handler> (&entries)[N]) {
  // Slots start null and stay so for ids without an entry. run() does not call through the slot of
  // an undefined id, because measuring one gives kMeasureUnknown and ends the flush first.
  std::array<Handler, Last - First + 1> dense{};
  // With First at 100, an entry for id 103 lands in slot 3. An id outside First..Last would index
  // past the array, which the compiler rejects when the table is built as a constant.
  for (const KeyedHandler<Handler>& entry : entries) dense[entry.id - First] = entry.handler;
  return dense;
}

// True when the handlers are exactly the family's commands in the table:
// one each, and none for an id the table does not define.
template <class Handler, size_t N>
constexpr bool coversFamily(BatchCommandFamily family, const KeyedHandler<Handler> (&entries)[N]) {
  size_t commands = 0;
  for (const BatchCommandInfo& command : kBatchCommandTable) {
    if (command.family != family) continue;
    ++commands;
    size_t found = 0;
    // Counts matches instead of stopping at the first, so an id listed twice gives 2 and fails
    // just as a missing one gives 0.
    for (const KeyedHandler<Handler>& entry : entries) found += entry.id == command.id ? 1 : 0;
    if (found != 1) return false;
  }
  // Catches entries that belong to no command of the family. With 3 commands and 4 entries, each
  // command may be found once, yet 3 != 4 shows the stray one.
  return commands == N;
}

// Taking the array by reference keeps its length in the type, so sizeof(out) is the full N * 4
// bytes. With a plain pointer parameter it would be the size of a pointer.
template <size_t N>
void floatsOf(const uint32_t* a, float (&out)[N]) {
  // Copies the bits unchanged, which avoids reading uint32_t storage through a float pointer.
  std::memcpy(out, a, sizeof(out));
}
template <size_t N>
void intsOf(const uint32_t* a, int32_t (&out)[N]) {
  std::memcpy(out, a, sizeof(out));
}

// Expands to the head of a lambda whose body follows in braces at the place of use. It must
// capture nothing, or it would no longer convert to the plain function pointer the table stores.
#define GL_HANDLER [](BatchDecoder & d, WebGLRenderingContext & gl, const uint32_t* a)
#define C2D_HANDLER [](BatchDecoder & d, CanvasRenderingContext2D & c, const uint32_t* a)

// Handlers that ignore the decoder or the arguments name them anyway; these
// keep the compiler quiet about it.
#define UNUSED_D (void)d
#define UNUSED_A (void)a

// The method is a template argument, so each instance is an ordinary function that fits the table.
// Type and T must name the same kind of object, because the cast below is not checked at run time.
template <int32_t Type, class T, void (WebGLRenderingContext::*Bind)(uint32_t, T*)>
void bindHandler(BatchDecoder& d, WebGLRenderingContext& gl, const uint32_t* a) {
  WebGLObject* object = nullptr;
  // a[0] is the target and a[1] the object. When bound() is false the call is left out and the
  // current binding stays.
  if (d.bound(a[1], Type, &object)) (gl.*Bind)(a[0], static_cast<T*>(object));
}

template <int32_t Type, class T, void (WebGLRenderingContext::*Delete)(T*)>
void deleteHandler(BatchDecoder& d, WebGLRenderingContext& gl, const uint32_t* a) {
  // Only the context's delete operation is called; this handler leaves the fields of the batch
  // object as they are.
  if (WebGLObject* object = d.deletable(a[0], Type)) (gl.*Delete)(static_cast<T*>(object));
}

// For commands that make no sense without an object: unlike bindHandler, the word 0 gets no
// special meaning here and goes through the same lookup as other ids.
template <int32_t Type, class T, void (WebGLRenderingContext::*Use)(T*)>
void strictHandler(BatchDecoder& d, WebGLRenderingContext& gl, const uint32_t* a) {
  if (WebGLObject* object = d.strict(a[0], Type)) (gl.*Use)(static_cast<T*>(object));
}

template <int32_t Type>
void createHandler(BatchDecoder& d, WebGLRenderingContext& gl, const uint32_t* a) {
  // The batch object must exist before the create command runs, since the command only fills it.
  // Without one, nothing is created in the context, so no WebGL object is left without an owner.
  BatchObject* object = d.live(a[0]);
  if (!object) return;
  WebGLObject* made = nullptr;
  // Type is a template constant, so each instance takes one fixed branch. The default serves
  // kBatchTexture, the one type in the handler list without a case; a new type needs its own case
  // or it would create a texture.
  switch (Type) {
    case kBatchBuffer: made = gl.createBuffer(); break;
    case kBatchFramebuffer: made = gl.createFramebuffer(); break;
    case kBatchProgram: made = gl.createProgram(); break;
    case kBatchRenderbuffer: made = gl.createRenderbuffer(); break;
    // The only create command that reads a second word, the shader type.
    case kBatchShader: made = gl.createShader(a[1]); break;
    default: made = gl.createTexture(); break;
  }
  // The create operation's reference passes to the batch object.
  object->object = ObjectRef<WebGLObject>::adopt(made);
  // Kept in step with the object stored just before: handlers ask objectOf() for a type and cast
  // the result without a further check.
  object->type = Type;
}

// a[0] is the location and the N values follow. N goes to the setter as the number of floats, not
// of vectors: uniform4fv gets 4 for its one vec4.
template <void (WebGLRenderingContext::*Set)(int32_t, const float*, uint32_t), size_t N>
void uniformFloats(BatchDecoder&, WebGLRenderingContext& gl, const uint32_t* a) {
  float v[N];
  floatsOf(a + 1, v);
  (gl.*Set)(D::I(a, 0), v, N);
}

template <void (WebGLRenderingContext::*Set)(int32_t, const int32_t*, uint32_t), size_t N>
void uniformInts(BatchDecoder&, WebGLRenderingContext& gl, const uint32_t* a) {
  int32_t v[N];
  intsOf(a + 1, v);
  (gl.*Set)(D::I(a, 0), v, N);
}

// The transpose flag sits between the location and the values, so the matrix starts at a[2]. N is
// the number of elements: 4, 9 or 16 for the square matrices of order 2, 3 and 4.
template <void (WebGLRenderingContext::*Set)(int32_t, bool, const float*, uint32_t), size_t N>
void uniformMatrix(BatchDecoder&, WebGLRenderingContext& gl, const uint32_t* a) {
  float v[N];
  floatsOf(a + 2, v);
  (gl.*Set)(D::I(a, 0), D::ByteB(a, 1), v, N);
}

// Laid out like uniformFloats, but the first word is an attribute index and is passed unsigned,
// while a uniform location is signed.
template <void (WebGLRenderingContext::*Set)(uint32_t, const float*, uint32_t), size_t N>
void attribFloats(BatchDecoder&, WebGLRenderingContext& gl, const uint32_t* a) {
  float v[N];
  floatsOf(a + 1, v);
  (gl.*Set)(a[0], v, N);
}

using GL = WebGLRenderingContext;

// Entries may stand in any order, as denseHandlers() places them by id. The build checks ids but
// not argument counts: a handler that reads a[6] needs at least seven argument words in the
// command table, or it would read beyond the measured command. Change the table and the handler
// together.
constexpr KeyedHandler<WebGLHandler> kWebGLEntries[] = {
    {kCmdActiveTexture, GL_HANDLER { UNUSED_D; gl.activeTexture(a[0]); }},
    {kCmdAttachShader, GL_HANDLER {
      // The program is checked first; the first failure ends the command.
      WebGLObject* program = d.strict(a[0], kBatchProgram);
      if (!program) return;
      WebGLObject* shader = d.strict(a[1], kBatchShader);
      if (shader) gl.attachShader(static_cast<WebGLProgram*>(program), static_cast<WebGLShader*>(shader));
    }},
    {kCmdBindBuffer, bindHandler<kBatchBuffer, WebGLBuffer, &GL::bindBuffer>},
    {kCmdBindFramebuffer, bindHandler<kBatchFramebuffer, WebGLFramebuffer, &GL::bindFramebuffer>},
    {kCmdBindRenderbuffer, bindHandler<kBatchRenderbuffer, WebGLRenderbuffer, &GL::bindRenderbuffer>},
    {kCmdBindTexture, bindHandler<kBatchTexture, WebGLTexture, &GL::bindTexture>},
    {kCmdBlendColor, GL_HANDLER { UNUSED_D; gl.blendColor(D::F(a, 0), D::F(a, 1), D::F(a, 2), D::F(a, 3)); }},
    {kCmdBlendEquation, GL_HANDLER { UNUSED_D; gl.blendEquation(a[0]); }},
    {kCmdBlendEquationSeparate, GL_HANDLER { UNUSED_D; gl.blendEquationSeparate(a[0], a[1]); }},
    {kCmdBlendFunc, GL_HANDLER { UNUSED_D; gl.blendFunc(a[0], a[1]); }},
    {kCmdBlendFuncSeparate, GL_HANDLER { UNUSED_D; gl.blendFuncSeparate(a[0], a[1], a[2], a[3]); }},
    {kCmdClear, GL_HANDLER { UNUSED_D; gl.clear(a[0]); }},
    {kCmdClearColor, GL_HANDLER { UNUSED_D; gl.clearColor(D::F(a, 0), D::F(a, 1), D::F(a, 2), D::F(a, 3)); }},
    {kCmdClearDepth, GL_HANDLER { UNUSED_D; gl.clearDepth(D::F(a, 0)); }},
    {kCmdClearStencil, GL_HANDLER { UNUSED_D; gl.clearStencil(D::I(a, 0)); }},
    {kCmdColorMask, GL_HANDLER { UNUSED_D; gl.colorMask(D::B(a, 0), D::B(a, 1), D::B(a, 2), D::B(a, 3)); }},
    {kCmdCompileShader, strictHandler<kBatchShader, WebGLShader, &GL::compileShader>},
    {kCmdCopyTexImage2D, GL_HANDLER {
      UNUSED_D;
      gl.copyTexImage2D(a[0], D::I(a, 1), a[2], D::I(a, 3), D::I(a, 4), D::I(a, 5), D::I(a, 6), D::I(a, 7));
    }},
    {kCmdCopyTexSubImage2D, GL_HANDLER {
      UNUSED_D;
      gl.copyTexSubImage2D(a[0], D::I(a, 1), D::I(a, 2), D::I(a, 3), D::I(a, 4), D::I(a, 5), D::I(a, 6),
                           D::I(a, 7));
    }},
    {kCmdCullFace, GL_HANDLER { UNUSED_D; gl.cullFace(a[0]); }},
    {kCmdDeleteBuffer, deleteHandler<kBatchBuffer, WebGLBuffer, &GL::deleteBuffer>},
    {kCmdDeleteFramebuffer, deleteHandler<kBatchFramebuffer, WebGLFramebuffer, &GL::deleteFramebuffer>},
    {kCmdDeleteProgram, deleteHandler<kBatchProgram, WebGLProgram, &GL::deleteProgram>},
    {kCmdDeleteRenderbuffer, deleteHandler<kBatchRenderbuffer, WebGLRenderbuffer, &GL::deleteRenderbuffer>},
    {kCmdDeleteShader, deleteHandler<kBatchShader, WebGLShader, &GL::deleteShader>},
    {kCmdDeleteTexture, deleteHandler<kBatchTexture, WebGLTexture, &GL::deleteTexture>},
    {kCmdDepthFunc, GL_HANDLER { UNUSED_D; gl.depthFunc(a[0]); }},
    {kCmdDepthMask, GL_HANDLER { UNUSED_D; gl.depthMask(D::ByteB(a, 0)); }},
    {kCmdDepthRange, GL_HANDLER { UNUSED_D; gl.depthRange(D::F(a, 0), D::F(a, 1)); }},
    {kCmdDetachShader, GL_HANDLER {
      WebGLObject* program = d.strict(a[0], kBatchProgram);
      if (!program) return;
      WebGLObject* shader = d.strict(a[1], kBatchShader);
      if (shader) gl.detachShader(static_cast<WebGLProgram*>(program), static_cast<WebGLShader*>(shader));
    }},
    {kCmdDisable, GL_HANDLER { UNUSED_D; gl.disable(a[0]); }},
    {kCmdDisableVertexAttribArray, GL_HANDLER { UNUSED_D; gl.disableVertexAttribArray(a[0]); }},
    {kCmdDrawArrays, GL_HANDLER { UNUSED_D; gl.drawArrays(a[0], D::I(a, 1), D::I(a, 2)); }},
    {kCmdDrawElements, GL_HANDLER { UNUSED_D; gl.drawElements(a[0], D::I(a, 1), a[2], int64_t(D::I(a, 3))); }},
    {kCmdEnable, GL_HANDLER { UNUSED_D; gl.enable(a[0]); }},
    {kCmdEnableVertexAttribArray, GL_HANDLER { UNUSED_D; gl.enableVertexAttribArray(a[0]); }},
    // As with binds, 0 (null) detaches.
    {kCmdFramebufferRenderbuffer, GL_HANDLER {
      WebGLObject* rb = nullptr;
      if (d.bound(a[3], kBatchRenderbuffer, &rb)) {
        // rb is null here only when the word was 0. A lost renderbuffer is logged and does not
        // reach this call, so the present attachment stays.
        gl.framebufferRenderbuffer(a[0], a[1], a[2], static_cast<WebGLRenderbuffer*>(rb));
      }
    }},
    {kCmdFramebufferTexture2D, GL_HANDLER {
      WebGLObject* texture = nullptr;
      if (d.bound(a[3], kBatchTexture, &texture)) {
        // The same rule as for renderbuffers, with the mipmap level in the word after the texture.
        gl.framebufferTexture2D(a[0], a[1], a[2], static_cast<WebGLTexture*>(texture), D::I(a, 4));
      }
    }},
    {kCmdFrontFace, GL_HANDLER { UNUSED_D; gl.frontFace(a[0]); }},
    {kCmdGenerateMipmap, GL_HANDLER { UNUSED_D; gl.generateMipmap(a[0]); }},
    {kCmdHint, GL_HANDLER { UNUSED_D; gl.hint(a[0], a[1]); }},
    {kCmdLineWidth, GL_HANDLER { UNUSED_D; gl.lineWidth(D::F(a, 0)); }},
    {kCmdLinkProgram, strictHandler<kBatchProgram, WebGLProgram, &GL::linkProgram>},
    {kCmdPixelStorei, GL_HANDLER { UNUSED_D; gl.pixelStorei(a[0], D::I(a, 1)); }},
    {kCmdPolygonOffset, GL_HANDLER { UNUSED_D; gl.polygonOffset(D::F(a, 0), D::F(a, 1)); }},
    {kCmdRenderbufferStorage, GL_HANDLER { UNUSED_D; gl.renderbufferStorage(a[0], a[1], D::I(a, 2), D::I(a, 3)); }},
    {kCmdSampleCoverage, GL_HANDLER { UNUSED_D; gl.sampleCoverage(D::F(a, 0), D::ByteB(a, 1)); }},
    {kCmdScissor, GL_HANDLER { UNUSED_D; gl.scissor(D::I(a, 0), D::I(a, 1), D::I(a, 2), D::I(a, 3)); }},
    {kCmdStencilFunc, GL_HANDLER { UNUSED_D; gl.stencilFunc(a[0], D::I(a, 1), a[2]); }},
    {kCmdStencilFuncSeparate, GL_HANDLER { UNUSED_D; gl.stencilFuncSeparate(a[0], a[1], D::I(a, 2), a[3]); }},
    {kCmdStencilMask, GL_HANDLER { UNUSED_D; gl.stencilMask(a[0]); }},
    {kCmdStencilMaskSeparate, GL_HANDLER { UNUSED_D; gl.stencilMaskSeparate(a[0], a[1]); }},
    {kCmdStencilOp, GL_HANDLER { UNUSED_D; gl.stencilOp(a[0], a[1], a[2]); }},
    {kCmdStencilOpSeparate, GL_HANDLER { UNUSED_D; gl.stencilOpSeparate(a[0], a[1], a[2], a[3]); }},
    {kCmdTexParameterf, GL_HANDLER { UNUSED_D; gl.texParameterf(a[0], a[1], D::F(a, 2)); }},
    {kCmdTexParameteri, GL_HANDLER { UNUSED_D; gl.texParameteri(a[0], a[1], D::I(a, 2)); }},
    {kCmdUniform1f, GL_HANDLER { UNUSED_D; gl.uniform1f(D::I(a, 0), D::F(a, 1)); }},
    {kCmdUniform1fv, uniformFloats<&GL::uniform1fv, 1>},
    {kCmdUniform1i, GL_HANDLER { UNUSED_D; gl.uniform1i(D::I(a, 0), D::I(a, 1)); }},
    {kCmdUniform1iv, uniformInts<&GL::uniform1iv, 1>},
    {kCmdUniform2f, GL_HANDLER { UNUSED_D; gl.uniform2f(D::I(a, 0), D::F(a, 1), D::F(a, 2)); }},
    {kCmdUniform2fv, uniformFloats<&GL::uniform2fv, 2>},
    {kCmdUniform2i, GL_HANDLER { UNUSED_D; gl.uniform2i(D::I(a, 0), D::I(a, 1), D::I(a, 2)); }},
    {kCmdUniform2iv, uniformInts<&GL::uniform2iv, 2>},
    {kCmdUniform3f, GL_HANDLER { UNUSED_D; gl.uniform3f(D::I(a, 0), D::F(a, 1), D::F(a, 2), D::F(a, 3)); }},
    {kCmdUniform3fv, uniformFloats<&GL::uniform3fv, 3>},
    {kCmdUniform3i, GL_HANDLER { UNUSED_D; gl.uniform3i(D::I(a, 0), D::I(a, 1), D::I(a, 2), D::I(a, 3)); }},
    {kCmdUniform3iv, uniformInts<&GL::uniform3iv, 3>},
    {kCmdUniform4f, GL_HANDLER {
      UNUSED_D;
      gl.uniform4f(D::I(a, 0), D::F(a, 1), D::F(a, 2), D::F(a, 3), D::F(a, 4));
    }},
    {kCmdUniform4fv, uniformFloats<&GL::uniform4fv, 4>},
    {kCmdUniform4i, GL_HANDLER {
      UNUSED_D;
      gl.uniform4i(D::I(a, 0), D::I(a, 1), D::I(a, 2), D::I(a, 3), D::I(a, 4));
    }},
    {kCmdUniform4iv, uniformInts<&GL::uniform4iv, 4>},
    {kCmdUniformMatrix2fv, uniformMatrix<&GL::uniformMatrix2fv, 4>},
    {kCmdUniformMatrix3fv, uniformMatrix<&GL::uniformMatrix3fv, 9>},
    {kCmdUniformMatrix4fv, uniformMatrix<&GL::uniformMatrix4fv, 16>},
    {kCmdUseProgram, GL_HANDLER {
      // None (0) stops using the program, as a live object of another type
      // does.
      if (a[0] == 0) {
        // An id whose batch object is gone is treated differently from 0: live() logs it and the
        // program in use stays.
        gl.useProgram(nullptr);
        return;
      }
      BatchObject* object = d.live(a[0]);
      if (object) gl.useProgram(static_cast<WebGLProgram*>(object->objectOf(kBatchProgram)));
    }},
    {kCmdValidateProgram, strictHandler<kBatchProgram, WebGLProgram, &GL::validateProgram>},
    {kCmdVertexAttrib1f, GL_HANDLER { UNUSED_D; gl.vertexAttrib1f(a[0], D::F(a, 1)); }},
    {kCmdVertexAttrib1fv, attribFloats<&GL::vertexAttrib1fv, 1>},
    {kCmdVertexAttrib2f, GL_HANDLER { UNUSED_D; gl.vertexAttrib2f(a[0], D::F(a, 1), D::F(a, 2)); }},
    {kCmdVertexAttrib2fv, attribFloats<&GL::vertexAttrib2fv, 2>},
    {kCmdVertexAttrib3f, GL_HANDLER { UNUSED_D; gl.vertexAttrib3f(a[0], D::F(a, 1), D::F(a, 2), D::F(a, 3)); }},
    {kCmdVertexAttrib3fv, attribFloats<&GL::vertexAttrib3fv, 3>},
    {kCmdVertexAttrib4f, GL_HANDLER {
      UNUSED_D;
      gl.vertexAttrib4f(a[0], D::F(a, 1), D::F(a, 2), D::F(a, 3), D::F(a, 4));
    }},
    {kCmdVertexAttrib4fv, attribFloats<&GL::vertexAttrib4fv, 4>},
    {kCmdVertexAttribPointer, GL_HANDLER {
      UNUSED_D;
      gl.vertexAttribPointer(a[0], D::I(a, 1), a[2], D::ByteB(a, 3), D::I(a, 4), int64_t(D::I(a, 5)));
    }},
    {kCmdViewport, GL_HANDLER { UNUSED_D; gl.viewport(D::I(a, 0), D::I(a, 1), D::I(a, 2), D::I(a, 3)); }},
    {kCmdCreateBuffer, createHandler<kBatchBuffer>},
    {kCmdCreateFramebuffer, createHandler<kBatchFramebuffer>},
    {kCmdCreateProgram, createHandler<kBatchProgram>},
    {kCmdCreateRenderbuffer, createHandler<kBatchRenderbuffer>},
    {kCmdCreateShader, createHandler<kBatchShader>},
    {kCmdCreateTexture, createHandler<kBatchTexture>},
    {kCmdTexImage2DImage, GL_HANDLER {
      UNUSED_D;
      gl.texImage2D(a[0], D::I(a, 1), a[2], a[3], a[4], D::image(gl, a[5]));
    }},
    {kCmdTexSubImage2DImage, GL_HANDLER {
      UNUSED_D;
      gl.texSubImage2D(a[0], D::I(a, 1), D::I(a, 2), D::I(a, 3), a[4], a[5], D::image(gl, a[6]));
    }},
    {kCmdBindAttribLocation, GL_HANDLER {
      if (WebGLObject* program = d.strict(a[0], kBatchProgram)) {
        // text() gives a view into the command words; the call gets a string of its own. The
        // program is looked up first, so no string is built when it is lost.
        gl.bindAttribLocation(static_cast<WebGLProgram*>(program), a[1], std::string(d.text(a)));
      }
    }},
};

// Stops the build when a WebGL command is added to the table without a handler, or when a handler
// is listed twice.
static_assert(coversFamily(kBatchWebGL, kWebGLEntries), "one handler for each WebGL command of the batch table");
// Slot 0 belongs to kBatchWebGLFirst, so run() must subtract the same base when it indexes.
constexpr auto kWebGLHandlers = denseHandlers<kBatchWebGLFirst, kBatchWebGLLast>(kWebGLEntries);

// Gives the two 2D texture copy ids an entry, which coversFamily() demands of each command in the
// family. run() steps over those ids before it looks in the table.
void skipCommand(BatchDecoder&, CanvasRenderingContext2D&, const uint32_t*) {}

// Commands with text have their numbers first: fillText takes x and y from a[0] and a[1], and
// text() finds the string after the fixed words. A drawImage with n = 5 is 7 words long: id,
// count, image and four numbers from a[2] on. The test of n also bounds the copy, as the largest
// count, 9, fills exactly the eight floats.
constexpr KeyedHandler<Canvas2DHandler> k2DEntries[] = {
    {kCmdRotate, C2D_HANDLER { UNUSED_D; c.rotate(D::F(a, 0)); }},
    {kCmdScale, C2D_HANDLER { UNUSED_D; c.scale(D::F(a, 0), D::F(a, 1)); }},
    {kCmdTranslate, C2D_HANDLER { UNUSED_D; c.translate(D::F(a, 0), D::F(a, 1)); }},
    {kCmdTransform, C2D_HANDLER {
      UNUSED_D;
      c.transform(D::F(a, 0), D::F(a, 1), D::F(a, 2), D::F(a, 3), D::F(a, 4), D::F(a, 5));
    }},
    {kCmdSetTransform, C2D_HANDLER {
      UNUSED_D;
      c.setTransform(D::F(a, 0), D::F(a, 1), D::F(a, 2), D::F(a, 3), D::F(a, 4), D::F(a, 5));
    }},
    {kCmdSave, C2D_HANDLER { UNUSED_D; UNUSED_A; c.save(); }},
    {kCmdRestore, C2D_HANDLER { UNUSED_D; UNUSED_A; c.restore(); }},
    {kCmd2DCopyTexImage, skipCommand},
    {kCmd2DCopyTexSubImage, skipCommand},
    {kCmdBeginPath, C2D_HANDLER { UNUSED_D; UNUSED_A; c.beginPath(); }},
    {kCmdClosePath, C2D_HANDLER { UNUSED_D; UNUSED_A; c.closePath(); }},
    {kCmdMoveTo, C2D_HANDLER { UNUSED_D; c.moveTo(D::F(a, 0), D::F(a, 1)); }},
    {kCmdLineTo, C2D_HANDLER { UNUSED_D; c.lineTo(D::F(a, 0), D::F(a, 1)); }},
    {kCmdFill, C2D_HANDLER { UNUSED_D; UNUSED_A; c.fill(); }},
    {kCmdStroke, C2D_HANDLER { UNUSED_D; UNUSED_A; c.stroke(); }},
    {kCmdBezierCurveTo, C2D_HANDLER {
      UNUSED_D;
      c.bezierCurveTo(D::F(a, 0), D::F(a, 1), D::F(a, 2), D::F(a, 3), D::F(a, 4), D::F(a, 5));
    }},
    {kCmdQuadraticCurveTo, C2D_HANDLER { UNUSED_D; c.quadraticCurveTo(D::F(a, 0), D::F(a, 1), D::F(a, 2), D::F(a, 3)); }},
    {kCmdArc, C2D_HANDLER {
      UNUSED_D;
      // Exactly 1 is anticlockwise.
      c.nativeArc(a[5] == 1, D::F(a, 0), D::F(a, 1), D::F(a, 2), D::F(a, 3), D::F(a, 4));
    }},
    {kCmdSetFontPath, C2D_HANDLER { c.nativeSetFontPath(std::string(d.text(a))); }},
    {kCmdSetTextBaseline, C2D_HANDLER { c.nativeSetTextBaseline(std::string(d.text(a))); }},
    {kCmdSetTextAlign, C2D_HANDLER { c.nativeSetTextAlign(std::string(d.text(a))); }},
    {kCmdDrawImage, C2D_HANDLER {
      UNUSED_D;
      // n is 3, 5 or 9: the image and then n - 1 numbers; other counts skip.
      const uint32_t n = a[0];
      if (n != 3 && n != 5 && n != 9) return;
      float numbers[8];
      std::memcpy(numbers, a + 2, (n - 1) * sizeof(float));
      c.nativeDrawImage(D::image(c, a[1]), numbers, int(n - 1));
    }},
    {kCmdSetGlobalAlpha, C2D_HANDLER { UNUSED_D; c.nativeSetGlobalAlpha(D::F(a, 0)); }},
    {kCmdSetFillStyle, C2D_HANDLER { UNUSED_D; c.nativeSetFillStyle(a[0]); }},
    {kCmdSetLineWidth, C2D_HANDLER { UNUSED_D; c.nativeSetLineWidth(D::F(a, 0)); }},
    {kCmdSetLineCap, C2D_HANDLER { UNUSED_D; c.nativeSetLineCap(D::I(a, 0)); }},
    {kCmdSetLineJoin, C2D_HANDLER { UNUSED_D; c.nativeSetLineJoin(D::I(a, 0)); }},
    {kCmdSetMiterLimit, C2D_HANDLER { UNUSED_D; c.nativeSetMiterLimit(D::F(a, 0)); }},
    {kCmdSetImageSmoothing, C2D_HANDLER { UNUSED_D; c.nativeSetImageSmoothing(a[0] != 0); }},
    {kCmdSetStrokeStyle, C2D_HANDLER { UNUSED_D; c.nativeSetStrokeStyle(a[0]); }},
    {kCmdSetFontInfo, C2D_HANDLER { UNUSED_D; c.nativeSetFontInfo(D::F(a, 0), a[1] == 1, a[2] == 1); }},
    {kCmdClearRect, C2D_HANDLER { UNUSED_D; c.clearRect(D::F(a, 0), D::F(a, 1), D::F(a, 2), D::F(a, 3)); }},
    {kCmdClip, C2D_HANDLER { UNUSED_D; UNUSED_A; c.clip(); }},
    {kCmdFillRect, C2D_HANDLER { UNUSED_D; c.fillRect(D::F(a, 0), D::F(a, 1), D::F(a, 2), D::F(a, 3)); }},
    {kCmdRect, C2D_HANDLER { UNUSED_D; c.rect(D::F(a, 0), D::F(a, 1), D::F(a, 2), D::F(a, 3)); }},
    {kCmdStrokeText, C2D_HANDLER { c.strokeText(d.text(a), D::F(a, 0), D::F(a, 1)); }},
    {kCmdFillText, C2D_HANDLER { c.fillText(d.text(a), D::F(a, 0), D::F(a, 1)); }},
    {kCmd2DSetCanvasWidth, C2D_HANDLER { UNUSED_D; c.setCanvasWidth(D::I(a, 0)); }},
    {kCmd2DSetCanvasHeight, C2D_HANDLER { UNUSED_D; c.setCanvasHeight(D::I(a, 0)); }},
};

// The same check as for WebGL; it is also why the commands that do nothing on a 2D context must
// still be listed.
static_assert(coversFamily(kBatchCanvas2D, k2DEntries), "one handler for each 2D command of the batch table");
constexpr auto k2DHandlers = denseHandlers<kBatch2DFirst, kBatch2DLast>(k2DEntries);

// A canvas size from the words: a negative one is refused.
bool acceptableSize(int32_t size, const char* what) {
  // Zero is accepted. The word 0xffffffff reads as -1, is logged and refused, and the canvas keeps
  // its size.
  if (size >= 0) return true;
  logMessage(LOG_WARNING, "glbatch: canvas %s %d is refused", what, size);
  return false;
}

}  // namespace

#undef GL_HANDLER
#undef C2D_HANDLER
#undef UNUSED_D
#undef UNUSED_A

void BatchDecoder::reportLost() {
  // Without this guard, each command that follows a failed selection would log its own error.
  if (lostReported_) return;
  lostReported_ = true;
  logMessage(LOG_ERROR, "glbatch: gl context is lost");
}

// True only when the selected context has a WebGL side, so a caller may use selected_->webgl
// without another test. On false the caller skips the command, and the flush goes on with the next
// one.
bool BatchDecoder::needWebGL(uint32_t id) {
  BatchContext* selected = batch_.selected_;
  if (!selected) {
    reportLost();
    return false;
  }
  if (selected->webgl) return true;
  // The log names the first offending command; later ones in this flush are skipped silently.
  if (!mismatchReported_) {
    mismatchReported_ = true;
    logMessage(LOG_WARNING, "glbatch: WebGL command %u is skipped on a 2D context", id);
  }
  return false;
}

// The counterpart of needWebGL() for canvas2d. Since the mismatch flag is shared, a 2D command on
// a WebGL context is not logged if the other mismatch was logged earlier in the flush.
bool BatchDecoder::need2D(uint32_t id) {
  BatchContext* selected = batch_.selected_;
  if (!selected) {
    reportLost();
    return false;
  }
  if (selected->canvas2d) return true;
  if (!mismatchReported_) {
    mismatchReported_ = true;
    logMessage(LOG_WARNING, "glbatch: 2D command %u is skipped on a WebGL context", id);
  }
  return false;
}

void BatchDecoder::select(uint32_t id) {
  BatchContext* context = batch_.contextById(id);
  // Stored even when null: commands meant for a lost context must be skipped, not performed on the
  // context selected before.
  batch_.selected_ = context;
  if (context) {
    lostReported_ = false;
  } else {
    // The rest of the buffer is skipped command by command until a select
    // names a live context; the loss is reported once.
    lostReported_ = false;
    // The flag has just been cleared, so each select of a missing context logs once, and the
    // commands after it stay quiet.
    reportLost();
  }
}

void BatchDecoder::run(const uint32_t* words, uint32_t count) {
  // words[0] is read next, so there must be at least one word.
  if (count < 1) return;
  // With no selection left from an earlier flush, a buffer must begin with a select. Otherwise the
  // whole buffer is dropped, even if a select comes later in it.
  if (!batch_.selected_ && words[0] != kCmdSelect) {
    logMessage(LOG_ERROR, "glbatch: gl context is lost");
    return;
  }
  uint32_t index = 0;
  // Keeps index below count, which measureBatchCommand() requires because it reads words[index] at
  // once.
  while (index < count) {
    // Must come before any argument is read: it fills span_ and establishes that the command's
    // words are inside the buffer.
    switch (measureBatchCommand(words, count, index, &span_)) {
      case kMeasureOk:
        break;
      case kMeasureUnknown:
        // An unknown id has no known length, so the start of the next command cannot be found and
        // the flush has to end. Commands already performed keep their effect.
        logMessage(LOG_DEBUG, "glbatch unknown command: %u", words[index]);
        return;
      case kMeasureOverrun:
        logMessage(LOG_ERROR, "glbatch: command %u at word %u runs past the %u words of the buffer; the rest is dropped",
                   words[index], index, count);
        return;
    }
    const uint32_t id = span_.id;
    // Argument words start right after the id, so a[0] in a handler is words[index + 1].
    const uint32_t* args = words + index + 1;
    // The upper bounds alone are enough because measuring has already placed the id in one of the
    // three ranges. This order of tests relies on WebGL ids lying below the 2D ids, and those
    // below the control ids.
    if (id <= kBatchWebGLLast) {
      // needWebGL() has to run first, as it is what rules out a null selected_ or webgl here.
      if (needWebGL(id)) kWebGLHandlers[id - kBatchWebGLFirst](*this, *batch_.selected_->webgl, args);
    } else if (id <= kBatch2DLast) {
      // The skipped copies need no context.
      if (id == kCmd2DCopyTexImage || id == kCmd2DCopyTexSubImage) {
        // nothing
      } else if (need2D(id)) {
        // Reached only after need2D() has found a canvas2d on the selected context.
        k2DHandlers[id - kBatch2DFirst](*this, *batch_.selected_->canvas2d, args);
      }
    } else {
      switch (id) {
        // The one command that works without a selected context, and the way back to a live one
        // after a loss.
        case kCmdSelect:
          select(args[0]);
          break;
        // Stepped over without a context check, so it logs nothing even when no context is
        // selected.
        case kCmdWebGLCopyTexImage:
          break;
        case kCmdDrawToDrawingBuffer:
          if (needWebGL(id)) batch_.selected_->webgl->drawToDrawingBuffer();
          break;
        case kCmdSetCanvasWidth:
          // The context is checked before the size, so a negative width sent to a 2D context is
          // reported as a mismatch and not as a refused size.
          if (needWebGL(id) && acceptableSize(I(args, 0), "width")) {
            batch_.selected_->webgl->setCanvasWidth(I(args, 0));
          }
          break;
        case kCmdSetCanvasHeight:
          if (needWebGL(id) && acceptableSize(I(args, 0), "height")) {
            batch_.selected_->webgl->setCanvasHeight(I(args, 0));
          }
          break;
        // A control id that is in the command table but has no case here is passed over, and the
        // flush goes on.
        default:
          break;
      }
    }
    // The length includes the id, so it is at least 1 and the loop moves on; it never exceeds the
    // words left, so index cannot pass count. A command with two fixed words and the text "hello"
    // takes 1 + 2 + 2 = 5 words, as five bytes and the NUL need two words. Skipped commands
    // advance in the same way.
    index += span_.length;
  }
}

void GLBatch::flushCommands(const uint32_t* words, uint32_t count) {
  // An empty or null buffer does nothing and leaves the selection alone.
  if (count < 1 || !words) return;
  // Objects released while commands run must not take the batch with them.
  ObjectRef<GLBatch> keep(this);
  // Made anew for each flush, so both report flags start clear. It is declared after keep and so
  // destroyed before it, which keeps its reference to the batch valid throughout.
  BatchDecoder decoder(*this);
  decoder.run(words, count);
}

}  // namespace vorel
