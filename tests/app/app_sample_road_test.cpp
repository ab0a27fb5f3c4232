// The sample game (samples/game) shipped in vorel-app's bundle, against
// the local stand-ins, as ./run.sh plays it: its start screen is up over
// the world, the player taps its "Log in" button and the SDK's login
// window opens over the game, which keeps drawing. In a window the tap is
// a real pointer click on the game's window and the screen is captured;
// headless the tap is replayed and the login screen is recorded in the log.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pictures.h"
#include "tests/support/stand_ins_process.h"
#include "tests/support/test_support.h"
#include "tests/support/x_input_program.h"
#include "tests/support/zip_writer.h"

namespace vorel {
namespace {

// The view is the stage (480 x 320) at one and a half times: the "Log in"
// button's middle, (155, 223) on the stage, is here on the view.
constexpr int kViewWidth = 720, kViewHeight = 480;
constexpr int kLoginX = 232, kLoginY = 334;
// "Top up" beside it: (325, 223) on the stage.
constexpr int kTopUpX = 488, kTopUpY = 334;

// A tap (down, up four frames later) at frame `frame` of the game.
std::string tapAt(int frame, int x, int y) {
  const std::string place = " 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
  return "f" + std::to_string(frame) + " down" + place + "f" + std::to_string(frame + 4) + " up" + place;
}

// The bundle as ./run.sh makes it: the sample game under "game/" of
// game.zip.
std::string sampleBundle(const test::TempDir& dir) {
  const std::string samples = test::sourceDir() + "/samples";
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(samples + "/game")) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = std::filesystem::relative(entry.path(), samples).string();
    if (relative.rfind("game/tools/", 0) == 0) continue;
    files[relative] = test::readFile(entry.path().string());
  }
  const std::string bundle = dir.file("bundle");
  std::filesystem::create_directories(bundle);
  EXPECT_TRUE(test::writeZip(bundle + "/game.zip", files));
  return bundle;
}

std::vector<std::string> appArguments(const test::StandInsProcess& standIns, const std::string& bundle) {
  return {"--console", "--width", std::to_string(kViewWidth), "--height", std::to_string(kViewHeight), "--bundle",
          bundle, "--backend-url", standIns.backendUrl(), "--publisher-host", standIns.publisherHost(), "--set",
          "allowPlainHttp=true"};
}

size_t place(const std::string& text, const std::string& what) { return text.find(what); }

TEST(AppSampleRoad, HeadlessTheLoginButtonOpensTheRecordedLoginWindow) {
  test::TempDir dir;
  test::StandInsProcess standIns;
  ASSERT_TRUE(standIns.running());
  // The tap comes once the start screen is surely up (frames count from
  // the game's start); the run goes on a while after it. The recorded
  // screens are logged at INFO.
  test::writeFile(dir.file("taps.txt"), tapAt(120, kLoginX, kLoginY));
  std::vector<std::string> argv = {VOREL_APP_PATH, "--headless", "--frames", "400", "--log-level", "INFO",
                                   "--touches", dir.file("taps.txt")};
  for (const std::string& a : appArguments(standIns, sampleBundle(dir))) argv.push_back(a);
  test::ProcessRun run = test::runProcess(argv, dir.file("home"), 900);
  const std::string all = run.out + run.err;
  ASSERT_EQ(run.exitCode, 0) << all.substr(0, 6000);
  ASSERT_NE(place(run.out, "Coin Hop: start screen"), std::string::npos) << run.out;
  ASSERT_NE(place(run.out, "Coin Hop: log in asked"), std::string::npos) << run.out;
  EXPECT_LT(place(run.out, "Coin Hop: start screen"), place(run.out, "Coin Hop: log in asked")) << run.out;
  // The SDK's own login window, recorded as it would show.
  const size_t shown = place(all, "screen shown (no window):\nscreen LoginWindow");
  EXPECT_NE(shown, std::string::npos) << all.substr(0, 6000);
  // Nobody signs in headless: the game hears no login.
  EXPECT_EQ(place(run.out, "Coin Hop: signed in as"), std::string::npos) << run.out;
}

