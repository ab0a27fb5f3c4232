// Drawing a recorded frame: one vertex and one index upload, then every
// call in order through the stencil buffer, the clip target and the
// textures. Redundant texture binds, stencil and blend changes and uniform
// uploads are skipped through the records.

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>

#include "runtime/render/canvas2d/image_command.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/text/text_command.h"
#include "runtime/render/text/text_draw.h"
#include "runtime/render/vector/vector_gl_backend.h"

namespace vorel {

namespace {

// A texture record that matches no GL name: the next bind always happens.
constexpr uint32_t kUnknownTexture = 0xFFFFFFFFu;

// The stencil bit of the clips' intersection while a frame composites or
// draws through it; the 7 bits below count a fill's winding.
constexpr int32_t kClipMark = 0x80;

bool isSourceOver(const uint32_t blend[4]) {
  return blend[0] == GL_ONE && blend[1] == GL_ONE_MINUS_SRC_ALPHA && blend[2] == GL_ONE &&
         blend[3] == GL_ONE_MINUS_SRC_ALPHA;
}

// The block's type travels as a float uniform.
bool isShaderType(const FragUniforms& block, VectorShaderType type) {
  return block.type == static_cast<float>(type);
}

const void* indexOffset(int32_t first) {
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * sizeof(uint16_t));
}

}  // namespace

void VectorGLBackend::setupGL(int32_t flipY) {
  gl_.useProgram(program_);
  currentProgram_ = program_;
  gl_.enable(GL_CULL_FACE);
  gl_.cullFace(GL_BACK);
  GLenum front = frontFace_;
  if (flipY) front = front == GL_CW ? GL_CCW : GL_CW;
  gl_.frontFace(front);
  gl_.enable(GL_BLEND);
  gl_.disable(GL_DEPTH_TEST);
  gl_.disable(GL_SCISSOR_TEST);
  gl_.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_.stencilMask(0xFFFFFFFFu);
  gl_.stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  gl_.stencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
  gl_.activeTexture(GL_TEXTURE0);
  gl_.bindTexture(GL_TEXTURE_2D, 0);
  boundTexture_ = 0;
  stencilMask_ = 0xFFFFFFFFu;
  stencilFunc_ = GL_ALWAYS;
  stencilFuncRef_ = 0;
  stencilFuncMask_ = 0xFFFFFFFFu;
  for (uint32_t& factor : blendRecord_) factor = GL_INVALID_ENUM;
  lastUniformBlock_ = -1;
  plainStrokeMult_ = -1;
  plainColor_[0] = -1;
}

void VectorGLBackend::useProgram(uint32_t program) {
  if (currentProgram_ == program) return;
  gl_.useProgram(program);
  currentProgram_ = program;
}

bool VectorGLBackend::isPlainBlock(const FragUniforms& block) {
  if (isShaderType(block, VECTOR_SHADER_STENCIL)) return true;
  if (!isShaderType(block, VECTOR_SHADER_GRADIENT) || block.strokeThr >= 0) return false;
  // No scissor: an empty scissor matrix with unit extent and scale, which
  // makes the main program's scissor mask 1 everywhere.
  for (float m : block.scissorMat) {
    if (m != 0) return false;
  }
  if (block.scissorExt[0] != 1 || block.scissorExt[1] != 1 || block.scissorScale[0] != 1 ||
      block.scissorScale[1] != 1) {
    return false;
  }
  return std::equal(block.innerCol, block.innerCol + 4, block.outerCol);
}

bool VectorGLBackend::isOpaqueOver(const FragUniforms& block, const uint32_t blend[4]) {
  return isSourceOver(blend) && isShaderType(block, VECTOR_SHADER_GRADIENT) && block.innerCol[3] == 1.0f &&
         isPlainBlock(block);
}

void VectorGLBackend::bindGeometryBuffers() {
  gl_.bindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  gl_.enableVertexAttribArray(0);
  gl_.enableVertexAttribArray(1);
  gl_.vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(VectorVertex), reinterpret_cast<const void*>(0));
  gl_.vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(VectorVertex),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
  gl_.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  geometryBound_ = true;
  boundBase_ = 0;
}

