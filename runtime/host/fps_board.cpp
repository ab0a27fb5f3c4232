/*
 * Shows frame rates, a version line and short-lived log lines as textured boxes over the game's
 * frame. The holder's per-frame update passes new rates to the board and the frame time to the
 * log, which change their labels and mark them dirty. Drawing then repaints just the dirty labels
 * into images, uploads them as textures and draws all visible boxes together. Sizes stay in points
 * until drawing, where the device pixel ratio turns them into pixels.
 */
#include "runtime/host/fps_board.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/core/host_bridge.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/gl_context.h"

namespace vorel {

namespace {

uint32_t colorForType(int32_t type) {
  switch (type) {
    case kFpsLogYellow: return kBoardYellow;
    case kFpsLogRed: return kBoardRed;
    default: return kBoardWhite;
  }
}

// Whole device pixels per font pixel for a text size in points at a
// device scale, rounded down so that drawn text never outgrows the box it
// was measured for.
int32_t fontScale(float textSize, float deviceScale) {
  // A text size of 12 at device scale 2 gives 24 pixels, and 24 / 9 rounds down to 2. Tiny sizes
  // still get one pixel per font pixel.
  float pixels = textSize * deviceScale;
  int32_t scale = static_cast<int32_t>(pixels / BitmapFont::kCellHeight);
  return scale < 1 ? 1 : scale;
}

}  // namespace

// ------------------------------------------------------------ log items

FPSLogItem::FPSLogItem(const std::string& text, int32_t type, int64_t timeStamp, float textSize, float maxWidth)
    : text_(text), color_(colorForType(type)), timeStamp_(timeStamp) {
  lines_ = BitmapFont::layout(text, textSize, maxWidth);
  // The longest wrapped line sets the width: at text size 12 a character advances 8 points, so 10
  // characters take 80.
  for (const std::string& line : lines_)
    width_ = std::max(width_, static_cast<float>(BitmapFont::characterCount(line)) * BitmapFont::advance(textSize));
  height_ = static_cast<float>(lines_.size()) * BitmapFont::lineHeight(textSize);
}

// ------------------------------------------------------------ log panel

FPSLog::FPSLog(float viewWidth, float viewHeight, float textSize, int32_t offset, int32_t time)
    : y_(offset), maxHeight_(viewHeight - static_cast<float>(offset)), textSize_(textSize), viewWidth_(viewWidth),
      time_(time) {
  label_.x = 0;
  label_.y = static_cast<float>(offset);
  label_.background = kBoardPanelBlack;
}

void FPSLog::sendLog(const std::string& text, int32_t type) {
  // Stamped with the panel's own counted seconds, not clock time, so a line ages only as update()
  // counts.
  addLog(FPSLogItem(text, type, timeStamp_, textSize_, viewWidth_));
}

// The shown items are the first displayCount_ entries of items_, and height_ is the sum of their
// heights. Call this just for the next entry in line, or both go wrong.
void FPSLog::show(const FPSLogItem& item) {
  ++displayCount_;
  height_ += item.height();
  width_ = std::max(width_, item.width());
}

void FPSLog::addLog(FPSLogItem item) {
  // Taken before the push. If an older item is still waiting for room, the new one must wait
  // behind it, or the shown items would no longer be the front of the queue.
  bool allShown = displayCount_ == static_cast<int32_t>(items_.size());
  items_.push_back(std::move(item));
  const FPSLogItem& added = items_.back();
  if (allShown && height_ + added.height() <= maxHeight_) {
    show(added);
    refreshLabel();
  }
}

void FPSLog::refreshLabel() {
  label_.width = width_;
  label_.height = height_;
  label_.text.clear();
  // This joined text is not what gets painted: rasterize() reads the items themselves for their
  // colours and wrapping.
  for (int32_t i = 0; i < displayCount_; ++i) label_.text += items_[static_cast<size_t>(i)].logText();
  label_.dirty = true;
}

void FPSLog::update(double dt) {
  // With dt capped at 1 and a remainder below 1, the sum stays below 2, so one subtraction a call
  // is enough and no backlog of seconds builds up.
  dt_ += std::min(dt, 1.0);
  if (dt_ < 1) return;
  dt_ -= 1;
  ++timeStamp_;
  if (items_.empty()) return;
  bool changed = false;
  // The oldest item is in front; one stamped 3 leaves when the counter reaches 8.
  while (!items_.empty() && timeStamp_ - items_.front().timeStamp() >= kDuration) {
    // A waiting item never added to height_, so its height is taken off only when the front item
    // was shown.
    if (displayCount_ > 0) {
      --displayCount_;
      height_ -= items_.front().height();
    }
    items_.pop_front();
    changed = true;
  }
  // Room freed above goes to waiting items in order, stopping at the first that does not fit.
  while (displayCount_ < static_cast<int32_t>(items_.size()) &&
         height_ + items_[static_cast<size_t>(displayCount_)].height() <= maxHeight_) {
    show(items_[static_cast<size_t>(displayCount_)]);
    changed = true;
  }
  if (!changed) return;
  if (displayCount_ == 0) height_ = 0;  // no rounding left behind
  // A maximum cannot be undone by subtraction as the height can, so it is taken again over the
  // items still shown.
  width_ = 0;
  for (int32_t i = 0; i < displayCount_; ++i) width_ = std::max(width_, items_[static_cast<size_t>(i)].width());
  refreshLabel();
}

// ------------------------------------------------------------ the board

FpsBoard::FpsBoard(float viewWidth, float viewHeight, const RuntimeOptions& options) {
  float labelWidth = 150;
  if (viewHeight >= 450) {
    unit_ = 15;
    textSize_ = 12;
  } else {
    // A view 300 points high gives a unit of 10, text size 7.5 and labels 100 wide. The rates take
    // two units, the version one, and the log starts at three.
    unit_ = static_cast<int32_t>(viewHeight) / 30;
    textSize_ = static_cast<float>(unit_) * 0.75f;
    labelWidth = static_cast<float>(unit_) * 10;
  }
  fpsLabel_.width = versionLabel_.width = labelWidth;
  fpsLabel_.height = static_cast<float>(2 * unit_);
  fpsLabel_.text = "FPS: 0\nDraw: 0";
  fpsLabel_.background = kBoardLabelRed;
  versionLabel_.y = static_cast<float>(2 * unit_);
  versionLabel_.height = static_cast<float>(unit_);
  versionLabel_.background = kBoardLabelRed;
  char version[128];
  if (options.has(kFrameworkVersionOption))
    snprintf(version, sizeof(version), "[%s][%s]", "1.1.2", options.getString(kFrameworkVersionOption).c_str());
  else
    snprintf(version, sizeof(version), "[%s.%s%s]", "1.1.2", "24082931", "");
  versionLabel_.text = version;
  // Built last because it needs the final text size and unit.
  log_ = std::make_unique<FPSLog>(viewWidth, viewHeight, textSize_, 3 * unit_, options.getInt(kFpsLogTimeOption, 30));
}

FpsBoard::~FpsBoard() {
  // The members are still alive in the destructor's body, so renderer_ can release the labels'
  // textures here.
  renderer_.deleteTexture(&fpsLabel_.texture);
  renderer_.deleteTexture(&versionLabel_.texture);
  if (log_) renderer_.deleteTexture(&log_->label().texture);
}

void FpsBoard::updateFPS(int32_t a, int32_t b, uint32_t c) {
  // Equal values leave the label clean and save a repaint and upload.
  if (a == nativeFPS_ && b == jsFPS_ && c == drawCalls_) return;
  std::string text = "FPS: ";
  char part[64];
  // A negative first rate means there is none to show; the holder passes -1 outside debug mode.
  if (a >= 0) {
    snprintf(part, sizeof(part), "%d / ", a);
    text += part;
  }
  snprintf(part, sizeof(part), "%d\nDraw: %u", b, c);
  text += part;
  fpsLabel_.text = text;
  fpsLabel_.textColor = a >= 58 ? kBoardWhite : (b < a ? kBoardYellow : kBoardOrange);
  fpsLabel_.dirty = true;
  nativeFPS_ = a;
  jsFPS_ = b;
  drawCalls_ = c;
}

void FpsBoard::setBackgroundColor(uint32_t color) {
  fpsLabel_.background = versionLabel_.background = color;
  fpsLabel_.dirty = versionLabel_.dirty = true;
}

void FpsBoard::rasterize(BoardLabel& label, GLContext* context) {
  if (!label.dirty) return;
  // Cleared before the size check, so an empty label is not tried again until something marks it
  // dirty.
  label.dirty = false;
  float scale = context->viewMetrics().getDevicePixelRatio();
  OverlayImage image;
  image.resize(static_cast<int32_t>(label.width * scale), static_cast<int32_t>(label.height * scale));
  if (image.width == 0 || image.height == 0) return;
  image.fill(label.background);
  int32_t font = fontScale(textSize_, scale);
  // Lines advance by the text size, not the rounded font scale: 12 points at scale 2 step 24
  // pixels, while a cell is 18 high.
  int32_t lineStep = std::max<int32_t>(1, static_cast<int32_t>(BitmapFont::lineHeight(textSize_) * scale));
  int32_t y = 0;
  if (&label == &log_->label()) {
    // Each item keeps its own colour and wrapping.
    for (int32_t i = 0; i < log_->displayCount(); ++i) {
      const FPSLogItem& item = log_->items()[static_cast<size_t>(i)];
      for (const std::string& line : item.lines()) {
        BitmapFont::drawLine(image, 0, y, line, font, item.color());
        y += lineStep;
      }
    }
  } else {
    for (const std::string& line : BitmapFont::layout(label.text, textSize_, 0)) {
      BitmapFont::drawLine(image, 0, y, line, font, label.textColor);
      y += lineStep;
    }
  }
  renderer_.upload(context, image, &label.texture);
}

void FpsBoard::draw(GLContext* context) {
  if (!context) return;
  BoardLabel* labels[] = {&fpsLabel_, &versionLabel_, &log_->label()};
  std::vector<OverlayRenderer::Quad> quads;
  float scale = context->viewMetrics().getDevicePixelRatio();
  for (BoardLabel* label : labels) {
    // Has to come before the texture test, as the first upload is what gives a label its texture.
    rasterize(*label, context);
    if (label->width <= 0 || label->height <= 0 || !label->texture) continue;
    quads.push_back({label->texture, label->x * scale, label->y * scale, label->width * scale,
                     label->height * scale});
  }
  renderer_.draw(context, quads);
}

// ------------------------------------------------------------ the holder

void FpsBoardHolder::initWithEnabled(bool enabled, float viewWidth, float viewHeight,
                                     const RuntimeOptions& options) {
  if (!enabled) return;
  board_ = std::make_unique<FpsBoard>(viewWidth, viewHeight, options);
}

void FpsBoardHolder::update(NativeContext* context) {
  if (!context) return;
  int32_t nativeFPS = context->debugMode ? static_cast<int32_t>(context->allFrames.fps()) : -1;
  int32_t jsFPS = static_cast<int32_t>(context->drawnFrames.fps());
  // Stands before the board_ test because the start is reported even when no board exists.
  if (jsFPS > 0 && !gameStartedReported_) {
    gameStartedReported_ = true;
    if (context->bridge) context->bridge->callHost("@vorelGameStarted", std::to_string(nativeFPS));
  }
  if (!board_) return;
  board_->updateFPS(nativeFPS, jsFPS, context->glContext ? context->glContext->drawCalls().lastFrame : 0);
  board_->log().update(context->frameTime);
}

void FpsBoardHolder::render(GLContext* context) {
  if (board_) board_->draw(context);
}

void FpsBoardHolder::onNativeRenderInitialized() {
  if (board_) board_->setBackgroundColor(kBoardLabelGreen);
}

void FpsBoardHolder::sendFpsLog(const std::string& text, int32_t type) {
  if (board_) board_->log().sendLog(text, type);
}

void FpsBoardHolder::postFpsLog(const char* text, int32_t type) {
  if (!text) return;
  // The newline keeps entries apart in the panel's joined text; layout() adds no empty line for
  // it.
  sendFpsLog(std::string(text) + "\n", type);
}

}  // namespace vorel
