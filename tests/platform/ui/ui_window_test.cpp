// Screens in real GTK windows: vorel-ui-gallery under a display of its own
// (xvfb-run), driven through its acts, its screenshots compared with
// reference images and probed where the acts show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/gl_view.h"
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/pictures.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

class UiWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // WebKit's sandbox cannot start as root in a container; this process's
    // children only, never the application's default.
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  }
  void SetUp() override {
    if (!test::canRunWindows()) GTEST_SKIP() << "xvfb-run is not installed";
  }
  test::ProcessRun gallery(std::vector<std::string> args) {
    args.insert(args.begin(), VOREL_UI_GALLERY_PATH);
    test::ProcessRun run = test::runProcessInWindow(args, dir.file("home"), 300);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run;
  }
  std::string shot(const std::string& name) { return dir.file(name + ".png"); }
  test::TempDir dir;
};

using test::colorNear;

// Two hosts in one process (two windows' screens) each have a presenter of
// their own: the second host's screen shows in a window, and its going
// leaves the first host's window shown as it was (the acts and the picture
// of the test below, the second host come and gone between them).
TEST_F(UiWindowTest, ASecondHostShowsInAWindowOfItsOwn) {
  auto run = gallery({"--type", "name=alice", "--type", "password=secret", "--tap", "remember", "--tap", "tabs#1",
                      "--settle-ms", "300", "--second-host", "--screenshot", shot("first")});
  EXPECT_NE(run.out.find("second host: installed 1, shown 1, window \"Second host\", first window \"Controls\""),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("after the second host: first window \"Controls\""), std::string::npos) << run.out;
  test::expectMatchesReference(shot("first"), "ui_gallery_controls", 32, 0.02);
}

TEST_F(UiWindowTest, ControlsShowTypedTextMaskedPasswordAndATappedCheckBox) {
  auto run = gallery({"--type", "name=alice", "--type", "password=secret", "--tap", "remember", "--tap", "tabs#1",
                      "--settle-ms", "300", "--screenshot", shot("controls")});
  EXPECT_NE(run.out.find("text-field name (20,50 335x36) \"alice\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("check-box remember (20,138 200x28) [x]"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[Events]"), std::string::npos) << run.out;
  // The broken picture address left the placeholder, with a log line.
  EXPECT_NE(run.err.find("placeholder stays"), std::string::npos) << run.err;
  test::expectMatchesReference(shot("controls"), "ui_gallery_controls", 32, 0.02);
  test::Picture picture = test::readPicture(shot("controls"));
  const int bar = 44;
  EXPECT_TRUE(colorNear(picture.at(40, bar + 194), 0xFF8800FF)) << std::hex << picture.at(40, bar + 194);
  // The chosen tab is filled, the others white.
  EXPECT_TRUE(colorNear(picture.at(130, bar + 326), 0xFF8800FF)) << std::hex << picture.at(130, bar + 326);
  EXPECT_TRUE(colorNear(picture.at(30, bar + 326), 0xFFFFFFFF)) << std::hex << picture.at(30, bar + 326);
  // The placeholder's light fill, not an empty hole.
  EXPECT_TRUE(colorNear(picture.at(110, bar + 240), 0xE1E1E1FF)) << std::hex << picture.at(110, bar + 240);
}

TEST_F(UiWindowTest, SignInShowsAToastAtTwoThirdsOfTheScreen) {
  // A long toast: its fade is stretched alike, so a slow machine still
  // catches it whole.
  auto run = gallery({"--type", "name=alice", "--tap", "sign-in", "--toast-seconds", "60", "--settle-ms", "150",
                      "--screenshot", shot("toast")});
  test::Picture picture = test::readPicture(shot("toast"));
  ASSERT_FALSE(picture.empty());
  // The box is centred across, its top at two thirds of the free height
  // (a label line of about 19 points); inside its top padding it is black
  // before the fade.
  const int paddingY = (picture.height - 19 - 20) * 2 / 3 + 4;
  EXPECT_TRUE(colorNear(picture.at(picture.width / 2, paddingY), 0x000000FF, 100))
      << std::hex << picture.at(picture.width / 2, paddingY);
  const int middleY = paddingY + 16;
  EXPECT_TRUE(colorNear(picture.at(8, middleY), 0xFFFFFFFF)) << "the box is only as wide as its text";
}