void VectorGLBackend::bindVertexBase(uint32_t base) {
  if (boundBase_ == base) return;
  const size_t at = static_cast<size_t>(base) * sizeof(VectorVertex);
  gl_.vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(VectorVertex), reinterpret_cast<const void*>(at));
  gl_.vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(VectorVertex),
                          reinterpret_cast<const void*>(at + 2 * sizeof(float)));
  boundBase_ = base;
}

void VectorGLBackend::drawRuns(uint32_t mode, const RunRange& range) {
  for (int32_t i = 0; i < range.count; ++i) {
    const IndexRun& run = runs_[static_cast<size_t>(range.first + i)];
    if (run.count <= 0) continue;
    bindVertexBase(run.base);
    gl_.drawElements(mode, run.count, GL_UNSIGNED_SHORT, indexOffset(run.offset));
  }
}

void VectorGLBackend::drawVertexArray(size_t first, int32_t count) {
  bindVertexBase(0);
  gl_.drawArrays(GL_TRIANGLES, static_cast<GLint>(first), count);
}

void VectorGLBackend::bindTextureName(uint32_t name) {
  if (boundTexture_ == name) return;
  gl_.bindTexture(GL_TEXTURE_2D, name);
  boundTexture_ = name;
}

void VectorGLBackend::setUniformBlock(int32_t offset, int32_t image) {
  const FragUniforms& block = uniforms_[static_cast<size_t>(offset)];
  if (plainProgram_ && isPlainBlock(block)) {
    useProgram(plainProgram_);
    // A stencil pass writes no colour: its colour need not change.
    if (!isShaderType(block, VECTOR_SHADER_STENCIL) && !std::equal(block.innerCol, block.innerCol + 4, plainColor_)) {
      gl_.uniform4fv(plainLocColor_, 1, block.innerCol);
      std::copy(block.innerCol, block.innerCol + 4, plainColor_);
    }
    if (block.strokeMult != plainStrokeMult_) {
      gl_.uniform1f(plainLocStrokeMult_, block.strokeMult);
      plainStrokeMult_ = block.strokeMult;
    }
  } else {
    useProgram(program_);
    if (offset != lastUniformBlock_) {
      bool same = lastUniformBlock_ >= 0 &&
                  std::memcmp(&block, &uniforms_[static_cast<size_t>(lastUniformBlock_)], sizeof block) == 0;
      if (!same) gl_.uniform4fv(locFrag_, 11, reinterpret_cast<const float*>(&block));
      lastUniformBlock_ = offset;
    }
  }
  if (image != 0) {
    bindTextureName(textureName(image));
    checkError("tex paint tex");
  } else if (boundTexture_ != 0) {
    bindTextureName(0);
  }
}

void VectorGLBackend::setStencilFunc(uint32_t func, int32_t ref, uint32_t mask) {
  if (stencilFunc_ == func && stencilFuncRef_ == ref && stencilFuncMask_ == mask) return;
  gl_.stencilFunc(func, ref, mask);
  stencilFunc_ = func;
  stencilFuncRef_ = ref;
  stencilFuncMask_ = mask;
}

void VectorGLBackend::setStencilMask(uint32_t mask) {
  if (stencilMask_ == mask) return;
  gl_.stencilMask(mask);
  stencilMask_ = mask;
}

void VectorGLBackend::drawFill(const VectorCall& call) {
  gl_.enable(GL_STENCIL_TEST);
  // Through a clip's mark the winding counts keep out of the mark's bit.
  setStencilMask(clipRef_ ? 0x7F : 0xFF);
  setStencilFunc(GL_ALWAYS);
  gl_.colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  setUniformBlock(call.uniformOffset, 0);
  checkError("fill simple");
  gl_.stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
  gl_.stencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
  gl_.disable(GL_CULL_FACE);
  drawRuns(GL_TRIANGLES, call.fillRuns);
  gl_.enable(GL_CULL_FACE);
  gl_.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  setUniformBlock(call.uniformOffset + 1, call.image);
  checkError("fill fill");
  if (flags_ & kVectorFlagAntialias) {
    setStencilFunc(GL_EQUAL, static_cast<int32_t>(clipRef_));
    gl_.stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    drawRuns(GL_TRIANGLE_STRIP, call.fringeRuns);
  }
  // Inside: a winding count other than 0 (and, through a clip's mark, the
  // mark set: the value above the bare mark).
  if (clipRef_) {
    setStencilFunc(GL_LESS, static_cast<int32_t>(clipRef_));
  } else {
    setStencilFunc(GL_NOTEQUAL);
  }
  gl_.stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  // The cover quad's edge cover is whole.
  const bool opaque = isOpaqueOver(uniforms_[static_cast<size_t>(call.uniformOffset + 1)], call.blend);
  if (opaque) gl_.disable(GL_BLEND);
  drawVertexArray(static_cast<size_t>(call.triangleOffset), call.triangleCount);
  if (opaque) gl_.enable(GL_BLEND);
  gl_.disable(GL_STENCIL_TEST);
}

