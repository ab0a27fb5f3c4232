#pragma once
// What vorel-app's window tests share: the app started in a real X window
// (xvfb-run) on a game of the test's own, against the local stand-ins,
// with a player's script (sh) that acts on it through vorel-x-input.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pictures.h"
#include "tests/support/stand_ins_process.h"
#include "tests/support/test_support.h"
#include "tests/support/x_input_program.h"
#include "tests/support/zip_writer.h"

namespace vorel::test {

// A game page whose channel answer asks for the login (said on the console
// as "motions: login asked"); the login's answer is said as "motions:
// signed in". The ground is #102030; a green block runs along the bottom,
// 440 to 470, moving every frame. Each frame draws its number in binary
// down the left edge, sixteen cells 12 x 6 from y 100, the lowest bit
// first, cyan for a one, and says every tenth number on the console.
inline const char* const kLoginAskingGame = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head>
<body style="margin:0"><canvas id="stage" width="720" height="480"></canvas>
<script>
var stage = document.getElementById('stage'), g = stage.getContext('2d'), n = 0, asked = false;
function send(command) { vorel_native.sendInfoToPlugin(JSON.stringify({ functionName: command, value: '' })); }
var earlier = vorel_native.invokeCallback;
vorel_native.invokeCallback = function (text) {
  var message = null;
  try { message = JSON.parse(text); } catch (e) { message = null; }
  if (message && message.functionName === 'channelToJS' && !asked) {
    asked = true;
    console.log('motions: login asked');
    send('@login');
  } else if (message && message.functionName === 'loginToJS') {
    console.log('motions: signed in');
  } else if (typeof earlier === 'function') {
    earlier(text);
  }
};
function frame() {
  n++;
  g.fillStyle = '#102030';
  g.fillRect(0, 0, 720, 480);
  g.fillStyle = '#30c060';
  g.fillRect((n * 4) % 690, 440, 30, 30);
  g.fillStyle = '#30f0f0';
  for (var bit = 0; bit < 16; bit++) {
    if ((n >> bit) & 1) g.fillRect(2, 100 + bit * 6, 12, 6);
  }
  if (n % 10 === 0) console.log('motions: frame ' + n);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
send('@channel');
</script></body></html>
)html";

// The page's frame number as a picture shows it (its cells down the left
// edge of the game's window; a one stays bright green when dimmed).
constexpr int kFrameCells = 16, kFrameCellsRight = 14;
inline long drawnFrame(const Picture& picture, const ShownWindow& game) {
  long number = 0;
  for (int bit = 0; bit < kFrameCells; ++bit) {
    if (((picture.at(game.x + 8, game.y + 103 + bit * 6) >> 16) & 255) > 100) number |= 1L << bit;
  }
  return number;
}

class AppInAWindow : public ::testing::Test {
 public:
  // The game's view.
  static constexpr int kViewWidth = 720, kViewHeight = 480;

 protected:

  void SetUp() override {
    if (const std::string why = whyXInputCannotRun(); !why.empty()) GTEST_SKIP() << why;
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    ASSERT_TRUE(standIns.running());
    std::filesystem::create_directories(dir.file("out"));
    std::filesystem::create_directories(bundle());
    app = {"--console", "--width", std::to_string(kViewWidth), "--height", std::to_string(kViewHeight), "--bundle",
           bundle(), "--backend-url", standIns.backendUrl(), "--publisher-host", standIns.publisherHost(), "--set",
           "allowPlainHttp=true"};
  }

  std::string bundle() { return dir.file("bundle"); }
  // The game's page as the bundle's game.zip.
  void bundleGame(const char* page) { ASSERT_TRUE(writeZip(bundle() + "/game.zip", {{"game/index.html", page}})); }

  // Runs the player's script (sh) with the app's path, vorel-x-input, the
  // output folder and the app's arguments as $1, $2, $3 and the rest.
  ProcessRun run(const char* script, std::vector<std::string> extra) {
    std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh", VOREL_APP_PATH, xInputProgram(), dir.file("out")};
    argv.insert(argv.end(), app.begin(), app.end());
    argv.insert(argv.end(), extra.begin(), extra.end());
    // Each step of a script waits with a bound of its own; this one stops
    // a hang only. At a load of 50 a whole play took 316 s (the game at 6
    // frames a second, forty screen pictures written out), more than the
    // 300 s it had.
    ProcessRun done = runProcessOnScreen(argv, dir.file("home"), 900, screenWidth, screenHeight);
    appOut = readFile(dir.file("out/app.out"));
    appErr = readFile(dir.file("out/app.err"));
    return done;
  }
  // The same, the script and the app ending well.
  void play(const char* script, std::vector<std::string> extra) {
    ProcessRun done = run(script, std::move(extra));
    ASSERT_EQ(done.exitCode, 0) << done.out << done.err << appOut << appErrEnd();
    ASSERT_NE(done.out.find("the application ended with 0"), std::string::npos) << done.out << appErrEnd();
  }

