#pragma once
// The core of the vector renderer: the command buffer of the current path,
// the stack of drawing states, flattening of curves into points, and the
// tessellation of fills (with a one-pixel anti-aliasing fringe), strokes
// (caps and joins) and clips into vertices for the back end. Works in
// canvas pixels, origin top left, y downwards. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/render/vector/vector_backend.h"
#include "runtime/render/vector/vector_types.h"

namespace vorel {

// Command codes of the command buffer.
enum VectorCommand : int32_t {
  VECTOR_MOVETO = 0,
  VECTOR_LINETO = 1,
  VECTOR_BEZIERTO = 2,
  VECTOR_CLOSE = 3,
  VECTOR_WINDING = 4,
};

constexpr int kVectorMaxStates = 32;

// The points one path may hold, as written and as its curves flatten: a
// path past them would cost the thread seconds and gigabytes in one fill,
// which the script time limit cannot stop. What a page adds past the bound
// is left out, with one log line per path.
constexpr size_t kVectorMaxPathPoints = 131072;

// Points and paths of the current outline. The flattened outline is kept
// as it came from the commands; each fill, stroke or clip works on a copy
// (closing, winding and directions change the copy only), so a path that
// keeps growing after a fill is never disturbed.
struct VectorPathCache {
  struct Outline {
    int32_t first = 0;
    int32_t count = 0;
    bool closed = false;
    int32_t winding = VECTOR_SOLID;
    bool windingSet = false;  // by a Winding command
    // The curve's own directions at the outline's ends (its control
    // points), which its last chords only approximate: the caps of a wide
    // stroke stand square to the curve. Zero where a line starts or ends it.
    float startDx = 0, startDy = 0;
    float endDx = 0, endDy = 0;
  };
  std::vector<VectorPoint> outlinePoints;
  std::vector<Outline> outlines;

  std::vector<VectorPoint> points;  // the working copy
  std::vector<VectorPath> paths;
  std::vector<VectorVertex> verts;
  float bounds[4] = {0, 0, 0, 0};

  void clear();
};

class VectorContext {
 public:
  // Null when the back end cannot draw.
  static std::unique_ptr<VectorContext> create(std::unique_ptr<VectorBackend> backend);
  ~VectorContext();
  VectorContext(const VectorContext&) = delete;
  VectorContext& operator=(const VectorContext&) = delete;

  void beginFrame(float width, float height);
  void endFrame(int32_t flipY);

  void save();
  void restore();
  void resetState();

  void translate(float x, float y);
  void rotate(float angle);
  void scale(float sx, float sy);
  void transform(float a, float b, float c, float d, float e, float f);
  void setTransform(float a, float b, float c, float d, float e, float f);

  void beginPath();
  void moveTo(float x, float y);
  void lineTo(float x, float y);
  void quadTo(float cx, float cy, float x, float y);
  void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void arc(bool anticlockwise, float cx, float cy, float r, float a0, float a1);
  void rect(float x, float y, float w, float h);
  void closePath();
  void pathWinding(int32_t winding);

  void fill();
  void stroke();
  // Intersects the clip of the current level with the current path; returns
  // the outlines it clipped to.
  std::shared_ptr<const VectorClipOutlines> clip();
  // Intersects the clip of the current level with outlines that clip()
  // returned earlier.
  void clipTo(const VectorClipOutlines& outlines);
  void fillRect(float x, float y, float w, float h);
  void clearRect(float x, float y, float w, float h);

  void setFillColor(uint32_t rgba);
  void setStrokeColor(uint32_t rgba);
  void setFillGradient(int32_t kind, const uint8_t* bytes, size_t length);
  void setStrokeGradient(int32_t kind, const uint8_t* bytes, size_t length);
  void setStrokeWidth(float width);
  float strokeWidth() const;
  void setLineCap(int32_t cap);
  void setLineJoin(int32_t join);
  void setMiterLimit(float limit);
  void setGlobalAlpha(float alpha);
  void setCompositeOperation(int32_t operation);

  void addTextCommand(std::unique_ptr<TextCommand> command);
  void addImageCommand(std::unique_ptr<ImageCommand> command);