bool VectorGLBackend::clearForWholeFill(const VectorCall& call) {
  if (call.pathCount != 1 || call.image != 0 || clipRef_ != 0 || (clipTarget_ && clipTarget_->active)) return false;
  const FragUniforms& block = uniforms_[static_cast<size_t>(call.uniformOffset)];
  if (!isOpaqueOver(block, call.blend)) return false;
  // Four corners of an upright rectangle: two x values, two y values.
  const VectorGLPath& path = paths_[static_cast<size_t>(call.pathOffset)];
  if (path.fillCount != 4) return false;
  const VectorVertex* corner = &verts_[path.fillOffset];
  float left = corner[0].x, right = corner[0].x, top = corner[0].y, bottom = corner[0].y;
  for (int i = 1; i < 4; ++i) {
    left = std::min(left, corner[i].x);
    right = std::max(right, corner[i].x);
    top = std::min(top, corner[i].y);
    bottom = std::max(bottom, corner[i].y);
  }
  bool seen[4] = {false, false, false, false};
  for (int i = 0; i < 4; ++i) {
    const bool atLeft = corner[i].x == left, atRight = corner[i].x == right;
    const bool atTop = corner[i].y == top, atBottom = corner[i].y == bottom;
    if (!(atLeft || atRight) || !(atTop || atBottom)) return false;
    seen[(atRight ? 1 : 0) + (atBottom ? 2 : 0)] = true;
  }
  if (!(seen[0] && seen[1] && seen[2] && seen[3])) return false;
  // Every pixel centre inside it (the anti-aliased edge, when there is
  // one, insets the rectangle by half a pixel and covers the border whole),
  // with pixels the size of the view's units.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (viewport[0] != 0 || viewport[1] != 0 || static_cast<float>(viewport[2]) != viewWidth_ ||
      static_cast<float>(viewport[3]) != viewHeight_) {
    return false;
  }
  if (left > 0.5f || top > 0.5f || right < viewWidth_ - 0.5f || bottom < viewHeight_ - 0.5f) return false;
  // The clear keeps to the viewport; the scissor box and the clear colour
  // are put back as they were.
  GLint box[4];
  GLfloat clearColour[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
  gl_.scissor(0, 0, viewport[2], viewport[3]);
  gl_.enable(GL_SCISSOR_TEST);
  gl_.clearColor(block.innerCol[0], block.innerCol[1], block.innerCol[2], block.innerCol[3]);
  gl_.clear(GL_COLOR_BUFFER_BIT);
  gl_.disable(GL_SCISSOR_TEST);
  gl_.scissor(box[0], box[1], box[2], box[3]);
  gl_.clearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
  return true;
}

void VectorGLBackend::drawConvexFill(const VectorCall& call) {
  if (clearForWholeFill(call)) return;
  setUniformBlock(call.uniformOffset, call.image);
  checkError("convex fill");
  // Inside the fringe the edge cover is whole: an opaque colour there
  // replaces what is under it, and a software GL skips reading the target
  // (and drops what earlier draws left in tiles it covers whole).
  const bool opaque = isOpaqueOver(uniforms_[static_cast<size_t>(call.uniformOffset)], call.blend);
  if (opaque) gl_.disable(GL_BLEND);
  drawRuns(GL_TRIANGLES, call.fillRuns);
  if (opaque) gl_.enable(GL_BLEND);
  drawRuns(GL_TRIANGLE_STRIP, call.fringeRuns);
}

