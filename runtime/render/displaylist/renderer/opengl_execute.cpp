// OpenGLRenderer::execute: the recorded render commands replayed on the
// renderer's WebGL context.

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstring>

#include "platform/foundation/log.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_filter.h"
#include "runtime/render/displaylist/display_graphics.h"
#include "runtime/render/displaylist/display_text_field.h"
#include "runtime/render/displaylist/renderer/gl_render_buffer.h"
#include "runtime/render/displaylist/renderer/opengl_renderer.h"
#include "runtime/render/displaylist/renderer/render_programs.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {

namespace {

// Gives back a float whose bits were recorded in an integer command word, so 0x3F800000 reads as
// 1.0. The bytes are copied, since a cast would convert the integer's value instead of keeping its
// bits.
float wordFloat(int32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// A texture a display-list object painted, when it has a GL name.
WebGLTexture* paintedTexture(const RenderResource* resource) {
  WebGLTexture* texture = textureOfResource(resource);
  // A texture with name 0 counts as nothing painted. The null goes on to drawTextured or
  // drawFiltered, which then return without drawing.
  return texture && texture->name != 0 ? texture : nullptr;
}

}  // namespace

// Switches GL to the program and points its attributes at the vertex buffer. A program that is
// already current is skipped, so currentProgram_ has to match what GL really uses.
// prepareFrameState clears it at the start of a frame for that reason, which makes the first draw
// set everything again.
void OpenGLRenderer::useRenderProgram(RenderProgram* program) {
  if (!program || program == currentProgram_) return;
  currentProgram_ = program;
  WebGLRenderingContext* gl = webgl_.get();
  gl->useProgram(program->program());
  for (const RenderProgramAttribute& a : program->attributes) {
    // GL reports -1 for an attribute the linked program does not use, and there is nothing to
    // enable for it.
    if (a.location < 0) continue;
    auto index = static_cast<uint32_t>(a.location);
    if (a.name == "aVertexPosition") {
      gl->enableVertexAttribArray(index);
      // A vertex is 20 bytes: x and y as floats at 0, the texture coordinates as floats at 8, four
      // colour bytes at 16. GL ties the pointer to the array buffer bound at this moment, so
      // vertexBuffer_ must be bound before a program is selected.
      gl->vertexAttribPointer(index, 2, GL_FLOAT, false, 20, 0);
    } else if (a.name == "aTextureCoord") {
      gl->enableVertexAttribArray(index);
      gl->vertexAttribPointer(index, 2, GL_FLOAT, false, 20, 8);
    } else if (a.name == "aColor") {
      gl->enableVertexAttribArray(index);
      // Normalized: a colour byte of 255 reaches the shader as 1.0 and 0 as 0.0.
      gl->vertexAttribPointer(index, 4, GL_UNSIGNED_BYTE, true, 20, 16);
    }
  }
  // Values set for another use of this program may be stale for GL.
  for (RenderProgramUniform& u : program->uniforms) u.hasLast = false;
}

// Fills the uniforms of the program in use, matched by name. The built-in names come from the
// renderer, other names from the filter's own values; without a filter those others keep what they
// had. GL writes uniforms to the current program, so useRenderProgram must come first. Callers
// pass -1, -1 when they have no texture size to give.
void OpenGLRenderer::setUniforms(RenderProgram* program, DisplayFilter* filter, float textureWidth,
                                 float textureHeight) {
  if (!program) return;
  WebGLRenderingContext* gl = webgl_.get();
  auto set2 = [gl](RenderProgramUniform& u, float x, float y) {
    // Skips the GL call when the value is the one last sent. useRenderProgram clears hasLast on a
    // switch, so the first use after it does send the value.
    if (u.hasLast && u.last[0] == x && u.last[1] == y) return;
    gl->uniform2f(u.location, x, y);
    u.last[0] = x;
    u.last[1] = y;
    u.hasLast = true;
  };
  auto set1i = [gl](RenderProgramUniform& u, int32_t v) {
    if (u.hasLast && u.last[0] == static_cast<float>(v)) return;
    gl->uniform1i(u.location, v);
    u.last[0] = static_cast<float>(v);
    u.hasLast = true;
  };
  for (RenderProgramUniform& u : program->uniforms) {
    if (u.name == "projectionVector") {
      // Half the viewport, with the height negated: 800 by 600 gives (400, -300). setViewport
      // writes the same pair, and the two formulas must stay equal or the cached value no longer
      // describes the viewport.
      set2(u, viewportWidth_ * 0.5f, viewportHeight_ * -0.5f);
    } else if (u.name == "uTextureSize") {
      set2(u, textureWidth, textureHeight);
    } else if (u.name == "uSampler") {
      set1i(u, 0);
    } else if (u.name == "uSamplerAlphaMask") {
      // Sampler 1 is the texture unit on which the draw methods bind a texture's alpha mask; the
      // colour texture is on unit 0.
      set1i(u, 1);
    } else if (filter) {
      auto found = filter->uniformIndex.find(u.name);
      if (found == filter->uniformIndex.end() || found->second < 0 ||
          static_cast<size_t>(found->second) >= filter->uniforms.size()) {
        logMessage(LOG_WARNING, "filter custom: uniform not defined: %s", u.name.c_str());
        continue;
      }
      const DisplayFilter::Uniform& entry = filter->uniforms[static_cast<size_t>(found->second)];
      // The entry must lie wholly inside the filter's values. The sum is made in size_t so that a
      // large offset plus count cannot overflow 32 bits.
      if (entry.count <= 0 || entry.offset < 0 ||
          static_cast<size_t>(entry.offset) + static_cast<size_t>(entry.count) > filter->values.size()) {
        continue;
      }
      const double* values = filter->values.data() + entry.offset;
      const auto n = static_cast<uint32_t>(entry.count);
      switch (u.type) {
        case GL_FLOAT:
        case GL_FLOAT_VEC2:
        case GL_FLOAT_VEC3:
        case GL_FLOAT_VEC4:
        case GL_FLOAT_MAT3:
        case GL_FLOAT_MAT4: {
          // Filter values are doubles and GL takes floats, so they are converted into a scratch
          // array that is reused between calls. n counts single values, not vectors: a vec4 has n
          // = 4.
          scratch_.assign(values, values + n);
          const float* f = scratch_.data();
          switch (u.type) {
            case GL_FLOAT: gl->uniform1fv(u.location, f, n); break;
            case GL_FLOAT_VEC2: gl->uniform2fv(u.location, f, n); break;
            case GL_FLOAT_VEC3: gl->uniform3fv(u.location, f, n); break;
            case GL_FLOAT_VEC4: gl->uniform4fv(u.location, f, n); break;
            case GL_FLOAT_MAT3: gl->uniformMatrix3fv(u.location, false, f, n); break;
            default: gl->uniformMatrix4fv(u.location, false, f, n); break;
          }
          break;
        }
        case GL_INT:
        case GL_BOOL:
        case GL_SAMPLER_2D:
        case GL_SAMPLER_CUBE:
        case GL_INT_VEC2:
        case GL_BOOL_VEC2:
        case GL_INT_VEC3:
        case GL_BOOL_VEC3:
        case GL_INT_VEC4:
        case GL_BOOL_VEC4: {
          scratchInts_.resize(n);
          for (uint32_t i = 0; i < n; ++i) {
            double v = values[i];
            // Casting a double outside the int32 range, or NaN, is undefined in C++, so those
            // become 0. 2.7 becomes 2 and 3e9 becomes 0.
            scratchInts_[i] = v > -2147483648.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : 0;
          }
          const int32_t* iv = scratchInts_.data();
          switch (u.type) {
            case GL_INT_VEC2:
            case GL_BOOL_VEC2: gl->uniform2iv(u.location, iv, n); break;
            case GL_INT_VEC3:
            case GL_BOOL_VEC3: gl->uniform3iv(u.location, iv, n); break;
            case GL_INT_VEC4:
            case GL_BOOL_VEC4: gl->uniform4iv(u.location, iv, n); break;
            // Plain integers, booleans and samplers are all set as single integers.
            default: gl->uniform1iv(u.location, iv, n); break;
          }
          break;
        }
        default:
          // 2×2 matrices are not set.
          break;
      }
    }
  }
}

// offset counts indices, while GL wants bytes. An index is a 16-bit value, so offset 6, the second
// quad, becomes byte 12.
void OpenGLRenderer::drawElements(int32_t count, int32_t offset) {
  webgl_->drawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, static_cast<int64_t>(offset) * 2);
  ++drawCalls_;
}

