/*
 * Drives ProgressHud on virtual time: the fixture queues each delay the hud asks for and a
 * recording presenter holds its fades, so seconds of showing pass without waiting. A test moves
 * the hud on by alternating runAll(), which stops when no delay is left, and finishFade(), whose
 * completion may queue further delays. The recorded panels, fades and removals are then compared
 * with what was asked for.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/overlay_presenter.h"
#include "shell/progress_hud.h"

namespace vorel {
namespace {

// Delays are collected and run by the test, in the order they are due; the
// recorder holds fades until the test ends them.
class ProgressHudTest : public ::testing::Test {
 protected:
  struct Pending {
    double at;
    // Breaks ties: delays due at the same moment run in the order they were asked for.
    uint64_t seq;
    std::function<void()> fn;
  };

  void SetUp() override {
    recorder = std::make_shared<RecordingOverlayPresenter>();
    recorder->screen = {400, 300};
    hud = std::make_unique<ProgressHud>(*recorder);
    hud->setSchedulerForTesting([this](double seconds, std::function<void()> fn) {
      // Kept after the delay has run, unlike its entry in pending, so a test can compare the whole
      // sequence at the end.
      delays.push_back(seconds);
      pending.push_back({now + seconds, seq++, std::move(fn)});
    });
  }

  // Runs the earliest pending delay; false when none.
  bool step() {
    if (pending.empty()) return false;
    size_t best = 0;
    for (size_t i = 1; i < pending.size(); ++i) {
      if (pending[i].at < pending[best].at || (pending[i].at == pending[best].at && pending[i].seq < pending[best].seq))
        best = i;
    }
    // Taken out of the list before it runs: the callback may schedule again, and a push_back into
    // pending could move the entries under it.
    Pending p = std::move(pending[best]);
    pending.erase(pending.begin() + static_cast<long>(best));
    // The clock jumps to the due time, so a delay asked for inside the callback counts from there:
    // 3.6 s asked for at 0.02 falls due at 3.62.
    now = std::max(now, p.at);
    p.fn();
    return true;
  }
  void runAll() {
    while (step()) {
    }
  }

  // Declared before hud, which is built on a reference to it: members are destroyed in reverse
  // order, so the hud goes first.
  std::shared_ptr<RecordingOverlayPresenter> recorder;
  std::unique_ptr<ProgressHud> hud;
  std::vector<double> delays;
  std::vector<Pending> pending;
  double now = 0;
  uint64_t seq = 0;
};

TEST_F(ProgressHudTest, MessageFadesInHoldsFadesOutThenReleasesWindow) {
  hud->showWithMessage(std::string("资源载入完成"), 4.0, false, std::nullopt);
  runAll();  // the dismiss and show steps, 10 ms each
  ASSERT_EQ(recorder->panels.size(), 1u);
  const OverlayPanel& panel = recorder->panels[0];
  EXPECT_FALSE(panel.inHostView);
  EXPECT_FALSE(panel.labelHidden);
  EXPECT_TRUE(panel.imageHidden);
  EXPECT_EQ(panel.message, "资源载入完成");
  OverlaySize text = estimateTextSize("资源载入完成", 17, {240, 300});
  EXPECT_EQ(panel.labelFrame, (OverlayRect{15, 15, text.width, text.height}));
  // Centred with a margin of 15 on each side: a text 100 wide gives x = 150 - 15 = 135 and width
  // 130, which leaves 135 free on the right as well.
  EXPECT_EQ(panel.backFrame, (OverlayRect{(400 - text.width) / 2 - 15, (300 - text.height) / 2 - 15,
                                          text.width + 30, text.height + 30}));
  EXPECT_EQ(panel.backAlpha, 0);
  EXPECT_TRUE(hud->hasWindow());

  ASSERT_EQ(recorder->fades.size(), 1u);
  EXPECT_EQ(recorder->fades[0].toAlpha, 1.0);
  EXPECT_DOUBLE_EQ(recorder->fades[0].seconds, 0.2);
  ASSERT_TRUE(recorder->finishFade());
  runAll();  // the hold
  ASSERT_EQ(recorder->fades.size(), 2u);
  EXPECT_EQ(recorder->fades[1].toAlpha, 0.0);
  EXPECT_DOUBLE_EQ(recorder->fades[1].seconds, 0.2);
  EXPECT_EQ(recorder->removals, 0);  // the first dismiss found nothing shown
  ASSERT_TRUE(recorder->finishFade());
  runAll();
  EXPECT_FALSE(hud->hasWindow());
  EXPECT_FALSE(recorder->showing);
  EXPECT_EQ(recorder->removals, 1);

  // dismiss 10 ms, show 10 ms, hold 3.6 s, dismiss 10 ms.
  std::vector<double> expected = {0.01, 0.01, 3.6, 0.01};
  // The hold is the 4.0 s asked for less the two fades of 0.2 s, so the fades count as part of the
  // showing time.
  ASSERT_EQ(delays.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(delays[i], expected[i], 1e-9) << i;
}

TEST_F(ProgressHudTest, LoadingAnimationsAndHostView) {
  struct Case {
    bool pushing;
    double side;
    size_t images;
    const char* first;
    double duration;
    double backAlpha;
  } cases[] = {
      {false, 50, 8, "com_loading01", 0.6, 1.0},
      {true, 200, 2, "com_loading_emptyImg01.jpg", 0.4, 0.0},
  };
  for (const Case& c : cases) {
    recorder->panels.clear();
    hud->showWithMessage(std::nullopt, 2.0, c.pushing, OverlaySize{100, 600});
    runAll();
    ASSERT_FALSE(recorder->panels.empty());
    const OverlayPanel& panel = recorder->panels.back();
    EXPECT_TRUE(panel.inHostView);
    EXPECT_TRUE(panel.labelHidden);
    EXPECT_FALSE(panel.imageHidden);
    EXPECT_TRUE(panel.animating);
    // Centred in the 100 by 600 host: side 50 starts at (25, 275), while side 200 starts at x =
    // -50 and overhangs the host on both sides.
    EXPECT_EQ(panel.imageFrame, (OverlayRect{(100 - c.side) / 2, (600 - c.side) / 2, c.side, c.side}));
    ASSERT_EQ(panel.animationImages.size(), c.images);
    EXPECT_EQ(panel.animationImages[0], c.first);
    EXPECT_DOUBLE_EQ(panel.animationDuration, c.duration);
    EXPECT_EQ(panel.backAlpha, c.backAlpha);
    if (!c.pushing) {
      // The image frame widened by 10 on each side: 25 - 10, 275 - 10 and 50 + 20.
      EXPECT_EQ(panel.backFrame, (OverlayRect{15, 265, 70, 70}));
      EXPECT_EQ(panel.animationImages[7], "com_loading08");
    }
    // No timer ends a loading animation.
    EXPECT_TRUE(pending.empty());
    hud->dismiss();
    runAll();
    EXPECT_FALSE(hud->panel().animating);
    EXPECT_TRUE(hud->panel().animationImages.empty());
    EXPECT_FALSE(recorder->showing);
  }
}

TEST_F(ProgressHudTest, ASecondShowReplacesTheFirstWithoutBeingCutShort) {
  hud->showWithMessage(std::string("first"), 1.0, false, std::nullopt);
  runAll();
  ASSERT_TRUE(recorder->finishFade());  // first is fully shown; its hold is pending
  hud->showWithMessage(std::string("second"), 5.0, false, std::nullopt);
  // The second's 10 ms steps fall due before the first's hold of 1.0 - 0.4 = 0.6 s, so that hold
  // ends with the second already on screen.
  runAll();  // the first's hold ends meanwhile: it must not fade the second
  ASSERT_EQ(recorder->panels.size(), 2u);
  EXPECT_EQ(recorder->panels[1].message, "second");
  // Fades so far: first in, second in. The first's fade-out never started.
  ASSERT_EQ(recorder->fades.size(), 2u);
  EXPECT_EQ(recorder->fades[1].toAlpha, 1.0);
  EXPECT_TRUE(recorder->showing);
  ASSERT_TRUE(recorder->finishFade());
  runAll();
  ASSERT_EQ(recorder->fades.size(), 3u);
  EXPECT_EQ(recorder->fades[2].toAlpha, 0.0);
  ASSERT_TRUE(recorder->finishFade());
  runAll();
  EXPECT_FALSE(recorder->showing);
}

}  // namespace
}  // namespace vorel