void VectorGLBackend::drawClipQuad() {
  drawVertexArray(static_cast<size_t>(clipTarget_->quadOffset), 6);
}

// The intersection of the clips in force, as the mark bit in the target's
// stencil: the whole target is marked, then each clip's fill counts its
// winding in the lower bits and takes the mark from what it leaves out.
void VectorGLBackend::markClipStencil() {
  gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_.enable(GL_STENCIL_TEST);
  gl_.disable(GL_CULL_FACE);
  gl_.colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  setUniformBlock(clipStack_.back().uniformOffset, 0);
  checkError("clip");
  setStencilMask(0xFF);
  setStencilFunc(GL_ALWAYS, kClipMark);
  gl_.stencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
  drawClipQuad();
  for (const VectorCall& clip : clipStack_) {
    setStencilMask(0x7F);
    setStencilFunc(GL_ALWAYS);
    gl_.stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    gl_.stencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    drawRuns(GL_TRIANGLES, clip.fillRuns);
    // Marked with a winding of 0: outside this clip.
    setStencilMask(kClipMark);
    setStencilFunc(GL_EQUAL, kClipMark);
    gl_.stencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
    drawClipQuad();
    setStencilMask(0x7F);
    setStencilFunc(GL_ALWAYS);
    gl_.stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    drawClipQuad();
  }
  gl_.stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  gl_.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_.enable(GL_CULL_FACE);
}

