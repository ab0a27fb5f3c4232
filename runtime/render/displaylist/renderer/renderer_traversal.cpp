// Renderer: the walk over the node tree. Transform, alpha and tint travel
// down on the target; filters, masks, blend groups and cached bitmaps take
// a detour through intermediate render targets; scroll rectangles clip
// with the scissor, or with the stencil inside another clip or under
// rotation.

#include <cmath>

#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_filter.h"
#include "runtime/render/displaylist/display_graphics.h"
#include "runtime/render/displaylist/display_particle_system.h"
#include "runtime/render/displaylist/display_render_buffer.h"
#include "runtime/render/displaylist/display_text_field.h"
#include "runtime/render/displaylist/renderer/renderer.h"

namespace vorel {

namespace {

// The clip rectangle: the scroll rectangle when it has an area, else the
// mask rectangle.
const DisplayRect& clipRectOf(const DisplayObject* node, bool* isScroll) {
  bool scroll = node->scrollRect.width > 0 && node->scrollRect.height > 0;
  if (isScroll) *isScroll = scroll;
  return scroll ? node->scrollRect : node->maskRect;
}

// Decides who needs a target of their own: a filter cannot be applied in a single draw to a group,
// and a masked or blended group is composited as one picture. Shapes do not count, though
// drawDisplayObject walks their children too.
bool isGroup(const DisplayObject* node) {
  return node->kind() == kDisplayKindContainer || node->kind() == kDisplayKindArmature;
}

// Recursion guard: a tree deeper than this (only a broken script builds
// one) is cut off instead of exhausting the stack.
constexpr int kMaxDrawDepth = 1000;

}  // namespace

// Returns the number of passes drawn, which callers use to tell whether an intermediate target
// received anything. ox and oy are where the node's own origin lies in the target's current
// transform; alpha, tint and matrix must already be set on the target by the caller.
int32_t Renderer::drawDisplayObject(DisplayObject* node, RenderTarget* target, float ox, float oy) {
  if (drawDepth_ >= kMaxDrawDepth) return 0;
  // Counts down in the destructor because the switch below leaves through many returns; a missed
  // decrement would bring the depth limit closer for good.
  struct DepthGuard {
    explicit DepthGuard(int& depth) : depth(depth) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
  } guard(drawDepth_);

  // drawCached reads cacheDirty, so this test must come before the flag is cleared below. To fill
  // its bitmap it calls back here with cacheAsBitmap switched off.
  if (node->cacheAsBitmap) return drawCached(node, target, ox, oy);
  node->cacheDirty = false;
  ++nodesDrawn;
  int32_t passes = 0;
  switch (node->kind()) {
    case kDisplayKindBitmap: {
      // drawBitmap takes no position argument; it gets it through the offset members. They go back
      // to 0 afterwards so that the next quad does not start from this node's place.
      offsetX = ox;
      offsetY = oy;
      passes = drawBitmap(static_cast<DisplayBitmap*>(node));
      offsetX = offsetY = 0;
      return passes;
    }
    case kDisplayKindTextField:
      return drawTextField(static_cast<DisplayTextField*>(node), target, ox, oy);
    case kDisplayKindGraphics:
      return drawGraphicsNode(static_cast<DisplayGraphics*>(node), target, ox, oy);
    case kDisplayKindParticleSystem:
      return drawParticles(static_cast<DisplayParticleSystem*>(node), ox, oy);
    case kDisplayKindBitmapNode: {
      offsetX = ox;
      offsetY = oy;
      passes = drawBitmapNode(static_cast<DisplayBitmapNode*>(node));
      offsetX = offsetY = 0;
      return passes;
    }
    case kDisplayKindMesh: {
      offsetX = ox;
      offsetY = oy;
      passes = drawMesh(static_cast<DisplayMesh*>(node));
      offsetX = offsetY = 0;
      return passes;
    }
    case kDisplayKindShape: {
      // The shape's own drawing goes first, so its children appear on top of it. A shape with no
      // paths costs no pass for itself.
      DisplayGraphics* graphics = static_cast<DisplayShape*>(node)->graphics.get();
      if (graphics && !graphics->paths().empty()) passes = drawGraphicsNode(graphics, target, ox, oy);
      drawChildren(node, target, ox, oy, &passes);
      return passes;
    }
    case kDisplayKindContainer:
    case kDisplayKindArmature:
      drawChildren(node, target, ox, oy, &passes);
      return passes;
    default:
      return 0;
  }
}

// Each child's state is derived from the values read here before the loop, not from what the
// previous sibling left. With a parent alpha of 0.5, a child of 0.5 draws at 0.25, and the target
// is back at 0.5 for the next one.
void Renderer::drawChildren(DisplayObject* node, RenderTarget* target, float ox, float oy, int32_t* passes) {
  DisplayContainer* container = node->asContainer();
  if (!container) return;
  const float alpha = target->alpha;
  const int32_t tint = target->tint;
  const auto& children = container->children();
  for (size_t i = 0; i < children.size(); ++i) {
    DisplayObject* child = children[i];
    target->alpha = alpha * child->alpha;
    // White means no tint of its own, so the inherited one stays. Any other colour replaces the
    // inherited tint; the two are not multiplied.
    if (child->tint != 0xFFFFFF) target->tint = child->tint;
    float cx, cy;
    DisplayMatrix saved;
    const bool transformed = child->hasTransform;
    // Without a transform the position is folded into the offset and the matrix stays untouched: x
    // 10, ox 5 and anchor 3 give cx 12.
    if (!transformed) {
      cx = child->x + ox - child->anchorOffsetX;
      cy = child->y + oy - child->anchorOffsetY;
    } else {
      saved = target->transform;
      const DisplayMatrix& m = child->getLocalMatrix();
      // The position, ox included, moves into the matrix, so only the negative anchor remains as
      // offset. Rotation and scale therefore turn about the anchor point. Passing ox on as well
      // would apply it twice.
      target->prepend(m.a, m.b, m.c, m.d, child->x + ox, child->y + oy);
      cx = -child->anchorOffsetX;
      cy = -child->anchorOffsetY;
    }
    if (child->visible && child->alpha > 0 && !child->maskOwner()) {
      // Filters are tested first because drawWithFilter handles the node's mask, blend mode and
      // clip rectangle itself. A mask that is not on the stage is ignored here.
      if (!child->filterIds().empty()) {
        *passes += drawWithFilter(child, target, cx, cy);
      } else if (child->blendMode != 0 || (child->mask() && child->mask()->onStage())) {
        *passes += drawWithClip(child, target, cx, cy);
      } else {
        // The blend mode persists between commands, so a blended sibling drawn earlier would still
        // affect this child. currentBlendMode mirrors the last one sent and saves repeated
        // commands.
        if (currentBlendMode != 0) {
          commands.blendMode(0);
          currentBlendMode = 0;
        }
        if (child->maskRect.isSet() || child->scrollRect.isSet()) {
          *passes += drawWithScrollRect(child, target, cx, cy);
        } else {
          *passes += drawDisplayObject(child, target, cx, cy);
        }
      }
    }
    target->alpha = alpha;
    target->tint = tint;
    if (transformed) target->transform = saved;
  }
}

// Redraws the node into its cached target only when that is dirty or absent, then draws the
// target's texture as one quad. Returns 1 for a reused cache, or the content's passes plus 1.
int32_t Renderer::drawCached(DisplayObject* node, RenderTarget* target, float ox, float oy) {
  DisplayRect bounds = node->measureBounds(false);
  int32_t passes = 1;
  auto* cache = static_cast<RenderTarget*>(node->cacheTarget.get());
  if (cache && cache->renderBufferId > 0 && !displayRenderBufferById(host, cache->renderBufferId)) {
    // Its render buffer went with an earlier renderer: draw it anew.
    node->cacheTarget.reset();
    cache = nullptr;
  }
  if (node->cacheDirty || !cache) {
    RenderTarget* previous = currentTarget;
    if (!cache) {
      node->cacheTarget = createRenderTarget(bounds.width, bounds.height);
      cache = static_cast<RenderTarget*>(node->cacheTarget.get());
    } else {
      // An empty node still gets a buffer of at least 1 by 1 here. The comparison uses the
      // adjusted size, so an unchanged empty node sends no resize.
      float w = bounds.width == 0 ? 1 : bounds.width;
      float h = bounds.height == 0 ? 1 : bounds.height;
      if (w != cache->width || h != cache->height) {
        commands.resizeTarget(cache->renderBufferId, w, h);
        cache->width = w;
        cache->height = h;
      }
      // Bound with its own clip state before the clear: a scissor left on by
      // an enclosing scroll rectangle would otherwise keep part of the old
      // content.
      switchTarget(cache);
      commands.clear();
    }
    // Turns the picture upside down within its own height: y maps to height - y, so with height
    // 100 row 0 lands at 100. Drawing at minus the bounds' origin puts the node's top-left corner
    // at 0, 0; bounds.x of -20 gives an offset of 20.
    cache->transform = DisplayMatrix{1, 0, 0, -1, 0, bounds.height};
    // Off during the call, or drawDisplayObject would come straight back here and recurse up to
    // the depth limit.
    node->cacheAsBitmap = false;
    passes = drawDisplayObject(node, cache, -bounds.x, -bounds.y) + 1;
    node->cacheAsBitmap = true;
    switchTarget(previous);
  } else if (currentTarget != target) {
    // Nothing was redrawn, so only the quad below needs the right target bound.
    switchTarget(target);
  }
  // Adds back the bounds' origin that was taken off when the cache was filled, so the bitmap
  // covers the place the node itself would have.
  offsetX = ox + bounds.x;
  offsetY = oy + bounds.y;
  drawTargetTexture(cache);
  offsetX = offsetY = 0;
  node->cacheDirty = false;
  return passes;
}

int32_t Renderer::drawTextField(DisplayTextField* field, RenderTarget* target, float ox, float oy) {
  // Only the value 1 asks for a new layout. Another nonzero value skips it but still has the
  // texture rendered at the end.
  if (field->dirty == 1) field->relayout();
  if (field->drawRight <= 0 || field->drawBottom <= 0) return 0;
  // Runs, or at least a background or border (an input field being typed
  // into shows only those).
  if (field->placedRuns().empty() && field->decorationPaths().empty()) return 0;
  // The drawn area may begin left of or above the field's origin: drawLeft -2 and drawRight 100
  // give a quad 102 wide, and the matrix shift by -2 puts it in place. The shift is undone as soon
  // as the quad is emitted.
  const float w = field->drawRight - field->drawLeft;
  const float h = field->drawBottom - field->drawTop;
  offsetX = ox;
  offsetY = oy;
  DisplayMatrix saved = target->transform;
  target->prepend(1, 0, 0, 1, field->drawLeft, field->drawTop);
  emitQuad(false, 0, 0, w, h, 0, 0, w, h, w, h);
  target->transform = saved;
  // Set only while drawWithFilter takes its direct path; the filter is then part of this draw and
  // needs no intermediate target.
  if (DisplayFilter* filter = target->singleFilter) {
    commands.drawTextFieldFiltered(static_cast<int32_t>(field->id()), static_cast<int32_t>(filter->id()));
  } else {
    commands.drawTextField(static_cast<int32_t>(field->id()));
  }
  if (field->dirty != 0) field->hasContent = renderTextFieldTexture(field) != 0;
  offsetX = offsetY = 0;
  return 1;
}

int32_t Renderer::drawGraphicsNode(DisplayGraphics* graphics, RenderTarget* target, float ox, float oy) {
  const DisplayRect& b = graphics->contentBounds;
  // Written as a negated comparison so that NaN sizes are rejected along with zero and negative
  // ones. The early return also leaves changed set, so the texture is still rendered once there is
  // an area.
  if (!(b.width > 0) || !(b.height > 0)) return 0;
  offsetX = ox;
  offsetY = oy;
  emitQuad(false, 0, 0, b.width, b.height, b.x, b.y, b.width, b.height, b.width, b.height);
  if (DisplayFilter* filter = target->singleFilter) {
    commands.drawGraphicsFiltered(graphics->ownerId, static_cast<int32_t>(filter->id()));
  } else {
    commands.drawGraphics(graphics->ownerId);
  }
  if (graphics->changed) graphics->hasContent = renderGraphicsTexture(graphics) != 0;
  offsetX = offsetY = 0;
  return 1;
}

// Takes one of two routes. A single filter that needs neither margins nor a group picture is
// applied while the leaf draws. Otherwise the node is drawn into t0 and the picture passes through
// the filters one by one, the last of them drawing onto target.
int32_t Renderer::drawWithFilter(DisplayObject* node, RenderTarget* target, float ox, float oy) {
  const auto& ids = node->filterIds();
  // Null when there are several filters, and also when the single one has been released; both
  // cases fall through to the general route.
  DisplayFilter* only = ids.size() == 1 ? node->filterAt(0) : nullptr;
  bool direct = only && !node->mask() && !isGroup(node) &&
                (only->type == kDisplayFilterColorTransform ||
                 (only->type == kDisplayFilterCustom && only->marginTop == 0 && only->marginBottom == 0 &&
                  only->marginLeft == 0 && only->marginRight == 0));
  bool isScroll = false;
  const DisplayRect& clip = clipRectOf(node, &isScroll);
  if (direct) {
    if (node->blendMode != currentBlendMode) {
      commands.blendMode(node->blendMode);
      currentBlendMode = node->blendMode;
    }
    DisplayFilter* previous = target->singleFilter;
    target->singleFilter = only;
    int32_t passes = clip.isSet() ? drawWithScrollRect(node, target, ox, oy) : drawDisplayObject(node, target, ox, oy);
    target->singleFilter = previous;
    return passes;
  }

  // Filters that exist, in order; released ones are skipped.
  std::vector<DisplayFilter*> filters;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (DisplayFilter* f = node->filterAt(i)) filters.push_back(f);
  }
  if (filters.empty()) {
    return clip.isSet() ? drawWithScrollRect(node, target, ox, oy) : drawDisplayObject(node, target, ox, oy);
  }

