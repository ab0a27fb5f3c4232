// What moves in vorel-app's windows, as the player sees it: pictures of
// the screen taken one after another while the floating button travels
// behind a drag, and while the login window opens over the game with its
// panel springing in and the game dimming under it, each kept where the
// motion changed what shows, until the game has drawn enough frames for
// the motion to have ended. A busy machine changes how many frames of a
// motion the pictures catch, not what each shows: a place on the motion's
// way, in its order. The game is the window tests' page on a plain dark
// ground (the button and the panel stand out on it) with a green block
// that moves every frame, and its frame number drawn at its left edge,
// which the pictures read to see that the game draws on.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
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

// Numbers as a line, for a failure's message.
std::string listed(const std::vector<int>& values) {
  std::string line;
  for (int value : values) line += std::to_string(value) + " ";
  return line;
}

// The pictures a `vorel-x-input motion` took, in order.
std::vector<test::Picture> motionPictures(test::TempDir& dir, const std::string& prefix) {
  std::vector<test::Picture> pictures;
  for (int i = 0;; ++i) {
    test::Picture picture = test::readPicture(dir.file("out/" + prefix + "-" + std::to_string(i) + ".png"));
    if (picture.empty()) return pictures;
    pictures.push_back(std::move(picture));
  }
}

// Signed in (the stand-in login), the button docks at the right edge (seen
// once the game has drawn a second's frames after the sign-in); a quick
// drag to the middle (two moves: the first only starts the drag), and
// pictures from just before it while the button travels there at 600
// points a second, until the game has drawn three seconds' frames.
const char* const kDragger = VOREL_APP_SCRIPT_PROLOGUE R"sh(
said "motions: signed in" || { echo "no sign-in"; stop; exit 3; }
drawn 60 || { echo "the game drew no more frames"; stop; exit 3; }
"$x" windows > "$out/windows.txt"
"$x" shot "$out/docked.png"
"$x" motion "$out/move" vorel vorel 20 0 700 430 $clock 180 > "$out/move.txt" &
shooter=$!
watching "$out/move.txt" || { stop; exit 5; }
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
  // meanwhile, which a busy machine cuts down; at least one is caught. The
  // button moves on with every frame: two frames of the game caught on the
  // way (their numbers drawn in the same pictures) at least three apart,
  // so at least two frame periods apart in time, show it at two places
  // (frames next to each other may come close together after a late one).
  const std::vector<test::Picture> move = motionPictures(dir, "move");
  ASSERT_GE(move.size(), 2u);
  std::vector<double> xs;
  std::vector<std::pair<long, double>> onTheWay;  // frame, place
  for (size_t i = 0; i < move.size(); ++i) {
    const Box b = buttonIn(move[i], *game);
    ASSERT_GT(b.width(), 0) << "picture " << i;
    xs.push_back(b.centreX());
    if (b.centreX() > 150 + 15 && b.centreX() < 705 - 15) onTheWay.push_back({drawnFrame(move[i], *game), b.centreX()});
  }
  EXPECT_FALSE(onTheWay.empty()) << "the button jumped instead of travelling";
  for (size_t i = 0; i < onTheWay.size(); ++i) {
    for (size_t j = i + 1; j < onTheWay.size(); ++j) {
      if (onTheWay[j].first - onTheWay[i].first < 3) continue;
      EXPECT_GT(onTheWay[i].second - onTheWay[j].second, 1)
          << "the button stood still from frame " << onTheWay[i].first << " to " << onTheWay[j].first;
    }
  }
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_LE(xs[i], xs[i - 1] + 1) << "picture " << i;
  EXPECT_NEAR(xs.back(), 150, 3);
  EXPECT_NEAR(buttonIn(move.back(), *game).centreY(), 400, 3);

  // The game drew on meanwhile.
  const long first = drawnFrame(move.front(), *game), end = drawnFrame(move.back(), *game);
  EXPECT_GE(end - first, 2) << "the game stopped drawing (frame " << first << ", then " << end << ")";
}