// A toast's time starts when it is first drawn: a main thread held up
// after the tap (20 s, longer than the toast's 15) still shows the toast
// once the window draws, instead of using its time up unseen. The toast is
// long so that a busy machine, slow from the first draw to the picture,
// still finds it showing.
TEST_F(UiWindowTest, AToastAskedWhileTheWindowCannotDrawShowsOnceItDraws) {
  auto run = gallery({"--type", "name=alice", "--hold-ms", "20000", "--tap", "sign-in", "--toast-seconds", "15",
                      "--settle-ms", "150", "--screenshot", shot("held-toast")});
  test::Picture picture = test::readPicture(shot("held-toast"));
  ASSERT_FALSE(picture.empty());
  // Inside the box's top padding: darker than the white page at any point
  // of the toast's fade.
  const int paddingY = (picture.height - 19 - 20) * 2 / 3 + 4;
  const uint32_t p = picture.at(picture.width / 2, paddingY);
  EXPECT_LT(((p >> 24) & 255) + ((p >> 16) & 255) + ((p >> 8) & 255), 3 * 240) << "no toast: " << std::hex << p;
}

// A page whose nodes change while the player's button is down (a reply
// arriving mid-tap) is rebuilt only once the button is let go: the pressed
// button takes its release and its click runs (the code button starts
// counting down), and then the page shows what was added.
TEST_F(UiWindowTest, AButtonHeldWhileThePageChangesStillTakesItsClick) {
  auto run = gallery({"--tap-while-added", "get-code", "--settle-ms", "300", "--screenshot", shot("held")});
  EXPECT_NE(run.out.find("view added (20,440 335x40)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"Again in "), std::string::npos) << "the held tap was lost: " << run.out;
  test::Picture picture = test::readPicture(shot("held"));
  ASSERT_FALSE(picture.empty());
  const int bar = 44;
  EXPECT_TRUE(colorNear(picture.at(40, bar + 460), 0x2E7D32FF)) << std::hex << picture.at(40, bar + 460);
}

TEST_F(UiWindowTest, AnAlertTakesItsEntryAndReportsThePressedButton) {
  gallery({"--page", "alert", "--settle-ms", "300", "--screenshot", shot("alert")});
  test::expectMatchesReference(shot("alert"), "ui_gallery_alert", 32, 0.02);
  auto run = gallery({"--page", "alert", "--press", "1=GIFT-42", "--settle-ms", "300", "--screenshot", shot("after")});
  EXPECT_NE(run.out.find("\"Redeemed GIFT-42\""), std::string::npos) << run.out;
  auto cancelled = gallery({"--page", "alert", "--press", "0", "--screenshot", shot("cancelled")});
  EXPECT_NE(cancelled.out.find("\"Cancelled\""), std::string::npos) << cancelled.out;
}

TEST_F(UiWindowTest, ListLoadsPagesUntilAllAreThere) {
  auto run = gallery({"--page", "list", "--tap", "list", "--tap", "list", "--settle-ms", "300",
                      "--screenshot", shot("list")});
  EXPECT_NE(run.out.find("rows=30 \"All loaded\""), std::string::npos) << run.out;
  EXPECT_EQ(run.exitCode, 0);
}

// The rows page of the gallery (vorel-ui-gallery): the list starts at y 90
// of the page, under the 44-point navigation bar; each row is a card at
// (8,4) 359 x 96 in a row 100 high.
constexpr int kBar = 44, kListTop = 90, kRowHeight = 100, kCardX = 8, kCardY = 4;

// A green square PNG, the avatar the server sends.
std::string greenPicture(const test::TempDir& dir) {
  RgbaImage image;
  image.width = image.height = 40;
  image.pixels.resize(40 * 40 * 4);
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = 0x2E;
    image.pixels[i + 1] = 0x7D;
    image.pixels[i + 2] = 0x32;
    image.pixels[i + 3] = 0xFF;
  }
  std::string error;
  EXPECT_TRUE(writePng(dir.file("green.png"), image, &error)) << error;
  return test::readFile(dir.file("green.png"));
}

TEST_F(UiWindowTest, RowsShowPicturesThatArriveLaterAndTakeTapsOnTheirButtons) {
  const std::string avatar = greenPicture(dir);
  // A second late: the rows are drawn with the placeholder before it comes,
  // and nothing but the picture's arrival asks for their redraw.
  test::HttpTestServer server([&](const test::HttpTestRequest&) {
    test::HttpTestReply reply;
    reply.stallMs = 1000;
    reply.header("Content-Type", "image/png");
    reply.body = avatar;
    return reply;
  });
  // The pointer taps row 0's like button, then row 1 beside its controls.
  const int likeX = kCardX + 280 + 18, likeY = kListTop + kCardY + 64 + 12;
  auto run = gallery({"--page", "rows", "--url", server.url("/avatar.png"), "--tap-at",
                      std::to_string(likeX) + "," + std::to_string(likeY), "--tap-at",
                      "100," + std::to_string(kListTop + kRowHeight + 60), "--settle-ms", "300", "--screenshot",
                      shot("rows")});
  EXPECT_EQ(server.requestCount(), 4u);
  const std::string liked = "label count (320,64 30x24) \"1\"";
  const size_t firstCount = run.out.find(liked);
  EXPECT_NE(firstCount, std::string::npos) << run.out;
  EXPECT_LT(firstCount, run.out.find("\n      row 1\n")) << "row 0 was liked: " << run.out;
  EXPECT_EQ(run.out.find(liked, firstCount + liked.size()), std::string::npos) << "only row 0: " << run.out;
  EXPECT_NE(run.out.find("label said (16,590 343x24) \"selected row 1\""), std::string::npos)
      << "the tap on the button selected no row, the tap beside it row 1: " << run.out;
  test::Picture picture = test::readPicture(shot("rows"));
  ASSERT_FALSE(picture.empty());
  for (int row = 0; row < 3; ++row) {
    const int top = kBar + kListTop + row * kRowHeight + kCardY;
    // The picture that came late, inside the avatar's round corners.
    EXPECT_TRUE(colorNear(picture.at(kCardX + 32, top + 32), 0x2E7D32FF)) << row << std::hex << " "
                                                                         << picture.at(kCardX + 32, top + 32);
    EXPECT_FALSE(colorNear(picture.at(kCardX + 13, top + 13), 0x2E7D32FF)) << "a square avatar in row " << row;
    // The card's border; the ribbon turned across the card's corner: its
    // centre filled, the corner of its upright frame not.
    EXPECT_TRUE(colorNear(picture.at(kCardX + 100, top), 0x6137E7FF, 40)) << std::hex << picture.at(kCardX + 100, top);
    EXPECT_TRUE(colorNear(picture.at(kCardX + 320, top + 19), 0xE6A04DFF, 30)) << std::hex
                                                                             << picture.at(kCardX + 320, top + 19);
    EXPECT_FALSE(colorNear(picture.at(kCardX + 297, top + 12), 0xE6A04DFF, 30)) << "an upright ribbon in row " << row;
  }
  // The strip's chosen item is filled inside the strip's rounded corner.
  EXPECT_TRUE(colorNear(picture.at(67 + 30, kBar + 28), 0x6137E7FF)) << std::hex << picture.at(67 + 30, kBar + 28);
  EXPECT_FALSE(colorNear(picture.at(67 + 2, kBar + 12), 0x6137E7FF)) << std::hex << picture.at(67 + 2, kBar + 12);
  // The tab bar's chosen item shows its picture (the gallery's gradient
  // square), the other the placeholder's light grey.
  EXPECT_FALSE(colorNear(picture.at(94, kBar + 630), 0xE1E1E1FF)) << std::hex << picture.at(94, kBar + 630);
  EXPECT_TRUE(colorNear(picture.at(94 + 187, kBar + 630), 0xE1E1E1FF)) << std::hex << picture.at(281, kBar + 630);
}

// A row arriving at the top of a list while the player's button is down on
// a row's like button (a page of rows coming in mid-tap) moves the rows
// down only once the button is let go: the pressed button takes its
// release and its click counts the like, and then the list shows the new
// row above it and a fifth card at its foot.
TEST_F(UiWindowTest, AButtonHeldInARowWhileTheListsRowsChangeStillTakesItsClick) {
  auto run = gallery({"--page", "rows", "--tap-while-row-added", "like", "--settle-ms", "300", "--screenshot",
                      shot("held-row")});
  const size_t row0 = run.out.find("\n      row 0\n"), row1 = run.out.find("\n      row 1\n"),
               row2 = run.out.find("\n      row 2\n");
  ASSERT_NE(row2, std::string::npos) << run.out;
  const size_t added = run.out.find("label name (60,12 200x20) \"Player 9\"");
  EXPECT_TRUE(added > row0 && added < row1) << "the new row is not first: " << run.out;
  const size_t liked = run.out.find("label count (320,64 30x24) \"1\"");
  EXPECT_TRUE(liked != std::string::npos && liked > row1 && liked < row2)
      << "the held tap on the first row's like button was lost: " << run.out;
  test::Picture picture = test::readPicture(shot("held-row"));
  ASSERT_FALSE(picture.empty());
  const int fifth = kBar + kListTop + 4 * kRowHeight + kCardY;
  EXPECT_TRUE(colorNear(picture.at(kCardX + 100, fifth), 0x6137E7FF, 40)) << std::hex << picture.at(kCardX + 100, fifth);
}

// A reload that brings the same rows again (new nodes that look as the old
// ones, which are deleted) leaves the rows' widgets drawn as they are, but
// a tap on a row's button reaches the node the row shows now: row 0's like
// counts.
TEST_F(UiWindowTest, AButtonInARowReloadedWithTheSameLookTapsTheNewRowsNode) {
  const int likeX = kCardX + 280 + 18, likeY = kListTop + kCardY + 64 + 12;
  // The screenshot ends the run (without one the gallery stays open until
  // its window is closed).
  auto run = gallery({"--page", "rows", "--reload-rows", "--tap-at", std::to_string(likeX) + "," + std::to_string(likeY),
                      "--settle-ms", "300", "--screenshot", shot("reloaded")});
  const size_t row1 = run.out.find("\n      row 1\n");
  ASSERT_NE(row1, std::string::npos) << run.out;
  const size_t liked = run.out.find("label count (320,64 30x24) \"1\"");
  EXPECT_LT(liked, row1) << "the tap on the reloaded first row's like button was lost: " << run.out;
  EXPECT_EQ(run.exitCode, 0);
}

// The pictures page: a 64 x 32 picture with a red left end of 16 columns
// and a blue right end of 24, green between, shown 40 high.
TEST_F(UiWindowTest, PicturesStretchBetweenTheirEndsAndBoxesRoundSomeCornersAndCastShadows) {
  auto run = gallery({"--page", "pictures", "--settle-ms", "200", "--screenshot", shot("pictures")});
  EXPECT_NE(run.out.find("image stretched (20,20 300x40) stretched between 0,16,0,24"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("label tag (20,200 120x40) corners 14 top-right,bottom-left"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("view card (20,270 200x80) shadow 4 (0,4)"), std::string::npos) << run.out;
  test::Picture picture = test::readPicture(shot("pictures"));
  ASSERT_FALSE(picture.empty());
  const uint32_t red = 0xE53935FF, green = 0x43A047FF, blue = 0x1E88E5FF;
  // Where each colour starts and ends along the middle line of a picture.
  struct Case {
    const char* name;
    int top;
    int redEnd, blueStart, right;  // in window columns
  } cases[] = {
      // The ends keep their 16 and 24 columns; the middle takes the rest.
      {"stretched", 20, 20 + 16, 320 - 24, 320},
      // Scaled whole, each part grows alike (300 / 64).
      {"scaled", 80, 20 + 75, 20 + 188, 320},
      // Too narrow for both ends: they shrink alike, no middle.
      {"narrow", 140, 20 + 12, 20 + 12, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int y = kBar + c.top + 20;
    EXPECT_TRUE(colorNear(picture.at(20, y), red, 24)) << std::hex << picture.at(20, y);
    EXPECT_TRUE(colorNear(picture.at(c.redEnd - 2, y), red, 24)) << std::hex << picture.at(c.redEnd - 2, y);
    EXPECT_FALSE(colorNear(picture.at(c.redEnd + 1, y), red, 24)) << std::hex << picture.at(c.redEnd + 1, y);
    EXPECT_TRUE(colorNear(picture.at(c.blueStart + 1, y), blue, 24)) << std::hex << picture.at(c.blueStart + 1, y);
    EXPECT_FALSE(colorNear(picture.at(c.blueStart - 2, y), blue, 24)) << std::hex << picture.at(c.blueStart - 2, y);
    EXPECT_TRUE(colorNear(picture.at(c.right - 1, y), blue, 24)) << std::hex << picture.at(c.right - 1, y);
    if (c.blueStart - c.redEnd > 8) {
      const int middle = (c.redEnd + c.blueStart) / 2;
      EXPECT_TRUE(colorNear(picture.at(middle, y), green, 24)) << std::hex << picture.at(middle, y);
    }
  }
  // The label rounds its top-right and bottom-left corners only.
  const uint32_t orange = 0xFF7E21FF;
  struct Corner {
    const char* name;
    int x, y;
    bool round;
  } corners[] = {{"top-left", 20, 200, false},
                 {"top-right", 139, 200, true},
                 {"bottom-right", 139, 239, false},
                 {"bottom-left", 20, 239, true}};
  for (const Corner& corner : corners) {
    // One pixel in from the corner, along its diagonal.
    const uint32_t seen = picture.at(corner.x + (corner.x == 20 ? 1 : -1), kBar + corner.y + (corner.y == 200 ? 1 : -1));
    EXPECT_EQ(colorNear(seen, orange, 24), !corner.round) << corner.name << std::hex << " " << seen;
    EXPECT_EQ(colorNear(seen, 0xFFFFFFFF, 24), corner.round) << corner.name << std::hex << " " << seen;
  }
  // The card's shadow: grey under the card (moved 4 down), the page's
  // white further off, fading on the way; the card itself white.
  auto grey = [&](int y) { return static_cast<int>(picture.at(120, kBar + y) >> 24); };
  EXPECT_TRUE(colorNear(picture.at(120, kBar + 300), 0xFFFFFFFF, 2)) << std::hex << picture.at(120, kBar + 300);
  EXPECT_LT(grey(351), 200) << "the shadow right under the card";
  EXPECT_LT(grey(351), grey(358));
  EXPECT_LT(grey(358), grey(366));
  EXPECT_TRUE(colorNear(picture.at(120, kBar + 380), 0xFFFFFFFF, 2)) << std::hex << picture.at(120, kBar + 380);
  EXPECT_LT(grey(354), grey(266)) << "more shadow below the card than above it";
}

// The nav page: "Page N" in the navigation bar, and on the white page a
// themed "Next page" button at (20,60) 160 x 40, which pushes the next.
TEST_F(UiWindowTest, TheScreenSlidesUpWhenItOpensAndPagesSlideInAndOutWhenPushedAndPopped) {
  const std::string film = dir.file("film");
  auto run = gallery({"--page", "nav", "--film", film, "--tap", "next", "--back", "--settle-ms", "100", "--screenshot",
                      shot("back")});
  EXPECT_NE(run.out.find("screen gallery \"Page 1\""), std::string::npos) << run.out;
  // How each frame of a step shows: the top of the title's ink in the bar
  // (the whole screen moves up while it opens), and the right end of the
  // buttons along the line through their middle (a page that slides).
  struct Look {
    int titleTop = -1, buttonsRight = -1;
  };
  auto look = [](const test::Picture& p) {
    Look seen;
    for (int y = 0; y < p.height && seen.titleTop < 0; ++y)
      for (int x = 150; x < 225; ++x)
        if ((p.at(x, y) >> 24) < 0x60) {
          seen.titleTop = y;
          break;
        }
    for (int x = p.width - 1; x >= 0 && seen.buttonsRight < 0; --x)
      if ((p.at(x, kBar + 80) >> 24) < 0xE8) seen.buttonsRight = x;
    return seen;
  };
  auto frames = [&](const std::string& step) {
    std::vector<Look> looks;
    for (int n = 0;; ++n) {
      test::Picture frame = test::readPicture(film + "-" + step + "-" + std::to_string(n) + ".png");
      if (frame.empty()) break;
      looks.push_back(look(frame));
    }
    return looks;
  };
  test::Picture end = test::readPicture(shot("back"));
  ASSERT_FALSE(end.empty());
  const Look rest = look(end);
  ASSERT_GE(rest.titleTop, 0);
  EXPECT_GE(rest.buttonsRight, 170) << "the first page's button, back in its place";
  EXPECT_LE(rest.buttonsRight, 185);
  // Opening: seen lower on its way up, then where it rests.
  std::vector<Look> opening = frames("show");
  ASSERT_GE(opening.size(), 3u) << run.out;
  EXPECT_TRUE(std::any_of(opening.begin(), opening.end(), [&](const Look& l) { return l.titleTop > rest.titleTop + 60; }))
      << "the screen never showed on its way up";
  // Pushing and popping: the top page's button seen between its place and
  // the window's right edge.
  for (const char* step : {"1", "2"}) {
    SCOPED_TRACE(step);
    std::vector<Look> slide = frames(step);
    ASSERT_GE(slide.size(), 3u) << run.out;
    EXPECT_TRUE(std::any_of(slide.begin(), slide.end(),
                            [](const Look& l) { return l.buttonsRight > 230 && l.buttonsRight < 370; }))
        << "no page seen on its way";
  }
  // Once pushed, the second page rests where the first did.
  auto pushed = gallery({"--page", "nav", "--tap", "next", "--settle-ms", "100", "--screenshot", shot("pushed")});
  EXPECT_NE(pushed.out.find("screen gallery \"Page 2\" <back"), std::string::npos) << pushed.out;
  const Look second = look(test::readPicture(shot("pushed")));
  EXPECT_GE(second.buttonsRight, 170);
  EXPECT_LE(second.buttonsRight, 185);
  EXPECT_EQ(second.titleTop, rest.titleTop);
}

TEST_F(UiWindowTest, DropDownOpensUnderItsButtonAndTheChoiceBecomesItsTitle) {
  auto opened = gallery({"--page", "rows", "--tap-at", "320,71", "--settle-ms", "300", "--screenshot", shot("open")});
  EXPECT_NE(opened.out.find("drop-down sort (279,56 80x30) \"By heat\" open"), std::string::npos) << opened.out;
  test::Picture open = test::readPicture(shot("open"));
  ASSERT_FALSE(open.empty());
  // The options' grey under the button, over the first row.
  EXPECT_TRUE(colorNear(open.at(290, kBar + 110), 0xF0F0F0FF)) << std::hex << open.at(290, kBar + 110);
  auto chosen = gallery({"--page", "rows", "--tap-at", "320,71", "--tap-at", "318,114", "--settle-ms", "300",
                         "--screenshot", shot("chosen")});
  EXPECT_NE(chosen.out.find("drop-down sort (279,56 80x30) \"By time\" [By time|By heat]"), std::string::npos)
      << chosen.out;
  EXPECT_NE(chosen.out.find("\"sorted by 0\""), std::string::npos) << chosen.out;
  test::Picture closed = test::readPicture(shot("chosen"));
  ASSERT_FALSE(closed.empty());
  EXPECT_FALSE(colorNear(closed.at(290, kBar + 110), 0xF0F0F0FF)) << "the menu closed";
}

TEST_F(UiWindowTest, WebPageLoadsWithHeadersTalksToTheAppAndCannotLeaveTheWeb) {
  std::string header;
  test::HttpTestServer server([&](const test::HttpTestRequest& request) {
    test::HttpTestReply reply;
    if (request.target == "/page.html") header = request.header("X-Vorel-Gallery");
    reply.header("Content-Type", "text/html");
    reply.body =
        "<html><body style='background:#e0f0ff'><h1>Hello page</h1><script>"
        "window.webkit.messageHandlers.gallery.postMessage({ready: true});"
        "setTimeout(function(){ location.href = 'weixin://pay?order=1'; }, 50);"
        "</script></body></html>";
    return reply;
  });
  // The page's refused navigation (after its message) and its ground drawn
  // by the web engine's own process are waited for, however long a busy
  // machine takes.
  auto run = gallery({"--page", "web", "--url", "http://127.0.0.1:" + std::to_string(server.port()) + "/page.html",
                      "--wait-for-log", "refused to load weixin://pay?order=1", "--wait-for-colour", "300,400=E0F0FF",
                      "--settle-ms", "100", "--screenshot", shot("web")});
  EXPECT_EQ(header, "1") << "the load carries the screen's headers";
  EXPECT_NE(run.out.find("page says {\"ready\":true}"), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.err.find("refused to load weixin://pay?order=1"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("/page.html"), std::string::npos) << "the page stays: " << run.out;
  test::Picture picture = test::readPicture(shot("web"));
  EXPECT_TRUE(colorNear(picture.at(300, 400), 0xE0F0FFFF)) << std::hex << picture.at(300, 400);
}

}  // namespace
}  // namespace vorel