// Draws triangles with a plain texture. A texture that has a source texture takes its alpha from
// there and needs the program with two samplers. On a null texture nothing is drawn, and execute
// still moves its offset past the indices.
void OpenGLRenderer::drawTextured(WebGLTexture* texture, int32_t triangles, int32_t offset) {
  if (!texture) return;
  WebGLRenderingContext* gl = webgl_.get();
  WebGLTexture* mask = texture->getSource();
  RenderProgram* program = programs_->get(mask ? kProgramEtcAlpha : kProgramTexture);
  if (mask) {
    gl->activeTexture(GL_TEXTURE1);
    gl->bindTexture(GL_TEXTURE_2D, mask);
    // Unit 0 must be active again, because the bind below and those elsewhere in the renderer
    // expect it.
    gl->activeTexture(GL_TEXTURE0);
  }
  gl->bindTexture(GL_TEXTURE_2D, texture);
  useRenderProgram(program);
  setUniforms(program, nullptr, -1, -1);
  drawElements(triangles * 3, offset);
}

// Like drawTextured, but the filter's type chooses the program and the filter's values feed its
// uniforms. The alpha mask is looked up just for the colour transform; the other types sample the
// texture alone.
void OpenGLRenderer::drawFiltered(WebGLTexture* texture, int32_t triangles, DisplayFilter* filter, float textureWidth,
                                  float textureHeight, int32_t offset) {
  if (!texture || !filter) return;
  WebGLRenderingContext* gl = webgl_.get();
  WebGLTexture* mask = nullptr;
  RenderProgram* program = nullptr;
  switch (filter->type) {
    case kDisplayFilterBlur:
      program = programs_->get(kProgramBlur);
      break;
    case kDisplayFilterGlow:
      program = programs_->get(kProgramGlow);
      break;
    case kDisplayFilterCustom:
      // The filter keeps a bare pointer to its program, which may come from a cache that no longer
      // exists. The pointer is used only if this renderer's cache owns it; otherwise the program
      // is fetched from, or built in, this cache from the two sources.
      if (!filter->customProgram || !programs_->owns(filter->customProgram)) {
        filter->customProgram = programs_->getOrCreate("custom", filter->vertexSource, filter->fragmentSource);
      }
      program = static_cast<RenderProgram*>(filter->customProgram);
      break;
    case kDisplayFilterColorTransform:
      mask = texture->getSource();
      program = programs_->get(mask ? kProgramColorTransformEtcAlpha : kProgramColorTransform);
      break;
    default:
      return;
  }
  if (mask) {
    gl->activeTexture(GL_TEXTURE1);
    gl->bindTexture(GL_TEXTURE_2D, mask);
    gl->activeTexture(GL_TEXTURE0);
  }
  gl->bindTexture(GL_TEXTURE_2D, texture);
  useRenderProgram(program);
  setUniforms(program, filter, textureWidth, textureHeight);
  drawElements(triangles * 3, offset);
}