// The login window: pictures from the moment it shows until the game has
// drawn two seconds' frames, kept where the game's window (all but its
// frame number and moving block, the login window over it) changed.
const char* const kLoginWatcher = VOREL_APP_SCRIPT_PROLOGUE R"sh(
said "motions: login asked" || { echo "no login asked"; stop; exit 3; }
"$x" motion "$out/open" 登录 vorel 20 0 700 430 $clock 120 > "$out/open.txt" || { stop; exit 4; }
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
  const std::vector<test::Picture> open = motionPictures(dir, "open");
  ASSERT_GE(open.size(), 2u);
  std::vector<int> bottoms, dims;
  for (const test::Picture& picture : open) {
    bottoms.push_back(panelBottom(picture));
    // The ground beside the login window: #102030, dimmed to about 60 %.
    dims.push_back(blue(picture.at(game->x + 40, game->y + 40)));
  }
  const test::Picture& rest = open.back();
  EXPECT_NEAR(bottoms.back(), 370, 2) << "the panel at rest: " << listed(bottoms);
  // A spring's way: down from above the window, past its place by a little
  // and swinging about it ever less. Each picture shows the panel lower
  // than the one before until the lowest, then no farther from its place
  // than there; at least one catches it on its way.
  const size_t lowest = size_t(std::max_element(bottoms.begin(), bottoms.end()) - bottoms.begin());
  for (size_t i = 1; i < bottoms.size(); ++i) {
    if (i <= lowest) {
      EXPECT_GE(bottoms[i], bottoms[i - 1] - 1) << "picture " << i << ": " << listed(bottoms);
    } else {
      EXPECT_LE(std::abs(bottoms[i] - bottoms.back()), bottoms[lowest] - bottoms.back() + 1)
          << "picture " << i << ": " << listed(bottoms);
    }
  }
  EXPECT_TRUE(std::any_of(bottoms.begin(), bottoms.end(), [](int b) { return b >= 0 && std::abs(b - 370) > 2; }))
      << "the panel did not move in: " << listed(bottoms);
  // The game darkens picture by picture, fully dimmed at the end; at least
  // one picture between.
  for (size_t i = 1; i < dims.size(); ++i) {
    EXPECT_LE(dims[i], dims[i - 1] + 2) << "picture " << i << ": " << listed(dims);
  }
  EXPECT_NEAR(dims.back(), 48 * 0.6, 3);
  EXPECT_TRUE(std::any_of(dims.begin(), dims.end(), [](int b) { return b > 48 * 0.6 + 4 && b < 48 - 2; }))
      << "the game's dimming did not come gradually: " << listed(dims);
  // The game draws on under the dimming: the frame it shows once the page
  // said thirty more frames, with the login window still open, is a later
  // one than at rest.
  ASSERT_LT(game->x + kFrameCellsRight, login->x) << "the frame number is under the login window";
  const long atRest = drawnFrame(rest, *game), later = drawnFrame(shot("later"), *game);
  EXPECT_GT(later, atRest) << "the game stopped drawing";
}

// Signed in, a click on the docked floating button (there once the game
// has drawn a second's frames after the sign-in) opens the user centre:
// pictures from the moment its window shows until the game has drawn two
// seconds' frames, kept where a column of the centre changed; then one as
// it stands and
// another once the page has drawn thirty more frames, to see the game draw
// on under it.
const char* const kCentreWatcher = VOREL_APP_SCRIPT_PROLOGUE R"sh(
said "motions: signed in" || { echo "no sign-in"; stop; exit 3; }
drawn 60 || { echo "the game drew no more frames"; stop; exit 3; }
"$x" click vorel 705 75 || { stop; exit 4; }
"$x" motion "$out/open" 用户中心 用户中心 150 0 10 10000 $clock 120 > "$out/open.txt" || { stop; exit 5; }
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
  const std::vector<test::Picture> open = motionPictures(dir, "open");
  ASSERT_GE(open.size(), 2u);
  // Up from the bottom: once it shows, each picture shows the header as
  // high as the one before or higher, the last at rest at the top of the
  // window, and at least one catches it on its way.
  std::vector<int> tops;
  for (const test::Picture& picture : open) tops.push_back(headerTop(picture));
  EXPECT_EQ(tops.back(), 0) << "the centre at rest, its header at the top of its window: " << listed(tops);
  for (size_t i = 1; i < tops.size(); ++i) {
    if (tops[i - 1] < 0) continue;
    EXPECT_TRUE(tops[i] >= 0 && tops[i] <= tops[i - 1] + 1) << "picture " << i << ": " << listed(tops);
  }
  EXPECT_TRUE(std::any_of(tops.begin(), tops.end(), [](int top) { return top > 2; }))
      << "the centre did not come up from the bottom: " << listed(tops);
  EXPECT_EQ(headerTop(shot("later-0")), 0);
  // The game draws on beside it: the frame it shows once the page said
  // thirty more frames, with the centre still open, is a later one.
  ASSERT_LT(game->x + kFrameCellsRight, centre->x) << "the frame number is under the centre";
  const test::Picture first = shot("later-0"), later = shot("later-1");
  ASSERT_FALSE(later.empty());
  const long before = drawnFrame(first, *game), after = drawnFrame(later, *game);
  EXPECT_GT(after, before) << "the game stopped drawing under the centre";
}

}  // namespace vorel::app_motions_window