// Replayed touches take the road real ones take: while the login window
// shows (a modal screen) a replayed tap on the game stays away from it,
// as a finger's would.
TEST(AppSampleRoad, HeadlessReplayedTapsUnderTheLoginWindowDoNotReachTheGame) {
  test::TempDir dir;
  test::StandInsProcess standIns;
  ASSERT_TRUE(standIns.running());
  test::writeFile(dir.file("taps.txt"), tapAt(120, kLoginX, kLoginY) + tapAt(260, kTopUpX, kTopUpY) +
                                            tapAt(300, kLoginX, kLoginY));
  std::vector<std::string> argv = {VOREL_APP_PATH, "--headless", "--frames", "360", "--log-level", "INFO",
                                   "--touches", dir.file("taps.txt")};
  for (const std::string& a : appArguments(standIns, sampleBundle(dir))) argv.push_back(a);
  test::ProcessRun run = test::runProcess(argv, dir.file("home"), 900);
  const std::string all = run.out + run.err;
  ASSERT_EQ(run.exitCode, 0) << all.substr(0, 6000);
  ASSERT_NE(place(all, "screen shown (no window):\nscreen LoginWindow"), std::string::npos) << all.substr(0, 6000);
  // The game heard the first tap only (it logs each touch it gets).
  size_t taps = 0;
  for (size_t at = run.out.find("Coin Hop: tap at"); at != std::string::npos; at = run.out.find("Coin Hop: tap at", at + 1)) {
    ++taps;
  }
  EXPECT_EQ(taps, 1u) << run.out;
  EXPECT_EQ(place(run.out, "Coin Hop: log in asked"), run.out.rfind("Coin Hop: log in asked")) << run.out;
}

// With the stand-in login (which signs in at once) the game hears the
// login, greets the player, reports the role; "Top up" then orders for
// that player, and "Play" starts the game.
TEST(AppSampleRoad, SignedInTheGameReportsItsRoleAndTopsUpForThePlayer) {
  test::TempDir dir;
  test::StandInsProcess standIns;
  ASSERT_TRUE(standIns.running());
  test::writeFile(dir.file("taps.txt"),
                  tapAt(120, kLoginX, kLoginY) + tapAt(260, kTopUpX, kTopUpY) + tapAt(330, kLoginX, kLoginY));
  std::vector<std::string> argv = {VOREL_APP_PATH, "--headless", "--frames", "420", "--touches",
                                   dir.file("taps.txt"), "--set", "standIn.screens=succeed", "--set",
                                   "standIn.account=player1", "--set", "standIn.password=demo123"};
  for (const std::string& a : appArguments(standIns, sampleBundle(dir))) argv.push_back(a);
  test::ProcessRun run = test::runProcess(argv, dir.file("home"), 900);
  const std::string all = run.out + run.err;
  ASSERT_EQ(run.exitCode, 0) << all.substr(0, 6000);
  const std::vector<std::string> said = {"Coin Hop: start screen", "Coin Hop: log in asked",
                                         "Coin Hop: signed in as player1", "Coin Hop: top-up asked",
                                         "Coin Hop: play"};
  size_t last = 0;
  for (const std::string& line : said) {
    const size_t at = run.out.find(line, last);
    ASSERT_NE(at, std::string::npos) << line << " (in order) in:\n" << run.out;
    last = at;
  }
  // No secret of the login reached the game's console.
  EXPECT_EQ(place(run.out, "token"), std::string::npos) << run.out;
  auto roles = standIns.requestsTo("User/setRole");
  ASSERT_EQ(roles.size(), 1u);
  auto orders = standIns.requestsTo("/api/quick/order");
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].field("account"), "player1");
  EXPECT_NE(orders[0].field("extras").find("\"actorname\":\"player1\""), std::string::npos)
      << orders[0].field("extras");
  EXPECT_NE(place(all, "充值成功数据"), std::string::npos) << all.substr(0, 6000);
}

