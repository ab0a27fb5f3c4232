// What moves in vorel-app's windows, as the player sees it: pictures of
// the screen taken a few hundredths of a second apart while the floating
// button travels behind a drag, and while the login window opens over the
// game with its panel springing in and the game dimming under it. The game
// is the window tests' page on a plain dark ground (the button and the
// panel stand out on it) with a green block that moves every frame, and
// its frame number drawn at its left edge, which the pictures read to see
// that the game draws on.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/app/app_window_play.h"

namespace vorel::app_motions_window {

using test::drawnFrame;
using test::kFrameCellsRight;
using test::ShownWindow;

int red(uint32_t p) { return int(p >> 24); }
int blue(uint32_t p) { return int((p >> 8) & 255); }

// The game is the shared page that asks for the login and draws its frame
// number.
class AppMotionsInAWindow : public test::AppInAWindow {
 protected:
  void SetUp() override {
    AppInAWindow::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    bundleGame(test::kLoginAskingGame);
  }
};

constexpr int kMoveShots = 40;

// Signed in (the stand-in login), the button docks at the right edge (seen
// once the game has drawn a second's frames after the sign-in); a quick drag to the middle (two moves: the first only starts the drag),
// and pictures from just before it while the button travels there at 600
// points a second.
const char* const kDragger = VOREL_APP_SCRIPT_PROLOGUE R"sh(
said "motions: signed in" || { echo "no sign-in"; stop; exit 3; }
drawn 60 || { echo "the game drew no more frames"; stop; exit 3; }
"$x" windows > "$out/windows.txt"
"$x" shot "$out/docked.png"
"$x" shots "$out/move" 40 15 &
shooter=$!
sleep 0.2
"$x" drag vorel 705 75 150 400 2 || { stop; exit 4; }
wait $shooter || { stop; exit 5; }
"$x" close vorel || { stop; exit 6; }
wait $pid
echo "the application ended with $?"
)sh";

// Where the floating button shows in a picture of the game's window: the
// box of the pixels far brighter in red than the dark ground, above the
// moving block. Empty (width 0) when it is not there.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int width() const { return right < left ? 0 : right - left + 1; }
  int height() const { return bottom < top ? 0 : bottom - top + 1; }
  double centreX() const { return (left + right) / 2.0; }
  double centreY() const { return (top + bottom) / 2.0; }
};

Box buttonIn(const test::Picture& picture, const ShownWindow& game) {
  Box box;
  for (int y = game.y; y < game.y + 430; ++y) {
    for (int x = game.x; x < game.x + game.width; ++x) {
      if (red(picture.at(x, y)) < 90) continue;
      box.left = std::min(box.left, x - game.x);
      box.right = std::max(box.right, x - game.x);
      box.top = std::min(box.top, y - game.y);
      box.bottom = std::max(box.bottom, y - game.y);
    }
  }
  return box;
}

