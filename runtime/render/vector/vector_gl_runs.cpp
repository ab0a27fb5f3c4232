// Laying out a frame's shapes for 16-bit indices. Indices count from the
// first vertex of their run, and a run reaches kVectorRunVertices vertices
// from there. A fan or strip that is longer is laid out in pieces of
// exactly that many vertices (the last one shorter), each drawn as its own
// run, which draws the very same triangles:
// - a fan's piece starts with the fan's first vertex and repeats the last
//   vertex of the piece before, so the triangle that spans the cut is in
//   the next piece;
// - a strip's piece repeats the last two vertices of the piece before and
//   starts at an even vertex, so its triangles keep their winding (front
//   faces stay front faces under culling and in the stencil counts).
// A frame that fits one run, as nearly every frame does, has one run per
// draw, counted from vertex 0.

#include <algorithm>

#include "runtime/render/vector/vector_gl_backend.h"

namespace vorel {

namespace {

static_assert(kVectorRunVertices % 2 == 0, "strip pieces must start at even vertices");
static_assert(kVectorRunVertices <= 65536, "indices are 16-bit");

// Calls visit(first, end, lead) for each piece [first, end) of a fan's or
// strip's `count` source vertices; `lead`: the piece starts with the fan's
// first vertex.
template <class Visit>
void forEachPiece(int32_t count, bool fan, Visit visit) {
  if (count <= kVectorRunVertices) {
    visit(0, count, false);
    return;
  }
  const int32_t room = fan ? kVectorRunVertices - 1 : kVectorRunVertices;
  const int32_t overlap = fan ? 1 : 2;
  for (int32_t first = fan ? 1 : 0;;) {
    int32_t end = std::min(count, first + room);
    visit(first, end, fan);
    if (end >= count) return;
    first = end - overlap;
  }
}

size_t layoutSize(int32_t count, bool fan) {
  size_t size = 0;
  forEachPiece(count, fan, [&](int32_t first, int32_t end, bool lead) {
    size += static_cast<size_t>(end - first) + (lead ? 1 : 0);
  });
  return size;
}

}  // namespace

size_t VectorGLBackend::fanLayoutSize(int32_t count) {
  return count > 0 ? layoutSize(count, true) : 0;
}

size_t VectorGLBackend::stripLayoutSize(int32_t count) {
  return count > 0 ? layoutSize(count, false) : 0;
}

size_t VectorGLBackend::appendFan(const VectorVertex* vertices, int32_t count) {
  if (count <= 0 || !vertices) return 0;
  size_t before = verts_.size();
  forEachPiece(count, true, [&](int32_t first, int32_t end, bool lead) {
    if (lead) verts_.push_back(vertices[0]);
    verts_.insert(verts_.end(), vertices + first, vertices + end);
  });
  return verts_.size() - before;
}

size_t VectorGLBackend::appendStrip(const VectorVertex* vertices, int32_t count) {
  if (count <= 0 || !vertices) return 0;
  size_t before = verts_.size();
  forEachPiece(count, false, [&](int32_t first, int32_t end, bool) {
    verts_.insert(verts_.end(), vertices + first, vertices + end);
  });
  return verts_.size() - before;
}

void VectorGLBackend::beginRuns() {
  runsBegun_ = static_cast<int32_t>(runs_.size());
  stripJoinable_ = false;
}

VectorGLBackend::IndexRun& VectorGLBackend::runReaching(size_t first, int32_t count) {
  size_t end = first + static_cast<size_t>(count);
  bool open = static_cast<int32_t>(runs_.size()) > runsBegun_;
  if (!open || first < runs_.back().base || end - runs_.back().base > static_cast<size_t>(kVectorRunVertices)) {
    IndexRun run;
    // From vertex 0 while that reaches: then every call shares one base.
    run.base = end <= static_cast<size_t>(kVectorRunVertices) ? 0 : static_cast<uint32_t>(first);
    run.offset = static_cast<int32_t>(indices_.size());
    runs_.push_back(run);
    stripJoinable_ = false;
  }
  return runs_.back();
}

// The laid-out pieces of a fan or strip at `first`: full runs but the last.
void VectorGLBackend::addFanIndices(size_t first, int32_t count) {
  for (int32_t done = 0; done < count; done += kVectorRunVertices) {
    int32_t piece = std::min(kVectorRunVertices, count - done);
    size_t at = first + static_cast<size_t>(done);
    IndexRun& run = runReaching(at, piece);
    auto head = static_cast<uint32_t>(at - run.base);
    for (int32_t i = 2; i < piece; ++i) {
      indices_.push_back(static_cast<uint16_t>(head));
      indices_.push_back(static_cast<uint16_t>(head + static_cast<uint32_t>(i) - 1));
      indices_.push_back(static_cast<uint16_t>(head + static_cast<uint32_t>(i)));
    }
    run.count = static_cast<int32_t>(indices_.size()) - run.offset;
    stripJoinable_ = false;
  }
}

void VectorGLBackend::addStripIndices(size_t first, int32_t count) {
  for (int32_t done = 0; done < count; done += kVectorRunVertices) {
    int32_t piece = std::min(kVectorRunVertices, count - done);
    size_t at = first + static_cast<size_t>(done);
    IndexRun& run = runReaching(at, piece);
    auto head = static_cast<uint32_t>(at - run.base);
    if (stripJoinable_) {
      // Two degenerate triangles join this strip to the one before.
      indices_.push_back(indices_.back());
      indices_.push_back(static_cast<uint16_t>(head));
    }
    for (int32_t i = 0; i < piece; ++i) indices_.push_back(static_cast<uint16_t>(head + static_cast<uint32_t>(i)));
    run.count = static_cast<int32_t>(indices_.size()) - run.offset;
    stripJoinable_ = true;
  }
}

VectorGLBackend::RunRange VectorGLBackend::endRuns() {
  RunRange range;
  range.first = runsBegun_;
  range.count = static_cast<int32_t>(runs_.size()) - runsBegun_;
  runsBegun_ = static_cast<int32_t>(runs_.size());
  stripJoinable_ = false;
  return range;
}

}  // namespace vorel
