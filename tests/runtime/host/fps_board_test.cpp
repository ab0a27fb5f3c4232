// The FPS board and its log panel: layout from the view's height, the
// rate text and its colours, the lifetime and waiting of log lines, the
// once-per-process start report to the host, and the overlay drawn into
// the frame.

#include "runtime/host/fps_board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "runtime/core/frame_clock.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/options.h"
#include "runtime/host/bitmap_font.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "tests/runtime/render/gl/gl_test_support.h"
#include "tests/support/assembled_runtime.h"
#include "tests/support/current_gl_calls.h"

namespace vorel {
namespace {

// Checks the on-screen FPS board from its computed layout down to pixels in a drawn frame. Boards
// are built directly for layout, text and colours, and through a holder for their creation,
// replacement and removal. The log tests drive time by hand through update(), whose whole-second
// count decides when a line expires and a waiting one appears. The start report needs drawn
// frames, an update of the holder and a turn of the main run loop, in that order.
const RuntimeOptions kNoOptions{};

// Sizes hang on one unit: the rate label is 10 units wide and 2 high, and the log panel starts at
// 3 units. The rows 449 and 450 sit on either side of the step where the unit reaches 15 and the
// text 12; below it the text is 0.75 of a unit, as in 14 * 0.75 = 10.5.
TEST(FPSBoardTest, LayoutFollowsTheViewHeight) {
  struct Case {
    float height;
    int32_t unit;
    float textSize, labelWidth, panelY;
  } cases[] = {
      {320, 10, 7.5f, 100, 30},
      {449, 14, 10.5f, 140, 42},
      {450, 15, 12, 150, 45},
      {1334, 15, 12, 150, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    FpsBoard board(600, c.height, kNoOptions);
    EXPECT_EQ(board.unit(), c.unit);
    EXPECT_FLOAT_EQ(board.textSize(), c.textSize);
    EXPECT_FLOAT_EQ(board.fpsLabel().width, c.labelWidth);
    EXPECT_FLOAT_EQ(board.fpsLabel().height, 2.0f * c.unit);
    EXPECT_FLOAT_EQ(board.versionLabel().y, 2.0f * c.unit);
    EXPECT_EQ(board.log().y(), static_cast<int32_t>(c.panelY));
    // The panel may use what is left below its top edge, for example 1334 - 45 = 1289.
    EXPECT_FLOAT_EQ(board.log().maxHeight(), c.height - c.panelY);
    EXPECT_EQ(board.fpsLabel().text, "FPS: 0\nDraw: 0");
  }
}

TEST(FPSBoardTest, VersionLineNamesTheFrameworkWhenGiven) {
  RuntimeOptions options;
  EXPECT_EQ(FpsBoard(320, 480, options).versionLabel().text, "[1.1.2.24082931]");
  options.set("vorel.frameworkVersion", "5.2.1");
  // With a framework version the last part of the runtime's own number gives way to a second
  // bracket.
  EXPECT_EQ(FpsBoard(320, 480, options).versionLabel().text, "[1.1.2][5.2.1]");
}

// A native rate of -1 leaves that figure out of the text. In these rows orange goes with a native
// rate below the js one, which includes -1.
TEST(FPSBoardTest, RateTextAndColour) {
  struct Case {
    int32_t native, js;
    uint32_t draws;
    const char* text;
    uint32_t color;
  } cases[] = {
      {60, 58, 12, "FPS: 60 / 58\nDraw: 12", kBoardWhite},
      {50, 40, 3, "FPS: 50 / 40\nDraw: 3", kBoardYellow},
      {50, 55, 3, "FPS: 50 / 55\nDraw: 3", kBoardOrange},
      {-1, 58, 12, "FPS: 58\nDraw: 12", kBoardOrange},  // outside debug mode
  };
  for (const Case& c : cases) {
    FpsBoard board(320, 480, kNoOptions);
    board.updateFPS(c.native, c.js, c.draws);
    EXPECT_EQ(board.fpsLabel().text, c.text);
    EXPECT_EQ(board.fpsLabel().textColor, c.color);
    // The same values again change nothing.
    board.fpsLabel().dirty = false;
    // The flag was cleared by hand just before, so if it is set now, this call did it.
    board.updateFPS(c.native, c.js, c.draws);
    EXPECT_FALSE(board.fpsLabel().dirty);
  }
}

TEST(FPSLogTest, ALineLivesFiveCountedSeconds) {
  FPSLog log(320, 480, 12, 45, 30);
  // Moves the clock off zero first, so the test shows that a line's age counts from when it was
  // sent: sent at 12, still there at 16, gone at 17.
  for (int i = 0; i < 12; ++i) log.update(1.0);
  ASSERT_EQ(log.timeStamp(), 12);
  log.sendLog("network failed\n", kFpsLogRed);
  ASSERT_EQ(log.displayCount(), 1);
  EXPECT_EQ(log.items().front().color(), kBoardRed);
  EXPECT_EQ(log.label().text, "network failed\n");
  for (int i = 0; i < 4; ++i) log.update(1.0);
  EXPECT_EQ(log.timeStamp(), 16);
  EXPECT_EQ(log.itemCount(), 1u);
  log.update(1.0);
  EXPECT_EQ(log.timeStamp(), 17);
  EXPECT_EQ(log.itemCount(), 0u);
  EXPECT_EQ(log.displayCount(), 0);
  EXPECT_FLOAT_EQ(log.height(), 0);
  EXPECT_FLOAT_EQ(log.width(), 0);
}

// Fractions add up, so 0.6 + 0.6 passes one second. A single long step still counts as one, so
// lines do not all expire unseen during a pause.
TEST(FPSLogTest, FrameTimeIsCountedInWholeSecondsAndAPauseCountsOne) {
  FPSLog log(320, 480, 12, 45, 30);
  log.update(0.6);
  EXPECT_EQ(log.timeStamp(), 0);
  log.update(0.6);
  EXPECT_EQ(log.timeStamp(), 1);
  log.update(120.0);  // a long pause
  EXPECT_EQ(log.timeStamp(), 2);
}

// Lines appear strictly in the order sent. With 67.5 of 91 points taken, the 45-point text would
// need 112.5 and waits; the single line would fit at 69.75 but may not overtake it.
TEST(FPSLogTest, ATallLineWaitsAndTheLinesAfterItToo) {
  // A 100-point view: unit 3, text 2.25, panel from 9, 91 points free.
  FpsBoard board(320, 100, kNoOptions);
  FPSLog& log = board.log();
  auto lines = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "line\n";
    return text;
  };
  log.sendLog(lines(30), kFpsLogWhite);  // 67.5 points: shown
  log.update(1.0);
  log.sendLog(lines(20), kFpsLogWhite);  // 45 points: does not fit yet
  log.sendLog(lines(1), kFpsLogYellow);  // fits, but waits behind it
  EXPECT_EQ(log.displayCount(), 1);
  EXPECT_EQ(log.itemCount(), 3u);
  EXPECT_FLOAT_EQ(log.height(), 67.5f);
  // The first text was sent at second 0 and goes at second 5, which frees room for both waiting
  // ones: 45 + 2.25 = 47.25 points.
  for (int i = 0; i < 4; ++i) log.update(1.0);  // second 5: the first expires
  EXPECT_EQ(log.itemCount(), 2u);
  EXPECT_EQ(log.displayCount(), 2);
  EXPECT_FLOAT_EQ(log.height(), 45 + 2.25f);
  // The panel is as wide as its longest line, here the four characters of "line".
  EXPECT_FLOAT_EQ(log.width(), 4 * BitmapFont::advance(2.25f));
}

// The 100 x's fill ten lines of 10 and "tail" takes the eleventh. A word too long for a line is
// cut, while other breaks fall at a space, which is dropped.
TEST(FPSLogTest, LongLinesWrapWithinTheScreenWidth) {
  FPSLogItem item(std::string(100, 'x') + " tail\n", kFpsLogWhite, 0, 9, 60);  // 10 characters a line
  ASSERT_EQ(item.lines().size(), 11u);
  EXPECT_EQ(item.lines()[0], std::string(10, 'x'));
  EXPECT_EQ(item.lines()[10], "tail");
  EXPECT_FLOAT_EQ(item.height(), 11 * 9.0f);
  EXPECT_FLOAT_EQ(item.width(), 60);
  // "alpha beta" has 10 characters and fits within 11; adding " gamma" would make 16.
  std::vector<std::string> words = BitmapFont::layout("alpha beta gamma", 9, 66);  // 11 a line
  EXPECT_EQ(words, (std::vector<std::string>{"alpha beta", "gamma"}));
  // Characters are counted, not bytes: the text has 6 bytes, but the accented letter is one
  // character.
  EXPECT_EQ(BitmapFont::characterCount("h\xC3\xA9llo"), 5);
}

TEST(FPSBoardTest, BoardsComeAndGoThroughTheirHolder) {
  FpsBoardHolder boards;
  // Without a board the line is dropped, not kept for the board created later.
  boards.sendFpsLog("nobody sees this", kFpsLogWhite);
  boards.initWithEnabled(false, 320, 480, kNoOptions);
  EXPECT_EQ(boards.board(), nullptr);
  boards.initWithEnabled(true, 320, 480, kNoOptions);
  FpsBoard* first = boards.board();
  ASSERT_NE(first, nullptr);
  boards.postFpsLog("hello", kFpsLogYellow);
  // A posted line gets its line break added.
  EXPECT_EQ(first->log().label().text, "hello\n");
  boards.postFpsLog(nullptr, kFpsLogRed);
  // A null text is ignored, so the count stays at one.
  EXPECT_EQ(first->log().itemCount(), 1u);
  FpsBoardViews views(boards);
  views.logPanelLine("from the runtime", kFpsLogRed);
  EXPECT_EQ(first->log().itemCount(), 2u);
  views.nativeRenderStarted();
  EXPECT_EQ(first->fpsLabel().background, kBoardLabelGreen);
  boards.initWithEnabled(false, 320, 480, kNoOptions);  // a clear flag changes nothing
  EXPECT_EQ(boards.board(), first);
  // The test asks the holder again from here on, because first belongs to the board that was
  // replaced.
  boards.initWithEnabled(true, 320, 480, kNoOptions);  // a set flag replaces the board
  EXPECT_EQ(boards.board()->log().itemCount(), 0u);
  boards.destroy();
  EXPECT_EQ(boards.board(), nullptr);
}

// The fake clock's time moves only when a test advances it, and it runs on across both contexts
// below.
TimeValue gNow;
TimeValue fakeNow() { return gNow; }

TEST(FPSBoardTest, GameStartIsReportedOnceWhenFramesAreDrawn) {
  FpsBoardHolder boards;
  std::vector<std::string> reports;
  ExternalInterface bridge;
  bridge.setRuntimeInterface("@vorelGameStarted", [&reports](const std::string& value) { reports.push_back(value); });
  {
    NativeContext context{test::assembledRuntime()};
    context.bridge = &bridge;
    context.drawnFrames.setClockForTesting(fakeNow);
    boards.update(&context);  // nothing drawn yet
    // Gives a queued report its chance to arrive, so the empty list shows that none was made.
    RunLoop::main().runOnce();
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(boards.gameStartedReported());
    // 150 ticks of 16,667 microseconds make about 2.5 seconds at 60 frames a second, without real
    // waiting.
    for (int i = 0; i < 150; ++i) {
      gNow = gNow + TimeValue::fromMicros(16667);
      context.drawnFrames.tick();
    }
    ASSERT_GT(context.drawnFrames.fps(), 0u);
    boards.update(&context);
    // The second update must not add a report, even before the run loop has delivered the first.
    boards.update(&context);
    RunLoop::main().runOnce();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "-1");  // not in debug mode
  }
  {
    // A new context (a reload) does not report again.
    NativeContext context{test::assembledRuntime()};
    context.bridge = &bridge;
    context.drawnFrames.setClockForTesting(fakeNow);
    context.debugMode = true;
    for (int i = 0; i < 150; ++i) {
      gNow = gNow + TimeValue::fromMicros(16667);
      context.drawnFrames.tick();
    }
    // The reported state lives in the holder, which outlives both contexts, so frames drawn in the
    // new one bring no second report.
    boards.update(&context);
    RunLoop::main().runOnce();
    EXPECT_EQ(reports.size(), 1u);
  }
}

TEST(FPSBoardTest, OverlayIsDrawnTopLeftAndLeavesTheStateAlone) {
  test::MainGL gl(320, 480);
  FpsBoard board(320, 480, kNoOptions);
  board.updateFPS(60, 60, 7);
  gl.context->makeCurrent();
  test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, gl.context->getDefaultFramebuffer());
  test::currentCalls().clearColor(0, 0, 1, 1);
  test::currentCalls().clear(GL_COLOR_BUFFER_BIT);
  // An unusual viewport that no drawing code would pick by chance, so the check after draw()
  // proves it was put back.
  test::currentCalls().viewport(1, 2, 30, 40);
  board.draw(gl.context.get());
  const GLStateShadow& shadow = *gl.context->getStateShadow();
  EXPECT_EQ(shadow.viewport, (ShadowBox{1, 2, 30, 40}));
  EXPECT_FALSE(shadow.isEnabled(GL_BLEND));
  EXPECT_EQ(shadow.program, 0u);
  RgbaImage frame = gl.present();
  // Red at alpha 0.25 over blue, inside the 150 x 30 rate label, away
  // from the text (the last column).
  uint32_t label = frame.pixel(149, 29);
  // Red is 0.25 * 255, about 64, and the blue left over is 0.75 * 255, about 191; the margin of 2
  // allows for rounding. Red sits in the top byte of a pixel and blue in bits 8 to 15.
  EXPECT_NEAR(int(label >> 24), 64, 2);
  EXPECT_NEAR(int((label >> 8) & 255), 191, 2);
  // Text pixels are white somewhere in the first line.
  bool white = false;
  // Looks for one fully white pixel in the first 60 columns and 15 rows, so the test does not
  // depend on exact glyph shapes.
  for (int x = 0; x < 60 && !white; ++x)
    for (int y = 0; y < 15 && !white; ++y) white = frame.pixel(x, y) == 0xFFFFFFFFu;
  EXPECT_TRUE(white);
  EXPECT_EQ(frame.pixel(200, 100), test::kBlue);  // outside the board
}

}  // namespace
}  // namespace vorel