TEST_F(AppMotionsInAWindow, TheFloatingButtonTravelsBehindADragAndDocksWhole) {
  play(kDragger, {"--set", "standIn.screens=succeed", "--set", "standIn.account=player1", "--set",
                  "standIn.password=demo123"});
  const std::vector<ShownWindow> shown = test::readShownWindows(dir.file("out/windows.txt"));
  const ShownWindow* game = test::findShownWindow(shown, "vorel");
  ASSERT_NE(game, nullptr) << test::readFile(dir.file("out/windows.txt"));
  ASSERT_EQ(game->width, kViewWidth);

  // Docked at the right edge, half its frame beyond it: the player sees the
  // whole picture inside the game's window, not half of it.
  const Box docked = buttonIn(shot("docked"), *game);
  ASSERT_GT(docked.width(), 0) << "no floating button after the sign-in";
  EXPECT_LT(docked.right, kViewWidth - 1) << "the picture runs past the right edge";
  EXPECT_NEAR(docked.width(), docked.height(), 3) << "a whole circle";

  // After the drag it travels: the pictures catch it on its way, at ever
  // smaller distances from the middle, and it ends there. How many places
  // they can catch it at depends on how many frames the window drew
  // meanwhile, which a busy machine cuts down: each frame of the game
  // caught on the way (its number drawn in the same picture) shows the
  // button at a place of its own, and at least one does.
  std::vector<double> xs;
  std::set<int> onTheWay;
  std::set<long> framesOnTheWay;
  for (int i = 0; i < kMoveShots; ++i) {
    const test::Picture picture = shot("move-" + std::to_string(i));
    const Box b = buttonIn(picture, *game);
    ASSERT_GT(b.width(), 0) << "picture " << i;
    xs.push_back(b.centreX());
    if (b.centreX() > 150 + 15 && b.centreX() < 705 - 15) {
      onTheWay.insert(int(b.centreX()));
      framesOnTheWay.insert(drawnFrame(picture, *game));
    }
  }
  EXPECT_FALSE(onTheWay.empty()) << "the button jumped instead of travelling";
  EXPECT_GE(onTheWay.size(), framesOnTheWay.size()) << "the button stood still between frames on its way";
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_LE(xs[i], xs[i - 1] + 1) << "picture " << i;
  EXPECT_NEAR(xs.back(), 150, 3);
  const Box last = buttonIn(shot("move-" + std::to_string(kMoveShots - 1)), *game);
  EXPECT_NEAR(last.centreY(), 400, 3);

  // The game drew on meanwhile: the pictures that caught the button at
  // three places on its way caught frames of the game past the first one.
  const long first = drawnFrame(shot("move-0"), *game);
  const long end = drawnFrame(shot("move-" + std::to_string(kMoveShots - 1)), *game);
  EXPECT_GE(end - first, 2) << "the game stopped drawing (frame " << first << ", then " << end << ")";
}

// The login window: pictures from the moment it shows.
const char* const kLoginWatcher = VOREL_APP_SCRIPT_PROLOGUE R"sh(
said "motions: login asked" || { echo "no login asked"; stop; exit 3; }
"$x" shots "$out/open" 20 30 "登录" || { stop; exit 4; }
drawn 30 || { echo "the game drew no more frames"; stop; exit 6; }
"$x" shot "$out/later.png"
"$x" windows > "$out/windows.txt"
"$x" close vorel || { stop; exit 5; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(AppMotionsInAWindow, TheLoginWindowOpensOverTheGameItsPanelSpringingInWhileTheGameDims) {
  play(kLoginWatcher, {});
  const std::vector<ShownWindow> shown = test::readShownWindows(dir.file("out/windows.txt"));
  const ShownWindow* game = test::findShownWindow(shown, "vorel");
  const ShownWindow* login = test::findShownWindow(shown, "登录");
  ASSERT_NE(game, nullptr) << test::readFile(dir.file("out/windows.txt"));
  ASSERT_NE(login, nullptr) << "the login window is titled as its screen: "
                            << test::readFile(dir.file("out/windows.txt"));
  // Over the middle of the game's window (with no window manager too).
  EXPECT_NEAR(login->x + login->width / 2.0, game->x + game->width / 2.0, 2);
  EXPECT_NEAR(login->y + login->height / 2.0, game->y + game->height / 2.0, 2);

  // The panel's white comes down from above: its lowest white row, in a
  // column inside the panel's left margin, as each picture shows it.
  auto panelBottom = [&](const test::Picture& picture) {
    int bottom = -1;
    const int x = login->x + 25;
    for (int y = login->y; y < login->y + login->height; ++y) {
      const uint32_t p = picture.at(x, y);
      if (red(p) > 245 && blue(p) > 245) bottom = y - login->y;
    }
    return bottom;
  };
  std::set<int> bottoms;
  std::vector<int> dims;
  for (int i = 0; i < 20; ++i) {
    const test::Picture picture = shot("open-" + std::to_string(i));
    ASSERT_FALSE(picture.empty()) << i;
    bottoms.insert(panelBottom(picture) / 4);
    // The ground beside the login window: #102030, dimmed to about 60 %.
    dims.push_back(blue(picture.at(game->x + 40, game->y + 40)));
  }
  const test::Picture rest = shot("open-19");
  EXPECT_NEAR(panelBottom(rest), 370, 2) << "the panel at rest";
  EXPECT_GE(bottoms.size(), 3u) << "the panel did not move in";
  // Fully dimmed at the end; on the way at least one picture between.
  EXPECT_NEAR(dims.back(), 48 * 0.6, 3);
  EXPECT_TRUE(std::any_of(dims.begin(), dims.end(), [](int b) { return b > 48 * 0.6 + 4 && b < 48 - 2; }))
      << "the game's dimming did not come gradually";
  // The game draws on under the dimming: the frame it shows once the page
  // said thirty more frames, with the login window still open, is a later
  // one than at rest.
  ASSERT_LT(game->x + kFrameCellsRight, login->x) << "the frame number is under the login window";
  const long atRest = drawnFrame(rest, *game), later = drawnFrame(shot("later"), *game);
  EXPECT_GT(later, atRest) << "the game stopped drawing";
}

// Signed in, a click on the docked floating button (there once the game
// has drawn a second's frames after the sign-in) opens the user centre:
// pictures from the moment its window shows, then one as it stands and
// another once the page has drawn thirty more frames, to see the game draw
// on under it.
const char* const kCentreWatcher = VOREL_APP_SCRIPT_PROLOGUE R"sh(
said "motions: signed in" || { echo "no sign-in"; stop; exit 3; }
drawn 60 || { echo "the game drew no more frames"; stop; exit 3; }
"$x" click vorel 705 75 || { stop; exit 4; }
"$x" shots "$out/open" 20 30 "用户中心" || { stop; exit 5; }
"$x" shot "$out/later-0.png" || { stop; exit 6; }
drawn 30 || { echo "the game drew no more frames"; stop; exit 8; }
"$x" shot "$out/later-1.png" || { stop; exit 6; }
"$x" windows > "$out/windows.txt"
"$x" close vorel || { stop; exit 7; }
wait $pid
echo "the application ended with $?"
)sh";

