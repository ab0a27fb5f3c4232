#pragma once
// Vector drawing recorded for the renderer: fills, gradient fills and strokes
// as paths of float commands, with a running extent for the bounds. A shape
// is a container that owns one graphics.

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_object.h"

namespace vorel {

// Path data codes; each is followed by its coordinates.
enum DisplayPathCode : int32_t {
  kDisplayPathMoveTo = 1,     // x, y
  kDisplayPathLineTo = 2,     // x, y
  kDisplayPathQuadTo = 3,     // control x, y, anchor x, y
  kDisplayPathCubicTo = 4,    // control1 x, y, control2 x, y, anchor x, y
};

class GraphicsPath {
 public:
  enum Type : int32_t { kFill = 1, kGradientFill = 2, kStroke = 3 };
  virtual ~GraphicsPath() = default;

  int32_t type;
  float referenceX = 0, referenceY = 0;
  std::vector<float> data;

 protected:
  explicit GraphicsPath(int32_t pathType) : type(pathType) {}
};

class FillPath : public GraphicsPath {
 public:
  explicit FillPath(uint32_t rgba) : GraphicsPath(kFill), colour(rgba) {}
  uint32_t colour;  // 0xRRGGBBAA
};

class GradientFillPath : public GraphicsPath {
 public:
  GradientFillPath() : GraphicsPath(kGradientFill) {}
  int32_t gradientType = 0;  // 0 linear, 1 radial
  int32_t gradientSize = 0;  // bytes in `gradient`
  // Six matrix floats, then per stop a ratio float and an rgba word, as the
  // command carried them.
  std::vector<uint32_t> gradient;

  float matrixValue(int index) const;
  int32_t stopCount() const { return gradient.size() >= 6 ? static_cast<int32_t>((gradient.size() - 6) / 2) : 0; }
  float stopRatio(int32_t stop) const;
  uint32_t stopColour(int32_t stop) const { return gradient[6 + 2 * static_cast<size_t>(stop) + 1]; }
};

class StrokePath : public GraphicsPath {
 public:
  StrokePath(int32_t width, uint32_t rgba) : GraphicsPath(kStroke), thickness(width), colour(rgba) {}
  int32_t thickness;
  uint32_t colour;
};

// (colour << 8) | alpha byte; a colour word with bits above 23 forces the
// top byte to 0xFF.
uint32_t packFillColour(int32_t colour, float alpha);

class DisplayShape;

class DisplayGraphics : public DisplayObject {
 public:
  // A graphics of its own (in the node table), or the one a shape owns.
  explicit DisplayGraphics(DisplayListHost& host, DisplayShape* ownerShape = nullptr);
  ~DisplayGraphics() override;

  void computeOwnBounds(DisplayRect& rect) override;

  void beginFill(int32_t colour, float alpha);
  // words: the matrix's six floats then n stops of (ratio float, rgba), as
  // 32-bit words; 6 + 2n of them (read with memcpy).
  void beginGradientFill(int32_t gradientType, int32_t n, const void* words);
  void endFill();
  void lineStyle(int32_t thickness, int32_t colour, float alpha);
  void drawRect(float x, float y, float w, float h);
  void drawRoundRect(float x, float y, float w, float h, float ellipseWidth, float ellipseHeight);
  void drawCircle(float x, float y, float r);
  void drawEllipse(float x, float y, float w, float h);
  void moveTo(float x, float y);
  void lineTo(float x, float y);
  void curveTo(float cx, float cy, float ax, float ay);
  void cubicCurveTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay);
  void drawArc(float x, float y, float r, float startAngle, float endAngle, int32_t anticlockwise);
  void clear();
  void disposeData();

  const std::vector<std::unique_ptr<GraphicsPath>>& paths() const { return paths_; }
  GraphicsPath* currentFill() const { return currentFill_; }
  GraphicsPath* currentStroke() const { return currentStroke_; }

  int32_t ownerId = 0;
  DisplayRect contentBounds;
  bool hasContent = true;
  std::shared_ptr<RenderResource> renderCache;
  int32_t changed = 0;
  float penX = 0, penY = 0;
  float minX = 4096, minY = 4096, maxX = -4096, maxY = -4096;
  int32_t padLow = 0, padHigh = 0;
  bool penIncluded = true;

 private:
  void extendX(float v);
  void extendY(float v);
  void setPen(float x, float y);
  void markChanged();
  // Appends values to the current fill and then the current stroke.
  void append(std::initializer_list<float> values);
  void appendRectPath(float x, float y, float w, float h);
  void appendArc(float cx, float cy, float rx, float ry, float from, float to, bool anticlockwise);
  void extendByArcBox(float x, float y, float r, float a, float b);

  std::vector<std::unique_ptr<GraphicsPath>> paths_;
  GraphicsPath* currentFill_ = nullptr;
  GraphicsPath* currentStroke_ = nullptr;
};

class DisplayShape : public DisplayContainer {
 public:
  explicit DisplayShape(DisplayListHost& host);
  ~DisplayShape() override;

  void computeOwnBounds(DisplayRect& rect) override;

  std::unique_ptr<DisplayGraphics> graphics;
};

// The graphics that graphics commands aimed at a node reach: the node itself
// when it is a graphics, a shape's graphics, otherwise null.
DisplayGraphics* graphicsOfNode(DisplayObject* node);

}  // namespace vorel