  // The nested draws reset the offset members to 0, so the caller's values have to be kept here.
  const float savedOffsetX = offsetX, savedOffsetY = offsetY;
  DisplayRect bounds = node->measureBounds(false);
  std::unique_ptr<RenderTarget> t0 = createRenderTarget(bounds.width, bounds.height);
  int32_t passes = 0;
  if (node->mask()) {
    passes = drawWithClip(node, t0.get(), -bounds.x, -bounds.y);
  } else if (clip.isSet()) {
    passes = drawWithScrollRect(node, t0.get(), -bounds.x, -bounds.y);
  } else {
    passes = drawDisplayObject(node, t0.get(), -bounds.x, -bounds.y);
  }
  // An empty picture is not filtered, but the caller still expects its own target to be bound.
  if (passes == 0) {
    switchTarget(target);
  } else {
    if (node->blendMode != currentBlendMode) {
      commands.blendMode(node->blendMode);
      currentBlendMode = node->blendMode;
    }
    offsetX = offsetY = 0;
    std::unique_ptr<RenderTarget> previous = std::move(t0);
    // The last filter is left out because it draws onto the real target. Three filters make two
    // extra targets here and add three passes in all. Each round's move releases the picture just
    // consumed, after its draw command has been issued.
    for (size_t i = 0; i + 1 < filters.size(); ++i) {
      std::unique_ptr<RenderTarget> next = createRenderTarget(previous->width, previous->height);
      next->transform = DisplayMatrix{1, 0, 0, -1, 0, previous->height};
      emitQuad(false, 0, 0, previous->width, previous->height, 0, 0, previous->width, previous->height,
               previous->width, previous->height);
      commands.drawTargetFiltered(previous->renderBufferId, static_cast<int32_t>(filters[i]->id()));
      ++passes;
      previous = std::move(next);
    }
    switchTarget(target);
    DisplayMatrix saved = target->transform;
    // Moves the origin to the node's place first, so that the flip that follows turns the picture
    // within its own height: with height 50, y 0 maps to 50 and y 50 to 0. The saved matrix undoes
    // both steps.
    target->pendingOffsetX = bounds.x + ox;
    target->pendingOffsetY = bounds.y + oy;
    target->foldPendingOffset();
    target->prepend(1, 0, 0, -1, 0, previous->height);
    emitQuad(false, 0, 0, previous->width, previous->height, 0, 0, previous->width, previous->height,
             previous->width, previous->height);
    commands.drawTargetFiltered(previous->renderBufferId, static_cast<int32_t>(filters.back()->id()));
    target->transform = saved;
    ++passes;
    t0 = std::move(previous);
  }
  offsetX = savedOffsetX;
  offsetY = savedOffsetY;
  return passes;
}