TEST_F(AppMotionsInAWindow, TheUserCentreSlidesUpOverTheGameWhichDrawsOn) {
  play(kCentreWatcher, {"--set", "standIn.screens=succeed", "--set", "standIn.account=player1", "--set",
                        "standIn.password=demo123"});
  const std::vector<ShownWindow> shown = test::readShownWindows(dir.file("out/windows.txt"));
  const ShownWindow* game = test::findShownWindow(shown, "vorel");
  const ShownWindow* centre = test::findShownWindow(shown, "用户中心");
  ASSERT_NE(game, nullptr) << test::readFile(dir.file("out/windows.txt"));
  ASSERT_NE(centre, nullptr) << test::readFile(dir.file("out/windows.txt"));
  // The top of the Mine tab's purple header, down a column of the centre's
  // window (-1: not there yet).
  auto headerTop = [&](const test::Picture& picture) {
    const int x = centre->x + 150;
    for (int y = centre->y; y < centre->y + centre->height; ++y) {
      const uint32_t p = picture.at(x, y);
      if (red(p) < 0x80 && blue(p) > 0xC0 && int((p >> 16) & 255) < 0x60) return y - centre->y;
    }
    return -1;
  };
  std::set<int> tops;
  for (int i = 0; i < 20; ++i) {
    const test::Picture picture = shot("open-" + std::to_string(i));
    ASSERT_FALSE(picture.empty()) << i;
    const int top = headerTop(picture);
    if (top > 20) tops.insert(top / 8);
  }
  EXPECT_EQ(headerTop(shot("later-0")), 0) << "the centre at rest, its header at the top of its window";
  EXPECT_GE(tops.size(), 3u) << "the centre did not come up from the bottom";
  // The game draws on beside it: the frame it shows once the page said
  // thirty more frames, with the centre still open, is a later one.
  ASSERT_LT(game->x + kFrameCellsRight, centre->x) << "the frame number is under the centre";
  const test::Picture first = shot("later-0"), later = shot("later-1");
  ASSERT_FALSE(later.empty());
  const long before = drawnFrame(first, *game), after = drawnFrame(later, *game);
  EXPECT_GT(after, before) << "the game stopped drawing under the centre";
}

}  // namespace vorel::app_motions_window