// On a view that is not 3:2 the game letterboxes its stage; taps on its
// buttons are mapped through that same fit, so "Log in", "Top up" and then
// "Play" each answer their tap, on a tall view, a wide one and a 3:2 one.
TEST(AppSampleRoad, TapsReachTheButtonsOfTheLetterboxedStageOnViewsOfAnyShape) {
  struct View {
    int width, height;
  };
  for (View view : {View{480, 640}, View{1000, 400}, View{kViewWidth, kViewHeight}}) {
    SCOPED_TRACE(std::to_string(view.width) + "x" + std::to_string(view.height));
    // Where a point of the 480 x 320 stage lands on the view: scaled to fit
    // whole and centred.
    const double scale = std::min(view.width / 480.0, view.height / 320.0);
    const double left = std::round((view.width - 480 * scale) / 2), top = std::round((view.height - 320 * scale) / 2);
    auto tapOnStage = [&](int frame, int x, int y) {
      return tapAt(frame, int(std::lround(left + x * scale)), int(std::lround(top + y * scale)));
    };
    test::TempDir dir;
    test::StandInsProcess standIns;
    ASSERT_TRUE(standIns.running());
    // "Log in" (later "Play") at (155, 223) of the stage, "Top up" at (325, 223).
    test::writeFile(dir.file("taps.txt"),
                    tapOnStage(120, 155, 223) + tapOnStage(260, 325, 223) + tapOnStage(330, 155, 223));
    std::vector<std::string> argv = {VOREL_APP_PATH, "--headless", "--frames", "420", "--touches",
                                     dir.file("taps.txt"), "--set", "standIn.screens=succeed", "--set",
                                     "standIn.account=player1", "--set", "standIn.password=demo123"};
    for (const std::string& a : appArguments(standIns, sampleBundle(dir))) argv.push_back(a);
    for (size_t i = 0; i + 1 < argv.size(); ++i) {
      if (argv[i] == "--width") argv[i + 1] = std::to_string(view.width);
      if (argv[i] == "--height") argv[i + 1] = std::to_string(view.height);
    }
    test::ProcessRun run = test::runProcess(argv, dir.file("home"), 900);
    ASSERT_EQ(run.exitCode, 0) << (run.out + run.err).substr(0, 6000);
    size_t last = 0;
    for (const std::string line : {"Coin Hop: log in asked", "Coin Hop: signed in as player1",
                                   "Coin Hop: top-up asked", "Coin Hop: play"}) {
      const size_t at = run.out.find(line, last);
      ASSERT_NE(at, std::string::npos) << line << " (in order) in:\n" << run.out;
      last = at;
    }
  }
}

// The player's side: wait for the start screen to show, click "Log in" on
// the game's window, wait for the login window's panel to come to rest, look at
// the screen, and again once the game's window has changed beside the login
// window (a minute at most), and close the game's window.
const char* const kPlayer = R"sh(
app="$1"; x="$2"; out="$3"; clickX="$4"; clickY="$5"; shift 5
# A real X window, which the pointer can click (not the test's off-screen one).
SDL_VIDEODRIVER=x11 "$app" "$@" > "$out/app.out" 2> "$out/app.err" &
pid=$!
said() {
  for i in $(seq 900); do
    grep -q "$1" "$out/app.out" && return 0
    kill -0 $pid 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
stop() { kill -TERM $pid; wait $pid; }
said "Coin Hop: start screen" || { echo "no start screen"; stop; exit 3; }
# The start screen drawn: the green of "Log in" around the place clicked.
"$x" seen vorel $((clickX - 30)) $((clickY - 10)) 60 20 2e9d5b 24 100 60 || { echo "no Log in drawn"; stop; exit 9; }
"$x" click vorel "$clickX" "$clickY" || { stop; exit 4; }
said "Coin Hop: log in asked" || { echo "the click was not on Log in"; stop; exit 5; }
# The login window's panel at rest: it slides up from the window's bottom
# as it opens, its page buttons' light grey along its top only at the end.
"$x" seen 登录 25 33 290 6 f5f4f3 6 1400 60 || { echo "the login window showed no panel"; stop; exit 8; }
"$x" windows > "$out/windows.txt"
"$x" changed vorel "$out/screen.png" "$out/later.png" 60000 || { echo "the game's window did not change"; stop; exit 7; }
"$x" close vorel || { stop; exit 6; }
wait $pid
echo "the application ended with $?"
)sh";