// A leaf without a mask is drawn straight to the target with its blend mode and a pushed
// rectangle. A mask or a non-empty group needs a picture of its own first, so that the result
// meets the background once, as a whole.
int32_t Renderer::drawWithClip(DisplayObject* node, RenderTarget* target, float ox, float oy) {
  bool isScroll = false;
  DisplayRect r = clipRectOf(node, &isScroll);
  DisplayObject* mask = node->mask();
  if (mask) {
    const DisplayMatrix& lm = mask->getLocalMatrix();
    // A mask with an axis scaled to zero covers no area, so nothing of the node would show.
    if ((lm.a == 0 && lm.b == 0) || (lm.c == 0 && lm.d == 0)) return 0;
  }
  auto* container = node->asContainer();
  bool group = container && !container->children().empty() && isGroup(node);
  if (!mask && !group) {
    bool pushed = r.width > 0 && r.height > 0;
    if (pushed) pushMaskRect(r.x + ox, r.y + oy, r.width, r.height);
    if (node->blendMode != currentBlendMode) {
      commands.blendMode(node->blendMode);
      currentBlendMode = node->blendMode;
    }
    int32_t passes = drawDisplayObject(node, target, ox, oy);
    if (pushed) popMaskRect(r.x + ox, r.y + oy, r.width, r.height);
    return passes;
  }

  DisplayRect bounds = node->measureBounds(false);
  if (!(bounds.width > 0) || !(bounds.height > 0)) return 0;
  std::unique_ptr<RenderTarget> t = createRenderTarget(bounds.width, bounds.height);
  int32_t passes = drawDisplayObject(node, t.get(), -bounds.x, -bounds.y);
  if (mask) {
    std::unique_ptr<RenderTarget> m = createRenderTarget(bounds.width, bounds.height);
    // Places the mask in the node's coordinates, then in those of the picture, whose corner is the
    // bounds' origin: a mask 30 to the right of the node with bounds.x 10 lands at 20. The matrix
    // holds the whole placement, so the mask is drawn at 0, 0.
    DisplayMatrix relative = mask->getConcatenatedMatrix();
    relativeMatrix(mask, node, relative);
    relative.tx -= bounds.x;
    relative.ty -= bounds.y;
    m->transform = relative;
    // Drawn as a node of its own: being a mask hides it only in its parent.
    passes += drawDisplayObject(mask, m.get(), 0, 0);
    t->transform = DisplayMatrix{1, 0, 0, -1, 0, m->height};
    switchTarget(t.get());
    // Set only now, after both pictures are finished, because drawing the mask may have changed
    // the blend mode. This mode combines the mask with the picture already in t.
    if (currentBlendMode != 3) {
      commands.blendMode(3);
      currentBlendMode = 3;
    }
    drawTargetTexture(m.get());
  }
  DisplayMatrix saved = target->transform;
  float savedAlpha = target->alpha;
  // Needed even when nothing was drawn, since the detour left another target bound.
  switchTarget(target);
  if (passes > 0) {
    if (node->blendMode != currentBlendMode) {
      commands.blendMode(node->blendMode);
      currentBlendMode = node->blendMode;
    }
    ++passes;
    bool pushed = r.width > 0 && r.height > 0;
    if (pushed) pushMaskRect(r.x + ox, r.y + oy, r.width, r.height);
    // Flips and places in one step: with bounds.y 0, oy 5 and height 40, y 0 maps to 45 and y 40
    // to 5.
    target->prepend(1, 0, 0, -1, bounds.x + ox, bounds.y + oy + bounds.height);
    drawTargetTexture(t.get());
    target->alpha = savedAlpha;
    // Restored before the pop, which must see the same matrix as the push to cover the same area.
    target->transform = saved;
    if (pushed) popMaskRect(r.x + ox, r.y + oy, r.width, r.height);
  }
  return passes;
}

