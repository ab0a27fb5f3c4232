#pragma once
// The FPS board: a small overlay in the top-left corner of the game view
// with the frame rates and the last presented frame's draw calls, a version
// line, and below them a log panel where error lines and script lines show
// for five counted seconds. The board exists only once enabled; its
// per-frame step runs every frame regardless and reports the game's start
// to the host once per process ("@vorelGameStarted"), the first time the
// drawn-frames rate is above 0.
//
// Layout is in points of the view (the board's superview); the overlay is
// drawn into the frame with the built-in bitmap font, after the splash and
// before the present. Main thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <GLES2/gl2.h>

#include "runtime/core/host_view_sinks.h"
#include "runtime/host/bitmap_font.h"
#include "runtime/host/overlay_renderer.h"

namespace vorel {

class GLContext;
class NativeContext;

enum FpsLogType : int32_t { kFpsLogWhite = 0, kFpsLogYellow = 1, kFpsLogRed = 2 };

// Colours as 0xRRGGBBAA.
constexpr uint32_t kBoardWhite = 0xFFFFFFFFu;
constexpr uint32_t kBoardYellow = 0xFFFF00FFu;
constexpr uint32_t kBoardOrange = 0xFF8000FFu;
constexpr uint32_t kBoardRed = 0xFF0000FFu;
constexpr uint32_t kBoardLabelRed = 0xFF000040u;    // red at alpha 0.25
constexpr uint32_t kBoardLabelGreen = 0x00FF0040u;  // green at alpha 0.25
constexpr uint32_t kBoardPanelBlack = 0x00000080u;  // black at alpha 0.5

// One label of the overlay: a box in points with lines of one colour.
struct BoardLabel {
  float x = 0, y = 0, width = 0, height = 0;
  std::string text;
  uint32_t textColor = kBoardWhite;
  uint32_t background = 0;
  bool dirty = true;
  GLuint texture = 0;
};

// One line of the log panel.
class FPSLogItem {
 public:
  // Laid out within `maxWidth` points (the screen's width).
  FPSLogItem(const std::string& text, int32_t type, int64_t timeStamp, float textSize, float maxWidth);
  const std::string& logText() const { return text_; }
  uint32_t color() const { return color_; }
  int64_t timeStamp() const { return timeStamp_; }
  float width() const { return width_; }
  float height() const { return height_; }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  float width_ = 0;
  float height_ = 0;
  std::string text_;
  uint32_t color_ = kBoardWhite;
  int64_t timeStamp_ = 0;
  std::vector<std::string> lines_;
};

class FPSLog {
 public:
  static constexpr int64_t kDuration = 5;

  // A panel at (0, offset) in a view of the given size in points. `time`
  // is the option "fps.logTime"; a line lives kDuration counted seconds
  // whatever it says.
  FPSLog(float viewWidth, float viewHeight, float textSize, int32_t offset, int32_t time);

  void sendLog(const std::string& text, int32_t type);
  void addLog(FPSLogItem item);
  // dt: the frame's time in seconds; a long pause counts one second.
  void update(double dt);

  int32_t displayCount() const { return displayCount_; }
  int64_t timeStamp() const { return timeStamp_; }
  size_t itemCount() const { return items_.size(); }
  const std::deque<FPSLogItem>& items() const { return items_; }
  float width() const { return width_; }
  float height() const { return height_; }
  float maxHeight() const { return maxHeight_; }
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  BoardLabel& label() { return label_; }

 private:
  void show(const FPSLogItem& item);
  void refreshLabel();

  std::deque<FPSLogItem> items_;
  int32_t displayCount_ = 0;
  int64_t timeStamp_ = 0;
  double dt_ = 0;
  int32_t x_ = 0;
  int32_t y_ = 0;
  float width_ = 0;
  float height_ = 0;
  float maxHeight_ = 0;
  float textSize_ = 0;
  float viewWidth_ = 0;
  int32_t time_ = 0;
  BoardLabel label_;
};

class RuntimeOptions;

class FpsBoard {
 public:
  // The version line names the framework the options give; the log keeps
  // its lines for the options' "fps.logTime" seconds.
  FpsBoard(float viewWidth, float viewHeight, const RuntimeOptions& options);
  ~FpsBoard();
  FpsBoard(const FpsBoard&) = delete;
  FpsBoard& operator=(const FpsBoard&) = delete;

  void updateFPS(int32_t nativeFPS, int32_t jsFPS, uint32_t drawCalls);
  void setBackgroundColor(uint32_t color);
  void draw(GLContext* context);

  BoardLabel& fpsLabel() { return fpsLabel_; }
  BoardLabel& versionLabel() { return versionLabel_; }
  FPSLog& log() { return *log_; }
  float textSize() const { return textSize_; }
  int32_t unit() const { return unit_; }

 private:
  void rasterize(BoardLabel& label, GLContext* context);

  std::unique_ptr<FPSLog> log_;
  BoardLabel versionLabel_;
  BoardLabel fpsLabel_;
  int32_t nativeFPS_ = 0;
  int32_t jsFPS_ = 0;
  uint32_t drawCalls_ = 0;
  float textSize_ = 12;
  int32_t unit_ = 15;
  OverlayRenderer renderer_;
};

// The player's board (none until the player turns it on) and whether
// "@vorelGameStarted" went out for this player: both outlive its reloads.
class FpsBoardHolder {
 public:
  // With `enabled`, a new board over a view of the given size (points)
  // replaces the held one; without, nothing changes.
  void initWithEnabled(bool enabled, float viewWidth, float viewHeight, const RuntimeOptions& options);
  // The per-frame step, board or not: reports the game's start once.
  void update(NativeContext* context);
  // Draws the held board over the frame (after the splash, before the
  // present).
  void render(GLContext* context);
  void destroy() { board_.reset(); }
  void onNativeRenderInitialized();
  void sendFpsLog(const std::string& text, int32_t type);
  // Appends "\n" and shows the line on the board (when there is one).
  void postFpsLog(const char* text, int32_t type);
  FpsBoard* board() const { return board_.get(); }
  bool gameStartedReported() const { return gameStartedReported_; }

 private:
  std::unique_ptr<FpsBoard> board_;
  bool gameStartedReported_ = false;
};

// The host views a context of the player tells: the board's log panel and
// its colour when the display list starts.
class FpsBoardViews : public HostViewSinks {
 public:
  explicit FpsBoardViews(FpsBoardHolder& boards) : boards_(boards) {}
  void logPanelLine(const std::string& text, int32_t kind) override { boards_.postFpsLog(text.c_str(), kind); }
  void nativeRenderStarted() override { boards_.onNativeRenderInitialized(); }

 private:
  FpsBoardHolder& boards_;
};

}  // namespace vorel