  Picture shot(const std::string& name) { return readPicture(dir.file("out/" + name + ".png")); }

  // The application's log around where it ended (its start is the same in
  // every run; its end says why it ended so).
  std::string appErrEnd() const { return appErr.substr(appErr.size() > 8000 ? appErr.size() - 8000 : 0); }

  // The X screen the app runs on.
  int screenWidth = 1280, screenHeight = 1024;
  TempDir dir;
  StandInsProcess standIns;
  std::vector<std::string> app;
  std::string appOut, appErr;
};

}  // namespace vorel::test

// The shell's helpers of the players' scripts: start the app in a real X
// window, wait for a console line (90 s at most), wait until the page has
// drawn so many more frames (by the numbers it says; it fails once they
// stop growing for 60 s, however slowly a busy machine draws), wait until a
// `vorel-x-input motion` or `seen` whose output goes to a file has begun
// watching, stop; wait until the login window's panel has come to rest
// (`loginAtRest SECONDS`: the panel slides up from the window's bottom as it
// opens, so its white reaches the bottom early and its page buttons' light
// grey lies along its top, (20, 30), only at the end; it springs past that
// place and back, so the page buttons must also have stayed still a while:
// a click while it passes lands beside them). `$clock` is the box of the game's window that changes with every
// frame (the cells of its frame number), for `motion`.
#define VOREL_APP_SCRIPT_PROLOGUE                                                        \
  "app=\"$1\"; x=\"$2\"; out=\"$3\"; shift 3\n"                                      \
  "SDL_VIDEODRIVER=x11 \"$app\" \"$@\" > \"$out/app.out\" 2> \"$out/app.err\" &\n"   \
  "pid=$!\n"                                                                         \
  "said() {\n"                                                                       \
  "  for i in $(seq 900); do\n"                                                      \
  "    grep -q \"$1\" \"$out/app.out\" && return 0\n"                                \
  "    kill -0 $pid 2>/dev/null || return 1\n"                                       \
  "    sleep 0.1\n"                                                                  \
  "  done\n"                                                                         \
  "  return 1\n"                                                                     \
  "}\n"                                                                              \
  "stop() { kill -TERM $pid; wait $pid; }\n"                                        \
  "lastFrame() {\n"                                                                 \
  "  f=$(grep -o 'motions: frame [0-9]*' \"$out/app.out\" | tail -n 1 | cut -d' ' -f3)\n" \
  "  echo \"${f:-0}\"\n"                                                              \
  "}\n"                                                                             \
  "drawn() {\n"                                                                     \
  "  seen=$(lastFrame); want=$((seen + $1)); still=0\n"                             \
  "  while [ \"$seen\" -lt \"$want\" ]; do\n"                                        \
  "    kill -0 $pid 2>/dev/null || return 1\n"                                       \
  "    [ $still -ge 600 ] && return 1\n"                                             \
  "    sleep 0.1\n"                                                                  \
  "    now=$(lastFrame)\n"                                                           \
  "    if [ \"$now\" -gt \"$seen\" ]; then seen=$now; still=0; else still=$((still + 1)); fi\n" \
  "  done\n"                                                                        \
  "}\n"                                                                             \
  "watching() {\n"                                                                  \
  "  for i in $(seq 900); do\n"                                                     \
  "    grep -q watching \"$1\" && return 0\n"                                       \
  "    sleep 0.1\n"                                                                 \
  "  done\n"                                                                        \
  "  return 1\n"                                                                    \
  "}\n"                                                                             \
  "loginAtRest() {\n"                                                               \
  "  \"$x\" seen 登录 25 33 290 6 f5f4f3 6 1400 \"$1\" &&\n"                          \
  "  \"$x\" still 登录 20 30 300 40 600 \"$1\"\n"                                     \
  "}\n"                                                                             \
  "clock=\"vorel 2 100 12 96\"\n"

// The script's waits for a window of that name to show (`shown`; the
// windows then listed in $out/windows.txt) or to go (`gone`), 90 s at most.
#define VOREL_APP_SCRIPT_WINDOWS                            \
  "shown() {\n"                                             \
  "  for i in $(seq 900); do\n"                             \
  "    \"$x\" windows > \"$out/windows.txt\"\n"              \
  "    grep -q \" $1\\$\" \"$out/windows.txt\" && return 0\n" \
  "    kill -0 $pid 2>/dev/null || return 1\n"              \
  "    sleep 0.1\n"                                         \
  "  done\n"                                                \
  "  return 1\n"                                            \
  "}\n"                                                     \
  "gone() {\n"                                              \
  "  for i in $(seq 900); do\n"                             \
  "    \"$x\" windows | grep -q \" $1\\$\" || return 0\n"    \
  "    sleep 0.1\n"                                         \
  "  done\n"                                                \
  "  return 1\n"                                            \
  "}\n"