int32_t Renderer::drawWithScrollRect(DisplayObject* node, RenderTarget* target, float ox, float oy) {
  bool isScroll = false;
  const DisplayRect r = clipRectOf(node, &isScroll);
  // A rectangle without area clips everything away, so the node is skipped.
  if (!(r.width > 0) || !(r.height > 0)) return 0;
  // A scroll rectangle also moves the content: with r.x 30 the node is drawn 30 further left, and
  // what was at 30 appears at its origin. A mask rectangle only clips.
  if (isScroll) {
    ox -= r.x;
    oy -= r.y;
  }
  // A reference, not a copy: the translation folded in further down must show up in m.tx and m.ty
  // before the corners are computed.
  const DisplayMatrix& m = target->transform;
  // A scissor is a single upright box. It cannot follow a rotated or skewed node, and setting a
  // second one would replace the enclosing clip.
  if (target->clipActive || m.b != 0 || m.c != 0) {
    const float savedX = offsetX, savedY = offsetY;
    offsetX = ox;
    offsetY = oy;
    pushMaskRect(r.x, r.y, r.width, r.height);
    // The push reads its position from the offset members, while the walk gets it as arguments.
    // They are cleared in between and set again so that the pop hits the same rectangle.
    offsetX = offsetY = 0;
    int32_t passes = drawDisplayObject(node, target, ox, oy);
    offsetX = ox;
    offsetY = oy;
    popMaskRect(r.x, r.y, r.width, r.height);
    offsetX = savedX;
    offsetY = savedY;
    return passes;
  }
  target->foldPendingOffset();
  float x0, x1, y0, y1;
  if (m.a == 1 && m.d == 1) {
    x0 = r.x + ox + m.tx;
    x1 = r.x + ox + r.width + m.tx;
    y0 = r.y + oy + m.ty;
    y1 = r.y + oy + r.height + m.ty;
  } else {
    // For example, a left edge of 10, width 50, scale 2 and tx 5 give 25 to 125.
    x0 = (r.x + ox) * m.a + m.tx;
    x1 = (r.x + ox + r.width) * m.a + m.tx;
    y0 = (r.y + oy) * m.d + m.ty;
    y1 = (r.y + oy + r.height) * m.d + m.ty;
  }
  // A negative scale, as in the flipped intermediate targets, reverses the edges: 0 to 40 with d
  // -1 and ty 100 gives 100 and 60. Swapping keeps the width and height from going negative.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (!target->scissorEnabled || !target->scissorRect) {
    target->scissorRect = std::make_unique<DisplayRect>(DisplayRect{x0, -y1, x1 - x0, y1 - y0});
  }
  target->scissorEnabled = true;
  // The y axis is negated for the scissor: a span from 60 to 100 becomes a box that starts at -100
  // with height 40.
  commands.scissor(x0, -y1, x1 - x0, y1 - y0);
  // Must be set before the walk, so that clips further down take the stencil branch.
  target->clipActive = true;
  int32_t passes = drawDisplayObject(node, target, ox, oy);
  // This branch is entered only with no clip active, so the scissor can simply be turned off;
  // there is no outer one to bring back.
  target->scissorEnabled = false;
  if (target->scissorRect) *target->scissorRect = DisplayRect();
  commands.scissorOff();
  target->clipActive = false;
  return passes;
}

}  // namespace vorel