TEST(AppSampleRoad, InAWindowAClickOnLogInOpensTheLoginWindowOverTheDrawingGame) {
  if (const std::string why = test::whyXInputCannotRun(); !why.empty()) GTEST_SKIP() << why;
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  test::TempDir dir;
  test::StandInsProcess standIns;
  ASSERT_TRUE(standIns.running());
  std::filesystem::create_directories(dir.file("out"));
  std::vector<std::string> argv = {"/bin/sh", "-c", kPlayer, "sh", VOREL_APP_PATH, test::xInputProgram(),
                                   dir.file("out"), std::to_string(kLoginX), std::to_string(kLoginY)};
  std::vector<std::string> app = appArguments(standIns, sampleBundle(dir));
  argv.insert(argv.end(), app.begin(), app.end());
  test::ProcessRun run = test::runProcessInWindow(argv, dir.file("home"), 300);
  const std::string appOut = test::readFile(dir.file("out/app.out"));
  const std::string appErr = test::readFile(dir.file("out/app.err"));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err << appOut << appErr.substr(0, 6000);
  EXPECT_NE(place(run.out, "the application ended with 0"), std::string::npos) << run.out << appErr.substr(0, 6000);
  EXPECT_EQ(place(appErr, "alerts are not shown in windows"), std::string::npos) << appErr.substr(0, 6000);

  // Two windows are shown: the game's and the login window beside it.
  const std::vector<test::ShownWindow> shown = test::readShownWindows(dir.file("out/windows.txt"));
  ASSERT_EQ(shown.size(), 2u) << test::readFile(dir.file("out/windows.txt"));
  const test::ShownWindow* found = test::findShownWindow(shown, "vorel");
  ASSERT_NE(found, nullptr) << test::readFile(dir.file("out/windows.txt"));
  const test::ShownWindow& game = *found;
  const test::ShownWindow& login = found == &shown[0] ? shown[1] : shown[0];
  EXPECT_EQ(game.width, kViewWidth);
  EXPECT_GT(login.width, 200);
  EXPECT_GT(login.height, 200);

  // On the screen the login window shows its content, not a blank box;
  // the game's window, where the login window leaves it uncovered, moves
  // on between the two looks.
  test::Picture screen = test::readPicture(dir.file("out/screen.png"));
  test::Picture later = test::readPicture(dir.file("out/later.png"));
  ASSERT_FALSE(screen.empty());
  ASSERT_EQ(later.width, screen.width);
  auto inside = [](const test::ShownWindow& w, int px, int py) {
    return px >= w.x && px < w.x + w.width && py >= w.y && py < w.y + w.height;
  };
  std::set<uint32_t> colours;
  int gamePixels = 0, changed = 0;
  for (int py = 0; py < screen.height; py += 2) {
    for (int px = 0; px < screen.width; px += 2) {
      if (inside(login, px, py)) {
        colours.insert(screen.at(px, py) & 0xf0f0f000);
      } else if (inside(game, px, py)) {
        ++gamePixels;
        if (!test::colorNear(screen.at(px, py), later.at(px, py), 16)) ++changed;
      }
    }
  }
  EXPECT_GT(colours.size(), 8u) << "the login window looks blank";
  ASSERT_GT(gamePixels, 1000);
  EXPECT_GT(changed, 20) << "the game stopped drawing under the login window";
}

}  // namespace
}  // namespace vorel