// Nested clipping by counting in the stencil buffer. A push at level 0 raises the quad's pixels
// from 0 to 1 and leaves the test at 1, so later drawing shows just inside the quad. A push at
// level 1 then raises only pixels that are already 1, which intersects the two masks. A pop draws
// the same kind of quad to lower the count and sets the test back to the outer level.
void OpenGLRenderer::stencilMask(bool push, int32_t level, int32_t offset) {
  WebGLRenderingContext* gl = webgl_.get();
  RenderProgram* program = programs_->get(kProgramPrimitive);
  useRenderProgram(program);
  setUniforms(program, nullptr, -1, -1);
  // The mask quad may change the stencil but must not show, so colour writes are off until it is
  // drawn.
  gl->colorMask(false, false, false, false);
  if (push) {
    gl->stencilFunc(GL_EQUAL, level, 0xFF);
    gl->stencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    // Six indices make one quad of two triangles; execute steps its offset by the same six.
    drawElements(6, offset);
    gl->stencilFunc(GL_EQUAL, level + 1, 0xFF);
  } else {
    gl->stencilFunc(GL_EQUAL, level + 1, 0xFF);
    gl->stencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    drawElements(6, offset);
    gl->stencilFunc(GL_EQUAL, level, 0xFF);
  }
  gl->colorMask(true, true, true, true);
  // Content drawn under the mask must test the stencil without changing it, or the counts would no
  // longer match the levels.
  gl->stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

// Chooses where the following commands draw. Id 0 means the active render buffer, or the screen if
// there is none; a positive id means that render buffer, with the recorded width and height as
// viewport. An id that finds no framebuffer falls back to the screen. The width and height
// arguments are unused in the active and screen cases, which take the target's own size.
void OpenGLRenderer::bindTarget(int32_t id, float width, float height) {
  WebGLRenderingContext* gl = webgl_.get();
  GLRenderBuffer* active = renderBufferById(activeRenderBufferId_);
  GLRenderBuffer* named = id > 0 ? renderBufferById(id) : nullptr;
  if (id == 0 && active && active->framebuffer()) {
    boundRenderBufferId_ = activeRenderBufferId_;
    gl->bindFramebuffer(GL_FRAMEBUFFER, active->framebuffer());
    setViewport(static_cast<float>(active->width), static_cast<float>(active->height));
  } else if (named && named->framebuffer()) {
    boundRenderBufferId_ = id;
    gl->bindFramebuffer(GL_FRAMEBUFFER, named->framebuffer());
    setViewport(width, height);
  } else {
    boundRenderBufferId_ = 0;
    gl->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
    setViewport(screenTarget->width, screenTarget->height);
  }
}

// Walks the recorded words once, from first to last: a command id, then its arguments. Uploads
// replace the contents of the vertex and index buffers, and the draws after them consume indices
// in order, so the recorded order has to be kept. Blend, scissor, stencil and target state set by
// one command holds for those that follow.
void OpenGLRenderer::execute() {
  if (!webgl_) return;
  WebGLRenderingContext* gl = webgl_.get();
  gl->makeCurrent();
  commands.finish();
  drawCalls_ = 0;
  const int32_t* w = commands.words();
  const int32_t length = commands.length();
  const float* vertices = commands.vertices();
  const uint16_t* indices = commands.indices();
  // Position in the bound index buffer, counted in indices. Draws advance it by three per
  // triangle, uploads put it back to 0.
  int32_t offset = 0;
  useOwnIndices_ = false;

  // The first command stands at word 1; word 0 is not read.
  int32_t pos = 1;
  while (pos < length) {
    const int32_t id = w[pos];
    // The length includes the id word itself, which is why the arguments start at pos + 1 and the
    // step at the bottom is words. An unknown id has length 0 and is passed over one word at a
    // time.
    const int32_t words = renderCommandLength(id);
    if (words == 0) {
      std::printf("openGLRender undefined cmd id: %d \n", id);
      ++pos;
      continue;
    }
    // A command whose arguments run past the recorded length ends the replay before they are read.
    if (pos + words > length) break;
    const int32_t* a = w + pos + 1;  // arguments
    switch (id) {
      case kRcClear:
        gl->clearColor(0, 0, 0, 0);
        gl->clear(GL_COLOR_BUFFER_BIT);
        break;
      case kRcDrawQuads:
        drawTextured(getTexture(a[0]), a[1], offset);
        // Two triangles, one quad, move the offset by 6. This happens even if the texture was
        // missing, so the next draw still finds its own indices.
        offset += a[1] * 3;
        break;
      case kRcBlendMode:
        setBlendMode(a[0]);
        break;
      case kRcBindTarget:
        bindTarget(a[0], wordFloat(a[1]), wordFloat(a[2]));
        break;
      case kRcResizeTarget:
        if (GLRenderBuffer* buffer = renderBufferById(a[0])) {
          float fw = wordFloat(a[1]), fh = wordFloat(a[2]);
          // NaN, negative and huge sizes become 0 before the cast, which would be undefined for
          // them; resize turns a side of 0 into 3.
          auto toSide = [](float v) { return v > 0 && v < 1e6f ? static_cast<int32_t>(v) : 0; };
          buffer->resize(toSide(fw), toSide(fh));
        }
        break;
      // GL measures the scissor box from the bottom of the target, so the recorded y is added to
      // the target's height. With height 600 and a[1] = -250 the box starts 350 rows up. The
      // height is that of the bound render buffer, else of the active one, else the viewport's.
      case kRcScissor: {
        float height = viewportHeight_;
        if (GLRenderBuffer* bound = renderBufferById(boundRenderBufferId_)) {
          height = static_cast<float>(bound->height);
        } else if (GLRenderBuffer* active = renderBufferById(activeRenderBufferId_)) {
          height = static_cast<float>(active->height);
        }
        gl->enable(GL_SCISSOR_TEST);
        gl->scissor(static_cast<int32_t>(wordFloat(a[0])), static_cast<int32_t>(height + wordFloat(a[1])),
                    static_cast<int32_t>(wordFloat(a[2])), static_cast<int32_t>(wordFloat(a[3])));
        break;
      }
      case kRcScissorOff:
        gl->disable(GL_SCISSOR_TEST);
        break;
      case kRcStencilOn:
        // A render buffer gets its stencil storage here, on first need, so buffers that are not
        // clipped this way go without it.
        if (GLRenderBuffer* bound = renderBufferById(boundRenderBufferId_)) bound->ensureDepthStencil();
        gl->enable(GL_STENCIL_TEST);
        break;
      case kRcStencilOff:
        gl->disable(GL_STENCIL_TEST);
        break;
      case kRcPushMask:
      case kRcPopMask:
        stencilMask(id == kRcPushMask, a[0], offset);
        offset += 6;
        break;
      case kRcClearBuffers:
        if (a[0]) gl->clear(GL_COLOR_BUFFER_BIT);
        if (a[1]) gl->clear(GL_DEPTH_BUFFER_BIT);
        if (a[2]) gl->clear(GL_STENCIL_BUFFER_BIT);
        break;
      case kRcUploadVertices: {
        int32_t first = a[0], end = a[1];
        if (first >= 1 && end > first && end <= RenderCommandBuffer::kVertexFloats) {
          // The range excludes end and is counted in floats of 4 bytes: 1 to 21 uploads 80 bytes,
          // the four vertices of one quad. Slot 0 is refused as a start.
          gl->bufferData(GL_ARRAY_BUFFER, static_cast<int64_t>(end - first) * 4, vertices + first, GL_DYNAMIC_DRAW);
        }
        // The new vertices replace the old ones, so drawing starts again at the first index.
        offset = 0;
        break;
      }
      case kRcDrawTarget:
      case kRcDrawTargetFiltered: {
        GLRenderBuffer* buffer = renderBufferById(a[0]);
        WebGLTexture* texture = buffer ? buffer->texture() : nullptr;
        if (id == kRcDrawTarget) {
          drawTextured(texture, a[1], offset);
        } else if (buffer) {
          // The buffer's real size goes to the filter as uTextureSize; the other filtered draws
          // pass -1.
          drawFiltered(texture, a[1], displayFilterById(host, a[2]), static_cast<float>(buffer->width),
                       static_cast<float>(buffer->height), offset);
        }
        offset += a[1] * 3;
        break;
      }
      case kRcDrawQuadsFiltered:
        drawFiltered(getTexture(a[0]), a[1], displayFilterById(host, a[2]), -1, -1, offset);
        offset += a[1] * 3;
        break;
      case kRcDrawTextField:
      case kRcDrawTextFieldFiltered: {
        DisplayObject* node = displayObjectById(host, a[0]);
        // The kind is checked before the static_cast, since the id may name another sort of node,
        // or none.
        if (!node || node->kind() != kDisplayKindTextField) {
          logMessage(LOG_ERROR, "draw text id error = %d", a[0]);
        } else {
          auto* field = static_cast<DisplayTextField*>(node);
          WebGLTexture* texture = field->hasContent ? paintedTexture(field->texture.get()) : nullptr;
          if (id == kRcDrawTextField) {
            drawTextured(texture, a[1], offset);
          } else {
            drawFiltered(texture, a[1], displayFilterById(host, a[2]), -1, -1, offset);
          }
        }
        // Advanced after an error too; otherwise the draws that follow would use this text's
        // indices.
        offset += a[1] * 3;
        break;
      }
      case kRcDrawGraphics:
      case kRcDrawGraphicsFiltered: {
        DisplayGraphics* graphics = graphicsOfNode(displayObjectById(host, a[0]));
        if (!graphics) {
          logMessage(LOG_ERROR, "draw graphic id error = %d", a[0]);
        } else {
          // The texture was painted earlier by renderGraphicsTexture; here it is merely looked up.
          // Graphics without content give null and draw nothing.
          WebGLTexture* texture = graphics->hasContent ? paintedTexture(graphics->renderCache.get()) : nullptr;
          if (id == kRcDrawGraphics) {
            drawTextured(texture, a[1], offset);
          } else {
            drawFiltered(texture, a[1], displayFilterById(host, a[2]), -1, -1, offset);
          }
        }
        offset += a[1] * 3;
        break;
      }
      case kRcIndexMode:
        useOwnIndices_ = a[0] == 1;
        break;
      case kRcUploadIndices: {
        int32_t first = a[0], end = a[1];
        if (useOwnIndices_) {
          if (first >= 1 && end > first && end <= RenderCommandBuffer::kIndexCount) {
            gl->bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<int64_t>(end - first) * 2, indices + first,
                           GL_DYNAMIC_DRAW);
          }
          // The shared quad list has been replaced, so the next upload in quad mode must restore
          // it. While it is still in place that upload is skipped.
          quadIndicesBound_ = false;
        } else if (!quadIndicesBound_) {
          uploadQuadIndices();
        }
        offset = 0;
        break;
      }
      case kRcTextureSmoothing:
        // getTexture may create the texture here, so smoothing can be recorded before the first
        // draw that uses it.
        if (WebGLTexture* texture = getTexture(a[0])) {
          gl->bindTexture(GL_TEXTURE_2D, texture);
          int32_t filter = a[1] == 1 ? GL_LINEAR : GL_NEAREST;
          gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
          gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        }
        break;
      // An id with a known length but no case is stepped over whole.
      default:
        break;
    }
    pos += words;
  }
  // Queued releases wait for the render's true end: in the middle of a
  // traversal the rest of the tree may still reach what they would free.
  if (!traversing()) {
    if (DisplayList* list = host.list.get()) list->flushReleaseQueue();
  }
}

}  // namespace vorel