// Draws that use no stencil of their own keep to the clips' mark.
void VectorGLBackend::enableClipMarkTest() {
  gl_.enable(GL_STENCIL_TEST);
  setStencilFunc(GL_EQUAL, kClipMark, kClipMark);
  gl_.stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void VectorGLBackend::clearClipStencil() {
  setStencilMask(0xFF);
  gl_.clear(GL_STENCIL_BUFFER_BIT);
  gl_.stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  gl_.disable(GL_STENCIL_TEST);
}

void VectorGLBackend::drawStroke(const VectorCall& call) {
  if (call.fringeRuns.count <= 0) return;
  if (call.nonZero) {
    drawNonZeroStroke(call);
    return;
  }
  const int32_t inside = static_cast<int32_t>(clipRef_);
  gl_.enable(GL_STENCIL_TEST);
  setStencilMask(clipRef_ ? 0x7F : 0xFF);
  // Each pass over every run of the stroke before the next pass, so that
  // a stroke in several runs still covers each pixel once.
  // The stroke body without overlap.
  setStencilFunc(GL_EQUAL, inside);
  gl_.stencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  setUniformBlock(call.uniformOffset + 1, call.image);
  checkError("stroke fill 0");
  drawRuns(GL_TRIANGLE_STRIP, call.fringeRuns);
  // The anti-aliased edges.
  setUniformBlock(call.uniformOffset, call.image);
  setStencilFunc(GL_EQUAL, inside);
  gl_.stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  drawRuns(GL_TRIANGLE_STRIP, call.fringeRuns);
  clearStrokeStencil(call);
}

// The stencil under the stroke's strip back to 0, and the test off.
void VectorGLBackend::clearStrokeStencil(const VectorCall& call) {
  gl_.colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  setStencilFunc(GL_ALWAYS);
  gl_.stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  checkError("stroke stencil clear");
  drawRuns(GL_TRIANGLE_STRIP, call.fringeRuns);
  gl_.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_.disable(GL_STENCIL_TEST);
}

// A stroke whose strip folds over itself, filled as the browser fills a
// stroke's outline: the strip's triangles count their winding in the
// stencil (the parts where the inner edge ran backwards count against the
// rest, as a ring around a small circle keeps its hole), then the strip
// paints, once per pixel, where the count is not 0: the solid body first,
// then the anti-aliased edges.
void VectorGLBackend::drawNonZeroStroke(const VectorCall& call) {
  gl_.enable(GL_STENCIL_TEST);
  gl_.disable(GL_CULL_FACE);  // the folded parts face the other way
  setStencilMask(clipRef_ ? 0x7F : 0xFF);
  gl_.colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  setStencilFunc(GL_ALWAYS);
  gl_.stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
  gl_.stencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
  setUniformBlock(call.uniformOffset, call.image);
  checkError("stroke winding");
  drawRuns(GL_TRIANGLE_STRIP, call.fringeRuns);
  gl_.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Inside: a count other than 0 (through a clip's mark, the mark set
  // too: the value above the bare mark). Each pixel painted clears it.
  if (clipRef_) {
    setStencilFunc(GL_LESS, static_cast<int32_t>(clipRef_));
  } else {
    setStencilFunc(GL_NOTEQUAL);
  }
  gl_.stencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
  setUniformBlock(call.uniformOffset + 1, call.image);
  drawRuns(GL_TRIANGLE_STRIP, call.fringeRuns);
  setUniformBlock(call.uniformOffset, call.image);
  drawRuns(GL_TRIANGLE_STRIP, call.fringeRuns);
  // What the strip counted and did not paint goes back to 0.
  clearStrokeStencil(call);
  gl_.enable(GL_CULL_FACE);
}

void VectorGLBackend::bindClipTarget() {
  gl_.bindFramebuffer(GL_FRAMEBUFFER, clipTarget_->framebuffer);
  gl_.clearColor(0, 0, 0, 0);
  gl_.clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void VectorGLBackend::compositeClip() {
  if (!clipTarget_ || !clipTarget_->active || !clipTarget_->dirty || clipStack_.empty()) return;
  VectorCall& top = clipStack_.back();
  markClipStencil();
  gl_.enable(GL_STENCIL_TEST);
  setStencilFunc(GL_EQUAL, kClipMark, kClipMark);
  // What was drawn in the target is a source-over picture of its own.
  const uint32_t over[4] = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
  if (!std::equal(over, over + 4, blendRecord_)) {
    std::copy(over, over + 4, blendRecord_);
    gl_.blendFuncSeparate(over[0], over[1], over[2], over[3]);
  }

  // The clip target's picture, through the stencil, onto the framebuffer.
  FragUniforms& block = uniforms_[static_cast<size_t>(top.uniformOffset)];
  std::memset(&block, 0, sizeof block);
  block.strokeThr = -1.0f;
  block.type = VECTOR_SHADER_TEXTURED_QUAD;
  block.innerCol[3] = 1.0f;
  lastUniformBlock_ = -1;
  setUniformBlock(top.uniformOffset, 0);
  gl_.disable(GL_CULL_FACE);
  bindTextureName(clipTarget_->texture);
  drawClipQuad();
  gl_.enable(GL_CULL_FACE);
  clearClipStencil();
  clipTarget_->dirty = false;
}

void VectorGLBackend::drawClipPush(const VectorCall& call) {
  compositeClip();
  clipStack_.push_back(call);
  // A fresh block for the composite, which rewrites the one it uses.
  FragUniforms copy = uniforms_[static_cast<size_t>(call.uniformOffset)];
  clipStack_.back().uniformOffset = allocUniforms(1);
  uniforms_.back() = copy;
  clipTarget_->active = true;
  bindClipTarget();
}

void VectorGLBackend::drawClipPop() {
  compositeClip();
  if (!clipStack_.empty()) {
    clipStack_.pop_back();
    if (clipStack_.empty()) clipTarget_->active = false;
  }
  if (clipTarget_ && clipTarget_->active) {
    bindClipTarget();
  } else {
    // Nothing may have been composited (an empty clip): drawing goes back
    // to the target in any case.
    gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  }
}

// Texts that follow each other with the same blend and the same uniform
// block draw together: one call per atlas page rather than one per text.
// Returns the index of the last call drawn.
size_t VectorGLBackend::drawTexts(size_t first) {
  const VectorCall& head = calls_[first];
  size_t last = first;
  while (last + 1 < calls_.size()) {
    const VectorCall& next = calls_[last + 1];
    if (next.type != VECTOR_CALL_TEXT || next.ramp != head.ramp || !std::equal(next.blend, next.blend + 4, head.blend)) {
      break;
    }
    if (next.uniformOffset != head.uniformOffset &&
        std::memcmp(&uniforms_[static_cast<size_t>(next.uniformOffset)],
                    &uniforms_[static_cast<size_t>(head.uniformOffset)], sizeof(FragUniforms)) != 0) {
      break;
    }
    ++last;
  }
  setUniformBlock(head.uniformOffset, 0);
  checkError("textCmd");
  if (head.ramp != 0) {
    gl_.activeTexture(GL_TEXTURE1);
    gl_.bindTexture(GL_TEXTURE_2D, head.ramp);
    gl_.activeTexture(GL_TEXTURE0);
  }
  textBatch_.clear();
  for (size_t i = first; i <= last; ++i) {
    int32_t image = calls_[i].image;
    if (image < 0 || static_cast<size_t>(image) >= textCommands_.size()) continue;
    textBatch_.push_back(textCommands_[static_cast<size_t>(image)].get());
  }
  // The run shares one uniform block, so its first call speaks for all.
  const FragUniforms& block = uniforms_[static_cast<size_t>(head.uniformOffset)];
  TextPrograms programs;
  if (head.plainText) {
    useProgram(textProgram_);
    programs = {programs_->textCoverage, textProgram_};
  }
  // A mirroring transform turns the text's quads over: they are drawn
  // whichever way they face.
  gl_.disable(GL_CULL_FACE);
  const uint32_t left = drawTextCommands(*textAtlas_, gl_, textBatch_.data(), textBatch_.size(), block.innerCol[3],
                                         programs);
  gl_.enable(GL_CULL_FACE);
  if (left != 0) currentProgram_ = left;
  for (size_t i = first; i <= last; ++i) {
    int32_t image = calls_[i].image;
    if (image >= 0 && static_cast<size_t>(image) < textCommands_.size()) textCommands_[static_cast<size_t>(image)].reset();
  }
  textBatch_.clear();
  if (head.ramp != 0) {
    gl_.activeTexture(GL_TEXTURE1);
    gl_.bindTexture(GL_TEXTURE_2D, 0);
    gl_.activeTexture(GL_TEXTURE0);
  }
  boundTexture_ = kUnknownTexture;
  return last;
}

void VectorGLBackend::drawImages(const VectorCall& call) {
  setUniformBlock(call.uniformOffset, 0);
  gl_.disable(GL_CULL_FACE);
  checkError("imageCmd");
  ImageCommand& first = *imageCommands_[static_cast<size_t>(call.commandOffset)];
  uint32_t texture = first.resolveTexture(gl_);
  boundTexture_ = kUnknownTexture;  // an upload may have bound another texture
  if (texture == 0) {
    // An image that has not loaded (or does not decode) draws nothing,
    // rather than the black of a texture without storage.
    gl_.enable(GL_CULL_FACE);
    for (int32_t i = 0; i < call.spriteCount; ++i) imageCommands_[static_cast<size_t>(call.commandOffset + i)].reset();
    return;
  }
  bindTextureName(texture);
  gl_.bindBuffer(GL_ARRAY_BUFFER, spriteBuffer_);
  gl_.vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<const void*>(0));
  gl_.vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
  gl_.enableVertexAttribArray(2);
  gl_.vertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                          reinterpret_cast<const void*>(4 * sizeof(float)));
  if (spriteProgram_) useProgram(spriteProgram_);
  // Without smoothing the texture is sampled at its nearest texel for this
  // draw; its own filters (an image's, or a page's WebGL texture's) are put
  // back after.
  GLint minFilter = GL_LINEAR;
  GLint magFilter = GL_LINEAR;
  if (call.nearest) {
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  gl_.drawArrays(GL_TRIANGLES, call.spriteOffset * 6, call.spriteCount * 6);
  if (call.nearest) {
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  }
  gl_.disableVertexAttribArray(2);
  gl_.enable(GL_CULL_FACE);
  geometryBound_ = false;
  for (int32_t i = 0; i < call.spriteCount; ++i) imageCommands_[static_cast<size_t>(call.commandOffset + i)].reset();
}

void VectorGLBackend::clearOutside(const VectorCall& call) {
  if (!geometryBound_) bindGeometryBuffers();
  gl_.enable(GL_STENCIL_TEST);
  gl_.disable(GL_CULL_FACE);
  gl_.colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  setUniformBlock(call.outsideUniform, 0);
  // The shape in the lower bits: a fill by its winding, edges and other
  // shapes by their cover.
  setStencilMask(0x7F);
  setStencilFunc(GL_ALWAYS, 1);
  switch (call.type) {
    case VECTOR_CALL_FILL:
      gl_.stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
      gl_.stencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
      drawRuns(GL_TRIANGLES, call.fillRuns);
      gl_.stencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
      drawRuns(GL_TRIANGLE_STRIP, call.fringeRuns);
      break;
    case VECTOR_CALL_CONVEX_FILL:
      gl_.stencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
      drawRuns(GL_TRIANGLES, call.fillRuns);
      drawRuns(GL_TRIANGLE_STRIP, call.fringeRuns);
      break;
    case VECTOR_CALL_STROKE:
      if (call.nonZero) {
        // Its shape is where the strip's winding is not 0.
        gl_.stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
        gl_.stencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
      } else {
        gl_.stencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
      }
      drawRuns(GL_TRIANGLE_STRIP, call.fringeRuns);
      break;
    case VECTOR_CALL_IMAGE:
      gl_.stencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
      gl_.bindBuffer(GL_ARRAY_BUFFER, spriteBuffer_);
      gl_.vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<const void*>(0));
      gl_.vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                              reinterpret_cast<const void*>(2 * sizeof(float)));
      gl_.drawArrays(GL_TRIANGLES, call.spriteOffset * 6, call.spriteCount * 6);
      bindGeometryBuffers();
      break;
    default:
      break;
  }
  // Everything else (inside the clips' mark when drawing through it) clears.
  gl_.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const uint32_t erase[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
  if (!std::equal(erase, erase + 4, blendRecord_)) {
    std::copy(erase, erase + 4, blendRecord_);
    gl_.blendFuncSeparate(erase[0], erase[1], erase[2], erase[3]);
  }
  setStencilFunc(GL_EQUAL, static_cast<int32_t>(clipRef_), 0xFF);
  gl_.stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  drawVertexArray(static_cast<size_t>(call.outsideOffset), 6);
  // The lower bits back to 0; a clip's mark stays.
  setStencilMask(0x7F);
  gl_.clear(GL_STENCIL_BUFFER_BIT);
  gl_.enable(GL_CULL_FACE);
  gl_.disable(GL_STENCIL_TEST);
}

void VectorGLBackend::flush(int32_t flipY) {
  lastFlipY_ = flipY;
  closeLastCall();
  if (!calls_.empty()) {
    setupGL(flipY);
    // Upload.
    gl_.bindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    gl_.bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts_.size() * sizeof(VectorVertex)), verts_.data(),
                   GL_STREAM_DRAW);
    if (!sprites_.empty()) {
      gl_.bindBuffer(GL_ARRAY_BUFFER, spriteBuffer_);
      gl_.bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sprites_.size() * sizeof(SpriteVertex)),
                     sprites_.data(), GL_STREAM_DRAW);
    }
    gl_.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    gl_.bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(uint16_t)),
                   indices_.data(), GL_STREAM_DRAW);
    bindGeometryBuffers();
    gl_.disableVertexAttribArray(2);
    gl_.vertexAttrib4f(2, 1, 0, 0, 1);  // the sprite alpha of every draw but image runs
    const float viewSize[2] = {viewWidth_, viewHeight_};
    if (spriteProgram_) {
      gl_.useProgram(spriteProgram_);
      gl_.uniform1i(spriteLocTex_, 0);
      gl_.uniform2fv(spriteLocViewSize_, 1, viewSize);
      gl_.uniform1i(spriteLocFlipY_, flipY);
    }
    if (textProgram_) {
      gl_.useProgram(textProgram_);
      gl_.uniform1i(textLocTex_, 0);
      gl_.uniform2fv(textLocViewSize_, 1, viewSize);
      gl_.uniform1i(textLocFlipY_, flipY);
    }
    if (programs_->textCoverage) {
      gl_.useProgram(programs_->textCoverage);
      gl_.uniform1i(programs_->textCoverageTex, 0);
      gl_.uniform2fv(programs_->textCoverageViewSize, 1, viewSize);
      gl_.uniform1i(programs_->textCoverageFlipY, flipY);
    }
    if (plainProgram_) {
      gl_.useProgram(plainProgram_);
      gl_.uniform2fv(plainLocViewSize_, 1, viewSize);
      gl_.uniform1i(plainLocFlipY_, flipY);
    }
    gl_.useProgram(program_);
    currentProgram_ = program_;
    gl_.uniform1i(locTex_, 0);
    gl_.uniform1i(locRamp_, 1);
    gl_.uniform2fv(locViewSize_, 1, viewSize);
    gl_.uniform1i(locFlipY_, flipY);

    bool afterCommand = false;
    for (size_t index = 0; index < calls_.size(); ++index) {
      const VectorCall& call = calls_[index];
      bool draws = call.type == VECTOR_CALL_FILL || call.type == VECTOR_CALL_CONVEX_FILL ||
                   call.type == VECTOR_CALL_STROKE || call.type == VECTOR_CALL_TEXT || call.type == VECTOR_CALL_IMAGE;
      bool direct = draws && clipTarget_ && clipTarget_->active && !clipStack_.empty() && !isSourceOver(call.blend);
      if (direct) {
        // Onto the target itself, over what the clip held so far.
        if (!geometryBound_) bindGeometryBuffers();
        compositeClip();
        markClipStencil();
        clipRef_ = kClipMark;
        afterCommand = false;
      }
      if (call.type != VECTOR_CALL_CLIP_POP && !std::equal(call.blend, call.blend + 4, blendRecord_)) {
        std::copy(call.blend, call.blend + 4, blendRecord_);
        gl_.blendFuncSeparate(call.blend[0], call.blend[1], call.blend[2], call.blend[3]);
      }
      bool command = call.type == VECTOR_CALL_TEXT || call.type == VECTOR_CALL_IMAGE;
      if (command && !afterCommand) {
        // Text draws from client arrays: no buffer may stay bound.
        gl_.bindBuffer(GL_ARRAY_BUFFER, 0);
        gl_.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        geometryBound_ = false;
      } else if (!command && !geometryBound_) {
        bindGeometryBuffers();
      }
      afterCommand = command;
      switch (call.type) {
        case VECTOR_CALL_FILL:
          drawFill(call);
          break;
        case VECTOR_CALL_CONVEX_FILL:
          if (direct) enableClipMarkTest();
          drawConvexFill(call);
          break;
        case VECTOR_CALL_STROKE:
          drawStroke(call);
          break;
        case VECTOR_CALL_CLIP:
          if (!geometryBound_) bindGeometryBuffers();
          drawClipPush(call);
          break;
        case VECTOR_CALL_CLIP_POP:
          if (!geometryBound_) bindGeometryBuffers();
          drawClipPop();
          break;
        case VECTOR_CALL_TEXT:
          if (direct) enableClipMarkTest();
          index = drawTexts(index);
          break;
        case VECTOR_CALL_IMAGE:
          if (direct) enableClipMarkTest();
          gl_.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
          drawImages(call);
          gl_.bindBuffer(GL_ARRAY_BUFFER, 0);
          break;
        default:
          break;
      }
      if (call.outsideOffset >= 0) clearOutside(call);
      if (direct) {
        clipRef_ = 0;
        clearClipStencil();
        bindClipTarget();
      } else if (draws && clipTarget_ && clipTarget_->active) {
        clipTarget_->dirty = true;
      }
    }
    if (!geometryBound_) bindGeometryBuffers();
    compositeClip();
    if (clipTarget_ && clipTarget_->active) gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_.disableVertexAttribArray(0);
    gl_.disableVertexAttribArray(1);
    gl_.disable(GL_CULL_FACE);
    gl_.bindBuffer(GL_ARRAY_BUFFER, 0);
    gl_.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl_.useProgram(0);
    currentProgram_ = 0;
    if (boundTexture_ != 0) gl_.bindTexture(GL_TEXTURE_2D, 0);
    boundTexture_ = 0;
    checkError("after draw");
  }
  resetFrame();
}

}  // namespace vorel
