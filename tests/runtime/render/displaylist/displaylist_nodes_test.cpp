// Display-list nodes: matrices, transform setters, invalidation, bounds,
// children and their order, masks, filters, release.

#include <cmath>

#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_graphics.h"
#include "tests/runtime/render/displaylist/displaylist_test_support.h"

namespace vorel {
namespace {

using test::DisplayListTest;
using test::LogCapture;

// Radians per degree. Nodes keep rotation in degrees and skewX/skewY in radians, so the
// expectations below convert with this.
constexpr float kDeg = 0.017453292f;

// Compares field by field with an absolute tolerance, because inverses and sines leave small
// rounding errors that an exact compare would reject.
void expectMatrix(const DisplayMatrix& m, const DisplayMatrix& want, float tolerance = 1e-5f) {
  EXPECT_NEAR(m.a, want.a, tolerance);
  EXPECT_NEAR(m.b, want.b, tolerance);
  EXPECT_NEAR(m.c, want.c, tolerance);
  EXPECT_NEAR(m.d, want.d, tolerance);
  EXPECT_NEAR(m.tx, want.tx, tolerance);
  EXPECT_NEAR(m.ty, want.ty, tolerance);
}

// EXPECT_FLOAT_EQ allows four units in the last place, which around an expected 0 is practically
// nothing. Callers therefore need inputs whose results come out exact.
void expectRect(const DisplayRect& r, float x, float y, float w, float h) {
  EXPECT_FLOAT_EQ(r.x, x);
  EXPECT_FLOAT_EQ(r.y, y);
  EXPECT_FLOAT_EQ(r.width, w);
  EXPECT_FLOAT_EQ(r.height, h);
}

// ---- matrix helpers ----

TEST(DisplayGeometry, InvertCases) {
  struct Case {
    DisplayMatrix in, out;
  };
  // The third row shows the plain case: the scales become 1/2 and 1/4, and the offset is -6/2 = -3
  // and -8/4 = -2. In the quarter turn, x' = 3 - y and y' = x + 4, so going back gives x = y' - 4
  // and y = 3 - x'. The two singular rows have no inverse and pin down the fallback value for a
  // zero determinant.
  const Case cases[] = {
      {{0, 0, 0, 5, 1, 1}, {0, 0, 0, 0, 0, 0}},         // singular, no rotation: all zeros
      {{1, 2, 2, 4, 0, 0}, {1, 0, 0, 1, 0, 0}},         // singular with skew: identity
      {{2, 0, 0, 4, 6, 8}, {0.5f, 0, 0, 0.25f, -3, -2}},
      {{0, 1, -1, 0, 3, 4}, {0, -1, 1, 0, -4, 3}},      // quarter turn
  };
  for (const Case& c : cases) expectMatrix(invertMatrix(c.in), c.out);
}

TEST(DisplayGeometry, MultiplyAppliesRightFirstOnBothPaths) {
  // Both matrices carry an offset so that the order shows. Applied the other way round, (0,0)
  // would go to (10,20) and then to (15,26).
  DisplayMatrix scale{2, 0, 0, 3, 10, 20};
  DisplayMatrix shift{1, 0, 0, 1, 5, 6};
  // Fast path: point (0,0) -> shift (5,6) -> scale (20, 38).
  DisplayPoint p = transformPoint(multiplyMatrices(scale, shift), 0, 0);
  EXPECT_FLOAT_EQ(p.x, 20);
  EXPECT_FLOAT_EQ(p.y, 38);
  // General path: a matrix times its inverse is the identity.
  DisplayMatrix m{1, 2, -3, 4, 7, -9};
  expectMatrix(multiplyMatrices(m, invertMatrix(m)), DisplayMatrix());
  DisplayMatrix n = m;
  // Despite its name, prependMatrix changes n in place so that the new matrix acts on a point
  // first, just like the right operand of multiplyMatrices. Here the offset becomes 5 - 18 + 7 =
  // -6 and 10 + 24 - 9 = 25.
  prependMatrix(n, 1, 0, 0, 1, 5, 6);
  expectMatrix(n, multiplyMatrices(m, DisplayMatrix{1, 0, 0, 1, 5, 6}));
}

TEST(DisplayGeometry, TransformBoundsRoundsOutward) {
  // The box spans 0.5 to 10.5 on both axes. The low edge goes down to 0 and the high edge up to
  // 11, so no partly covered pixel is lost.
  expectRect(transformBounds({0.5f, 0.5f, 10, 10}, DisplayMatrix()), 0, 0, 11, 11);
  // A quarter turn around the origin, moved right by 20.
  expectRect(transformBounds({0, 0, 10, 10}, {0, 1, -1, 0, 20, 0}), 10, 0, 10, 10);
  // Shifted, the box covers x 4..14 and y 6..11. One unit of padding on each side gives 3..15 and
  // 5..12, so the area is 12 * 7 = 84.
  DisplayPaddedBounds padded = transformBoundsPadded({1, 2, 10, 5}, {1, 0, 0, 1, 3, 4});
  EXPECT_FLOAT_EQ(padded.minX, 3);
  EXPECT_FLOAT_EQ(padded.minY, 5);
  EXPECT_FLOAT_EQ(padded.width, 12);
  EXPECT_FLOAT_EQ(padded.height, 7);
  EXPECT_FLOAT_EQ(padded.area, 84);
  // An empty box must report no area. Padding alone would have made this one 2 by 7, which is 14.
  EXPECT_FLOAT_EQ(transformBoundsPadded({1, 2, 0, 5}, DisplayMatrix()).area, 0);
}

// ---- transform setters ----

class DisplayTransformTest : public DisplayListTest {};

TEST_F(DisplayTransformTest, RotationAddsToBothSkewsAndIgnoresRepeats) {
  // The parent is needed because a setter's invalidation is observed on the ancestor's cacheDirty
  // flag.
  auto* parent = make<DisplayContainer>(kDisplayTypeContainer);
  auto* node = make(kDisplayTypeContainer);
  parent->addChildAt(node, 0);
  // 370 is past a full turn on purpose: unlike a skew, a rotation is stored as given and is not
  // wrapped.
  node->setRotation(370);
  EXPECT_FLOAT_EQ(node->rotation, 370);
  EXPECT_FLOAT_EQ(node->skewX, 370 * kDeg);
  EXPECT_FLOAT_EQ(node->skewY, 370 * kDeg);
  EXPECT_TRUE(node->hasTransform);
  EXPECT_TRUE(parent->cacheDirty);
  // Cleared by hand so that the next check sees just the effect of the repeated call. If a repeat
  // were added again, skewX would stand for 740 degrees.
  parent->cacheDirty = false;
  node->setRotation(370);
  EXPECT_FALSE(parent->cacheDirty) << "the same rotation again changes nothing";
  EXPECT_FLOAT_EQ(node->skewX, 370 * kDeg);
}

TEST_F(DisplayTransformTest, SkewWrapsIntoHalfTurns) {
  auto* node = make(kDisplayTypeContainer);
  // skewXDegrees keeps the value as passed, while skewX holds the wrapped angle in radians: 190 -
  // 360 = -170. The second call below wraps from the other side: -200 + 360 = 160.
  node->setSkewX(190);
  EXPECT_FLOAT_EQ(node->skewXDegrees, 190);
  EXPECT_FLOAT_EQ(node->skewX, -170 * kDeg);
  node->setSkewY(-200);
  EXPECT_FLOAT_EQ(node->skewY, 160 * kDeg);
  EXPECT_FLOAT_EQ(node->skewX, -170 * kDeg) << "the rotation is not added by a skew";
}

TEST_F(DisplayTransformTest, SetMatrixDecomposes) {
  struct Case {
    DisplayMatrix m;
    float scaleX, scaleY, rotation;
    bool hasTransform;
  };
  // An offset alone does not count as a transform, so the first row expects hasTransform to be
  // false. In the quarter turn, scaleX is the length of (a, b) = (0, 1), which is 1, and the angle
  // of that vector is 90 degrees.
  const Case cases[] = {
      {{1, 0, 0, 1, 5, 6}, 1, 1, 0, false},
      {{-1, 0, 0, 1, 0, 0}, -1, 1, 0, true},  // b == 0 takes a directly; skewY = pi - pi
      {{0, 1, -1, 0, 0, 0}, 1, 1, 90, true},
      {{2, 0, 0, 3, 0, 0}, 2, 3, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m.a << "," << c.m.b << "," << c.m.c << "," << c.m.d);
    // A fresh node per row keeps skews and scales of the previous row out of the result.
    auto* node = make(kDisplayTypeContainer);
    node->setMatrix(c.m.a, c.m.b, c.m.c, c.m.d, c.m.tx, c.m.ty);
    EXPECT_FLOAT_EQ(node->x, c.m.tx);
    EXPECT_FLOAT_EQ(node->y, c.m.ty);
    EXPECT_NEAR(node->scaleX, c.scaleX, 1e-6);
    EXPECT_NEAR(node->scaleY, c.scaleY, 1e-6);
    // Looser than the scales, because converting radians to degrees multiplies the rounding error
    // by about 57.
    EXPECT_NEAR(node->rotation, c.rotation, 1e-4);
    EXPECT_EQ(node->hasTransform, c.hasTransform);
    expectMatrix(node->getLocalMatrix(), c.m);
    // Rebuilding from the decomposed parts gives the matrix back.
    node->setScaleX(node->scaleX);
    expectMatrix(node->getLocalMatrix(), c.m);
  }
}

TEST_F(DisplayTransformTest, ConcatenatedMatrixFollowsAnchorsAndScrollRects) {
  auto* parent = make<DisplayContainer>(kDisplayTypeContainer);
  auto* child = make(kDisplayTypeContainer);
  parent->addChildAt(child, 0);
  parent->x = 10;
  parent->y = 20;
  parent->setScaleX(2);
  parent->setScaleY(2);
  child->x = 5;
  child->y = 5;
  // The local point (1,1) lands at (6,6) in the parent, then is doubled and moved: 12 + 10 = 22
  // and 12 + 20 = 32.
  DisplayPoint p = child->localToGlobal(1, 1);
  EXPECT_FLOAT_EQ(p.x, 22);
  EXPECT_FLOAT_EQ(p.y, 32);

  // The anchor is subtracted in the child's own space before its position is added: 1 - 1 + 5 = 5,
  // then 5 * 2 + 10 = 20. The fields are written without a setter, and localToGlobal still picks
  // them up.
  child->anchorOffsetX = 1;
  child->anchorOffsetY = 1;
  p = child->localToGlobal(1, 1);
  EXPECT_FLOAT_EQ(p.x, 20);
  EXPECT_FLOAT_EQ(p.y, 30);

  child->anchorOffsetX = child->anchorOffsetY = 0;
  // The parent's scroll origin is taken off before the parent's scale: (6 - 3) * 2 + 10 = 16 and
  // (6 - 4) * 2 + 20 = 24.
  parent->scrollRect = {3, 4, 50, 50};
  p = child->localToGlobal(1, 1);
  EXPECT_FLOAT_EQ(p.x, 16);
  EXPECT_FLOAT_EQ(p.y, 24);
  DisplayPoint back = child->globalToLocal(16, 24);
  EXPECT_NEAR(back.x, 1, 1e-5);
  EXPECT_NEAR(back.y, 1, 1e-5);
}

TEST_F(DisplayTransformTest, RelativeMatrixUsesTheReferenceInverse) {
  auto* root = make<DisplayContainer>(kDisplayTypeContainer);
  auto* node = make(kDisplayTypeContainer);
  root->addChildAt(node, 0);
  root->x = 100;
  node->x = 7;
  // relativeMatrix works in place and expects the node's concatenated matrix as its input. That
  // has an x offset of 107, and the inverse of root takes 100 off again, leaving 7.
  DisplayMatrix m = node->getConcatenatedMatrix();
  relativeMatrix(node, root, m);
  expectMatrix(m, {1, 0, 0, 1, 7, 0});
  // A reference that scales to nothing: the walk up the tree is used.
  root->setScaleX(0);
  // The walk composes the steps below the reference, including the node's own scroll origin: 7 - 2
  // = 5 and 0 - 3 = -3. Neither the root's offset of 100 nor its zero scale enters the result.
  node->scrollRect = {2, 3, 10, 10};
  DisplayMatrix walked = node->getConcatenatedMatrix();
  relativeMatrix(node, root, walked);
  expectMatrix(walked, {1, 0, 0, 1, 5, -3});
}

// ---- invalidation ----

TEST_F(DisplayTransformTest, InvalidationWalksUpAndStopsAtTheFirstStaleNode) {
  auto* a = make<DisplayContainer>(kDisplayTypeContainer);
  auto* b = make<DisplayContainer>(kDisplayTypeContainer);
  auto* c = make(kDisplayTypeContainer);
  a->addChildAt(b, 0);
  b->addChildAt(c, 0);
  // Building the tree may leave the flags set, and a stale node ends the walk, so all three are
  // cleared first.
  a->cacheDirty = b->cacheDirty = c->cacheDirty = false;

  // The argument decides whether the node itself is marked. With false, just its ancestors become
  // stale.
  c->invalidate(false);
  EXPECT_FALSE(c->cacheDirty);
  EXPECT_TRUE(b->cacheDirty);
  EXPECT_TRUE(a->cacheDirty);

  // The early stop relies on a rule: above a stale node, everything is already stale. Clearing a
  // while b stays stale breaks that rule on purpose to make the stop visible. Code that clears an
  // ancestor's flag has to clear the descendants' flags too, or later changes below will not reach
  // it.
  a->cacheDirty = false;  // b is still stale: the walk stops there
  c->invalidate(true);
  EXPECT_TRUE(c->cacheDirty);
  EXPECT_FALSE(a->cacheDirty);
}

TEST_F(DisplayTransformTest, InvalidationReachesMaskOwnersAndShapes) {
  auto* holder = make<DisplayContainer>(kDisplayTypeContainer);
  auto* owner = make(kDisplayTypeContainer);
  auto* mask = make(kDisplayTypeContainer);
  holder->addChildAt(owner, 0);
  // The mask has no parent here, so the way from it to holder leads through its owner. A change in
  // the mask alters how the owner looks, even though the two are not parent and child.
  owner->setMask(mask);
  holder->cacheDirty = owner->cacheDirty = mask->cacheDirty = false;
  mask->invalidate(false);
  EXPECT_TRUE(owner->cacheDirty);
  EXPECT_TRUE(holder->cacheDirty);

  auto* shape = make<DisplayShape>(kDisplayTypeShape);
  shape->cacheDirty = false;
  shape->graphics->cacheDirty = false;
  shape->graphics->lineTo(4, 4);
  EXPECT_TRUE(shape->cacheDirty) << "drawing into a shape's graphics stales the shape";
}

// ---- bounds ----

class DisplayBoundsTest : public DisplayListTest {
 protected:
  // Makes a bitmap with an explicit size and no texture, which is enough for measureBounds.
  DisplayBitmap* sizedBitmap(float w, float h) {
    auto* bitmap = make<DisplayBitmap>(kDisplayTypeBitmap);
    bitmap->setWidth(w);
    bitmap->setHeight(h);
    return bitmap;
  }
};

TEST_F(DisplayBoundsTest, ContainerUnitesChildrenPlacedByTheirMatrix) {
  auto* container = make<DisplayContainer>(kDisplayTypeContainer);
  auto* child = sizedBitmap(10, 10);
  container->addChildAt(child, 0);
  child->x = 5;
  // The first child covers x 5..15. Its anchor of 2 then shifts it to 3..13, and the second
  // measurement sees this although the field was written directly.
  expectRect(container->measureBounds(false), 5, 0, 10, 10);
  child->anchorOffsetX = 2;
  expectRect(container->measureBounds(false), 3, 0, 10, 10);

  auto* other = sizedBitmap(4, 4);
  container->addChildAt(other, 1);
  // With this matrix the 4 by 4 box covers x 26..30 and y 30..34. The union with 3..13 by 0..10 is
  // 3..30 by 0..34, hence a width of 27 and a height of 34.
  other->setMatrix(0, 1, -1, 0, 30, 30);  // quarter turn: covers x 26..30
  expectRect(container->measureBounds(false), 3, 0, 27, 34);

  // If an empty child took part, its point at (0,0) would pull the left edge from 3 to 0.
  auto* empty = make<DisplayBitmap>(kDisplayTypeBitmap);  // no size: skipped
  container->addChildAt(empty, 0);
  expectRect(container->measureBounds(false), 3, 0, 27, 34);
}

TEST_F(DisplayBoundsTest, AnchorIsSubtractedOnlyFromTheCopy) {
  auto* bitmap = sizedBitmap(8, 6);
  bitmap->anchorOffsetX = 3;
  bitmap->anchorOffsetY = 1;
  // With true, the returned rectangle is relative to the anchor. The node's stored bounds must
  // keep their origin at 0, or a second measurement would subtract the anchor twice.
  expectRect(bitmap->measureBounds(true), -3, -1, 8, 6);
  expectRect(bitmap->bounds, 0, 0, 8, 6);
}

TEST_F(DisplayBoundsTest, FilterMarginsWidenTheBounds) {
  auto* bitmap = sizedBitmap(10, 10);
  // The filter registers itself with the host, which then owns it. It is freed by releasing its id
  // or by the host's teardown, so the test does not delete it.
  auto* filter = new DisplayFilter(lists);
  // The third margin moves the left edge by 4, and the fourth extends the right edge by 6, so the
  // width is 10 + 4 + 6 = 20.
  filter->setMargins(0, 0, 4, 6);
  int32_t ids[] = {static_cast<int32_t>(filter->id())};
  bitmap->setFilters(ids, 1);
  expectRect(bitmap->measureBounds(false), -4, 0, 20, 10);

  // A filter released while the node still names it adds nothing.
  releaseDisplayFilter(lists, static_cast<int32_t>(filter->id()));
  // The node refers to filters by id and looks them up on use. A released filter is therefore
  // found as null instead of being reached through a dangling pointer.
  EXPECT_EQ(bitmap->filterAt(0), nullptr);
  expectRect(bitmap->measureBounds(false), 0, 0, 10, 10);
}

TEST_F(DisplayBoundsTest, DeepTreesAreCutInsteadOfOverflowingTheStack) {
  LogCapture log;
  auto* root = make<DisplayContainer>(kDisplayTypeContainer);
  DisplayContainer* at = root;
  // addChildAt itself accepts this depth; the limit applies to the recursive measurement. The
  // assertion makes sure the chain really is that deep.
  for (int i = 0; i < 3000; ++i) {
    auto* next = make<DisplayContainer>(kDisplayTypeContainer);
    ASSERT_TRUE(at->addChildAt(next, 0));
    at = next;
  }
  at->addChildAt(sizedBitmap(5, 5), 0);
  // The bitmap that gives the tree its size lies below the cut, so the width stays 0. The log is
  // expected once for the whole measurement, not once per skipped level.
  DisplayRect r = root->measureBounds(false);
  EXPECT_FLOAT_EQ(r.width, 0);
  EXPECT_EQ(log.count("nests deeper"), 1u);
  // Shallow trees still measure after a cut.
  auto* small = make<DisplayContainer>(kDisplayTypeContainer);
  // This would fail if the cut left the nesting count raised, since later measurements would then
  // start too deep.
  small->addChildAt(sizedBitmap(5, 5), 0);
  expectRect(small->measureBounds(false), 0, 0, 5, 5);
}

TEST_F(DisplayBoundsTest, ArmatureCachesTheUnionOfTexturedChildren) {
  auto* armature = make<DisplayArmatureDisplay>(kDisplayTypeArmatureDisplay);
  auto data = list->createBitmapData();
  auto* bitmap = make<DisplayBitmap>(kDisplayTypeBitmap);
  bitmap->frame.textureWidth = 20;
  bitmap->frame.textureHeight = 10;
  bitmap->setTexture(data.data()->id());
  auto* mesh = make<DisplayMesh>(kDisplayTypeMesh);
  mesh->setBitmapData(data.data()->id());
  // Vertices are x, y pairs: (-5,-5) and (40,2). Together with the 20 by 10 bitmap at the origin
  // they span x -5..40 and y -5..10, which is 45 by 15.
  float vertices[] = {-5, -5, 40, 2};
  mesh->setArray(DisplayMesh::Array::kVertices, vertices, 4);
  armature->addChildAt(bitmap, 0);
  armature->addChildAt(mesh, 1);
  DisplayRect own;
  armature->computeOwnBounds(own);
  expectRect(own, -5, -5, 45, 15);
  EXPECT_FALSE(armature->boundsStale);

  // Cached: moving the bitmap does not change the result until marked stale.
  bitmap->x = 100;
  armature->computeOwnBounds(own);
  expectRect(own, -5, -5, 45, 15);
  // The matrix is the identity, so the mesh does not move; the setter is called for its side
  // effect of marking the parent armature stale. The recomputation then also finds the bitmap at
  // 100..120, and -5..120 is 125 wide.
  mesh->setMatrix(1, 0, 0, 1, 0, 0);
  EXPECT_TRUE(armature->boundsStale);
  armature->computeOwnBounds(own);
  expectRect(own, -5, -5, 125, 15);
}

// ---- children ----

class DisplayChildrenTest : public DisplayListTest {
 protected:
  // Makes n parentless containers. The host owns them; the vector just borrows the pointers.
  std::vector<DisplayObject*> kids(int n) {
    std::vector<DisplayObject*> out;
    for (int i = 0; i < n; ++i) out.push_back(make(kDisplayTypeContainer));
    return out;
  }
};

TEST_F(DisplayChildrenTest, AddClampsTheIndexAndSetsDepth) {
  auto* parent = make<DisplayContainer>(kDisplayTypeContainer);
  auto k = kids(3);
  // An index past the end appends and a negative one inserts in front. The list grows as k0, then
  // k1 k0, then k1 k2 k0.
  parent->addChildAt(k[0], 99);
  parent->addChildAt(k[1], -5);
  parent->addChildAt(k[2], 1);
  EXPECT_EQ(parent->children(), (std::vector<DisplayObject*>{k[1], k[2], k[0]}));
  EXPECT_EQ(k[0]->parent(), parent);
  EXPECT_EQ(k[0]->depth(), 1);
  parent->removeChild(k[0]);
  EXPECT_EQ(k[0]->parent(), nullptr);
  EXPECT_EQ(k[0]->depth(), 0);
}

TEST_F(DisplayChildrenTest, AChildLeavesItsOldParent) {
  auto* first = make<DisplayContainer>(kDisplayTypeContainer);
  auto* second = make<DisplayContainer>(kDisplayTypeContainer);
  auto k = kids(2);
  first->addChildAt(k[0], 0);
  first->addChildAt(k[1], 1);
  // Cleared so that the flag checked below can come just from the child being taken away.
  first->cacheDirty = false;
  second->addChildAt(k[0], 0);
  EXPECT_EQ(first->children(), (std::vector<DisplayObject*>{k[1]}));
  EXPECT_EQ(second->children(), (std::vector<DisplayObject*>{k[0]}));
  EXPECT_EQ(k[0]->parent(), second);
  EXPECT_TRUE(first->cacheDirty);
  // Re-adding to the same parent moves it instead of listing it twice.
  second->addChildAt(k[1], 0);
  // k0 is taken out before the index is clamped, so 5 means the end of the remaining list.
  second->addChildAt(k[0], 5);
  EXPECT_EQ(second->children(), (std::vector<DisplayObject*>{k[1], k[0]}));
}

TEST_F(DisplayChildrenTest, CyclesAreRefused) {
  LogCapture log;
  auto* a = make<DisplayContainer>(kDisplayTypeContainer);
  auto* b = make<DisplayContainer>(kDisplayTypeContainer);
  auto* c = make<DisplayContainer>(kDisplayTypeContainer);
  a->addChildAt(b, 0);
  b->addChildAt(c, 0);
  // Refusal happens before any link changes, as the parent and child checks below confirm. A cycle
  // would leave walks up the parents or down the children without an end.
  EXPECT_FALSE(c->addChildAt(a, 0));
  EXPECT_FALSE(a->addChildAt(a, 0));
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_TRUE(a->children().size() == 1 && c->children().empty());
  EXPECT_EQ(log.count("cycle"), 2u);
}

TEST_F(DisplayChildrenTest, RemovingANonChildStillInvalidates) {
  auto* parent = make<DisplayContainer>(kDisplayTypeContainer);
  auto* stranger = make(kDisplayTypeContainer);
  parent->cacheDirty = false;
  // The call does not return early when the node is not found: the parent is marked stale either
  // way.
  parent->removeChild(stranger);
  EXPECT_TRUE(parent->cacheDirty);
}

TEST_F(DisplayChildrenTest, StageStatePassesDownTheTree) {
  auto* stage = make<DisplayContainer>(kDisplayTypeStage);
  // Creating a node of the stage type also installs it as the list's render root, and it counts as
  // on stage from then on.
  EXPECT_EQ(static_cast<DisplayObject*>(list->stage()), stage);
  EXPECT_TRUE(stage->onStage());
  auto* group = make<DisplayContainer>(kDisplayTypeContainer);
  auto* leaf = make(kDisplayTypeContainer);
  // The leaf is attached while the group is still off stage, so adding the group later has to
  // update the whole subtree, not just its top node.
  group->addChildAt(leaf, 0);
  EXPECT_FALSE(leaf->onStage());
  stage->addChildAt(group, 0);
  EXPECT_TRUE(leaf->onStage());
  stage->removeChild(group);
  EXPECT_FALSE(group->onStage());
  EXPECT_FALSE(leaf->onStage());
  EXPECT_TRUE(stage->onStage());

  // A released container leaves its children as roots, off stage.
  stage->addChildAt(group, 0);
  // Releasing a container does not release its children. They are detached and lose the stage
  // state, and the container also disappears from its own parent's list.
  releaseDisplayObject(lists, idOf(group));
  EXPECT_EQ(leaf->parent(), nullptr);
  EXPECT_FALSE(leaf->onStage());
  EXPECT_TRUE(stage->children().empty());
}

TEST_F(DisplayChildrenTest, SortModes) {
  struct Case {
    int32_t mode;
    std::vector<int> order;  // indices into the children as added
  };
  // y: 5, 1, 9; zIndex: 2, 3, 1
  const Case cases[] = {{kDisplaySortAscendingY, {1, 0, 2}},
                        {kDisplaySortDescendingY, {2, 0, 1}},
                        {kDisplaySortZIndex, {2, 0, 1}},
                        {7, {0, 1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto* parent = make<DisplayContainer>(kDisplayTypeContainer);
    auto k = kids(3);
    float ys[] = {5, 1, 9}, zs[] = {2, 3, 1};
    for (int i = 0; i < 3; ++i) {
      k[i]->y = ys[i];
      k[i]->zIndex = zs[i];
      parent->addChildAt(k[i], i);
    }
    // Setting the mode sorts the existing children at once. The keys were written directly to the
    // fields beforehand, so no setter had a chance to reorder anything.
    parent->setChildSortMode(c.mode);
    std::vector<DisplayObject*> want;
    for (int i : c.order) want.push_back(k[i]);
    EXPECT_EQ(parent->children(), want);
  }
}

TEST_F(DisplayChildrenTest, YOrderIsKeptWhenChildrenMoveOrArrive) {
  auto* parent = make<DisplayContainer>(kDisplayTypeContainer);
  parent->setChildSortMode(kDisplaySortDescendingY);
  auto k = kids(5);
  float ys[] = {10, 30, 20, 40, 0};
  for (int i = 0; i < 5; ++i) {
    // y has to be set before the child is added, because the insertion position is found from it.
    k[i]->y = ys[i];
    parent->addChildAt(k[i], 0);  // the index does not matter in a y order
  }
  auto ysNow = [&] {
    std::vector<float> out;
    for (auto* c : parent->children()) out.push_back(c->y);
    return out;
  };
  EXPECT_EQ(ysNow(), (std::vector<float>{40, 30, 20, 10, 0}));
  // k4 moves from the end to second place, between 40 and 30. In the next step k3 drops from 40 to
  // -1 and goes from first to last.
  k[4]->setY(35);
  EXPECT_EQ(ysNow(), (std::vector<float>{40, 35, 30, 20, 10}));
  k[3]->setY(-1);
  EXPECT_EQ(ysNow(), (std::vector<float>{35, 30, 20, 10, -1}));
  // Equal y never moves a child past another.
  k[2]->setY(30);
  EXPECT_EQ(parent->children()[1], k[1]);
  EXPECT_EQ(parent->children()[2], k[2]);
  // NaN y from a script neither crashes nor loses children.
  k[0]->setY(std::nanf(""));
  // NaN compares false with everything, so it has no defined place in the order. The test
  // therefore checks the number of children and not their sequence.
  parent->setChildSortMode(kDisplaySortAscendingY);
  EXPECT_EQ(parent->children().size(), 5u);
}

TEST_F(DisplayChildrenTest, ZIndexSorting) {
  auto* parent = make<DisplayContainer>(kDisplayTypeContainer);
  auto k = kids(3);
  for (int i = 0; i < 3; ++i) parent->addChildAt(k[i], i);
  k[0]->setZIndex(5);
  EXPECT_EQ(parent->children()[0], k[0]) << "not sortable: no automatic sort";
  // An explicit call sorts even when the container is not marked sortable. k0 with 5 goes behind
  // the two children with 0.
  parent->sortChildren();
  EXPECT_EQ(parent->children()[2], k[0]);
  // From here on, changing a zIndex sorts by itself: k1 with 9 passes k0 with 5 and becomes last.
  parent->setSortableChildren(true);
  k[1]->setZIndex(9);
  EXPECT_EQ(parent->children()[2], k[1]);
}

TEST_F(DisplayChildrenTest, SwapOnlyWithoutSortOrder) {
  auto* parent = make<DisplayContainer>(kDisplayTypeContainer);
  auto k = kids(3);
  for (int i = 0; i < 3; ++i) parent->addChildAt(k[i], i);
  parent->swapChildren(0, 2);
  EXPECT_EQ(parent->children(), (std::vector<DisplayObject*>{k[2], k[1], k[0]}));
  // Index 3 is one past the last of three children and -1 is below the first. Both calls are
  // ignored as a whole, without swapping anything.
  parent->swapChildren(0, 3);
  parent->swapChildren(-1, 1);
  EXPECT_EQ(parent->children(), (std::vector<DisplayObject*>{k[2], k[1], k[0]}));
  // The field is written directly, bypassing the setter and its sort. The unchanged order below is
  // then due to swapChildren refusing to work against a sort mode.
  parent->childSortMode = kDisplaySortAscendingY;
  parent->swapChildren(0, 1);
  EXPECT_EQ(parent->children(), (std::vector<DisplayObject*>{k[2], k[1], k[0]}));
}

// ---- masks ----

TEST_F(DisplayChildrenTest, MaskLinksStayOneToOne) {
  auto k = kids(4);
  DisplayObject *a = k[0], *b = k[1], *m = k[2], *n = k[3];
  // The link is stored on both sides, and setMask has to update both, including those of the
  // previous partners. The steps go from a with m, to b with m, to b with n, to none.
  a->setMask(m);
  EXPECT_EQ(a->mask(), m);
  EXPECT_EQ(m->maskOwner(), a);
  // The same mask given to another node leaves the first one without it.
  b->setMask(m);
  EXPECT_EQ(a->mask(), nullptr);
  EXPECT_EQ(m->maskOwner(), b);
  // A replaced mask loses its owner.
  b->setMask(n);
  EXPECT_EQ(m->maskOwner(), nullptr);
  EXPECT_EQ(n->maskOwner(), b);
  b->setMask(nullptr);
  EXPECT_EQ(n->maskOwner(), nullptr);
  EXPECT_EQ(b->mask(), nullptr);
  // A node cannot mask itself.
  LogCapture log;
  a->setMask(a);
  EXPECT_EQ(a->mask(), nullptr);
  EXPECT_EQ(log.count("own mask"), 1u);
}

TEST_F(DisplayChildrenTest, ReleasingEitherSideOfAMaskClearsTheOther) {
  auto k = kids(4);
  // Both sides hold plain pointers to each other, so whichever is released first must clear the
  // other's pointer before its memory goes.
  k[0]->setMask(k[1]);
  releaseDisplayObject(lists, idOf(k[1]));
  EXPECT_EQ(k[0]->mask(), nullptr);
  k[2]->setMask(k[3]);
  releaseDisplayObject(lists, idOf(k[2]));
  EXPECT_EQ(k[3]->maskOwner(), nullptr);
  k[3]->invalidate(true);  // walks no freed owner
}

// ---- release ----

class RecordingOwner : public DisplayResourceOwner {
 public:
  // Counts the release notices. It lives on the test's stack while the fixture's host outlives the
  // test body, so a node that has it as handle must be released before the test returns.
  void onResourceReleased() override { ++released; }
  int released = 0;
};

TEST_F(DisplayChildrenTest, ReleaseTellsTheOwnerAndFreesTheId) {
  RecordingOwner owner;
  auto* node = make(kDisplayTypeBitmap);
  node->handle = &owner;
  // Saved first because node dangles after the release. The id stays usable: a lookup with it
  // gives null, and releasing it again does nothing.
  int32_t id = idOf(node);
  releaseDisplayObject(lists, id);
  EXPECT_EQ(owner.released, 1);
  EXPECT_EQ(displayObjectById(lists, id), nullptr);
  releaseDisplayObject(lists, id);  // again: nothing
  releaseDisplayObject(lists, 0);
  releaseDisplayObject(lists, -1);
  EXPECT_EQ(owner.released, 1);
}

TEST_F(DisplayChildrenTest, ReleasingTheStageClearsTheRenderRoot) {
  auto* stage = make(kDisplayTypeStage);
  ASSERT_EQ(static_cast<DisplayObject*>(list->stage()), stage);
  auto* newer = make(kDisplayTypeStage);
  EXPECT_EQ(static_cast<DisplayObject*>(list->stage()), newer) << "a later stage replaces it";
  // The list does not fall back to the older stage, although that node is still alive. It has no
  // render root until another stage is created.
  releaseDisplayObject(lists, idOf(newer));
  EXPECT_EQ(list->stage(), nullptr);
}

TEST_F(DisplayChildrenTest, UnknownTypesMakeNoNode) {
  LogCapture log;
  // No node is registered for a rejected type, so the live count stays at 0.
  for (int32_t type : {2, 5, 15, -1}) EXPECT_EQ(makeDisplayObject(lists, type), nullptr);
  EXPECT_EQ(log.count("create unknown type(5) node"), 1u);
  EXPECT_EQ(lists.objects.live(), 0u);
}

TEST_F(DisplayChildrenTest, ReleaseQueueWaitsForTheFlush) {
  RecordingOwner owner;
  auto* node = make(kDisplayTypeContainer);
  node->handle = &owner;
  auto* filter = new DisplayFilter(lists);
  // The queue takes ids, not pointers. Nodes and filters are counted together and remain fully
  // usable until the flush.
  list->queueNodeRelease(node->id());
  list->queueFilterRelease(filter->id());
  EXPECT_NE(displayObjectById(lists, idOf(node)), nullptr);
  EXPECT_EQ(list->queuedCount(), 2u);
  list->flushReleaseQueue();
  EXPECT_EQ(owner.released, 1);
  EXPECT_EQ(lists.objects.live(), 0u);
  EXPECT_EQ(lists.filters.live(), 0u);
  EXPECT_EQ(list->queuedCount(), 0u);
}

TEST_F(DisplayChildrenTest, TeardownFreesWhatScriptsLeft) {
  RecordingOwner nodeOwner, filterOwner;
  auto* parent = make<DisplayContainer>(kDisplayTypeStage);
  auto* child = make<DisplayShape>(kDisplayTypeShape);
  parent->addChildAt(child, 0);
  child->handle = &nodeOwner;
  auto* filter = new DisplayFilter(lists);
  filter->handle = &filterOwner;
  // The pointer is not kept: the buffer registers itself with the host, and teardown has to find
  // it there.
  new DisplayRenderBuffer(lists);
  // The stage is still waiting in the release queue when teardown starts, so it is covered by both
  // the queue and the freeing of live nodes. The child is not queued, and its owner must still be
  // told exactly once.
  list->queueNodeRelease(parent->id());
  destroyDisplayList(lists);
  EXPECT_EQ(nodeOwner.released, 1);
  EXPECT_EQ(filterOwner.released, 1);
  EXPECT_EQ(lists.objects.live(), 0u);
  EXPECT_EQ(lists.renderBuffers.live(), 0u);
  EXPECT_EQ(lists.list.get(), nullptr);
  // Ids start again after a teardown.
  initDisplayList(lists, nullptr);
  // Ids start at 1, which leaves 0 free to mean no node.
  EXPECT_EQ(make(kDisplayTypeContainer)->id(), 1u);
}

}  // namespace
}  // namespace vorel