  // Inspection.
  const VectorState& state() const { return states_[stateCount_ > 0 ? stateCount_ - 1 : 0]; }
  int32_t stateCount() const { return stateCount_; }
  const std::vector<float>& commands() const { return commands_; }
  // Whether the path has a point to go on from (a curve on an empty path
  // starts a sub-path at its first control point instead).
  bool hasCurrentPoint() const { return !commands_.empty(); }
  float commandX() const { return commandX_; }
  float commandY() const { return commandY_; }
  const VectorPathCache& pathCache() const { return mainCache_; }
  VectorBackend* backend() const { return backend_.get(); }
  int32_t gradientTexture() const { return gradientTexture_; }

 private:
  explicit VectorContext(std::unique_ptr<VectorBackend> backend);
  VectorState& top() { return states_[stateCount_ > 0 ? stateCount_ - 1 : 0]; }

  void appendCommands(const float* values, size_t count);
  // False (with the path's one log line) once the path holds the most
  // points it may.
  bool pathHasRoom(size_t points);
  // forStroke: see preparePaths.
  void flattenPaths(bool forStroke = false);
  void addOutline();
  void addPoint(float x, float y, uint8_t flags);
  void tesselateBezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int level,
                       uint8_t flags);
  // Copies the outline of `cache` into its working set and prepares it:
  // closing, winding, directions, bounds. An outline that ends where it
  // began is closed there, but for a stroke only where it goes straight on
  // (as round a circle): at a corner an open outline keeps its two caps.
  void preparePaths(VectorPathCache& cache, bool forStroke = false);
  VectorPaint gradientPaint(int32_t kind, const uint8_t* bytes, size_t length);
  VectorPaint transformedPaint(const VectorPaint& paint) const;
  void fillCurrentCache(const VectorPaint& paint, const CompositeState& composite);

  std::unique_ptr<VectorBackend> backend_;
  std::vector<float> commands_;
  size_t flattenedCommands_ = 0;
  size_t commandPoints_ = 0;  // points the commands of the path name
  bool pathCut_ = false;      // the path reached kVectorMaxPathPoints
  float commandX_ = 0;
  float commandY_ = 0;
  // Where the last subpath began, as drawn and as the page gave it: a
  // closed subpath's next segment starts a new subpath there.
  float subpathStart_[2] = {0, 0};
  float subpathStartGiven_[2] = {0, 0};
  bool pathClosed_ = false;  // the last command closed its subpath
  VectorState states_[kVectorMaxStates];
  int32_t stateCount_ = 0;
  VectorPathCache mainCache_;
  VectorPathCache rectCache_;
  VectorPathCache* cache_ = &mainCache_;
  // A fill's outlines cut into loops where they return to a point, and the
  // room the cutting works in (kept between fills).
  VectorPathCache fillLoops_;
  std::vector<VectorPoint> loopPoints_;
  std::unordered_map<uint64_t, size_t> loopPlaces_;
  float tessTol_ = 0.25f;
  float distTol_ = 0.01f;
  float fringeWidth_ = 1.0f;
  int32_t gradientTexture_ = 0;
  // Ramps replaced during a frame stay until it is drawn: calls recorded
  // earlier still sample them.
  std::vector<int32_t> retiredGradients_;
};

// Tessellation steps, shared by fill, stroke and clip (exposed for tests).
// A corner's extrusion is cut short unless `wholeCorners` (a stroke, which
// bounds it where it uses it).
void calculateJoins(VectorPathCache& cache, float w, int32_t lineJoin, float miterLimit, bool wholeCorners = false);
// False when the vertices could not be had.
bool expandFill(VectorPathCache& cache, float fringe, int32_t lineJoin, float miterLimit);
bool expandStroke(VectorPathCache& cache, float w, float fringe, int32_t lineCap, int32_t lineJoin,
                  float miterLimit, float tessTol);
bool expandClip(VectorPathCache& cache);

// Bakes the 1024 x 1 RGBA ramp (not premultiplied) of gradient stops:
// offsets as floats, colours 0xRRGGBBAA, little-endian pairs.
void bakeGradientRamp(const uint8_t* stops, size_t stopCount, uint8_t ramp[1024 * 4]);

}  // namespace vorel
