// Unchanged game engines from the npm registry (pinned in tests/engines) in
// the vorel-player program: a page per engine (tests/fixtures/engines)
// drawing sprites from a picture, shapes and text, run headless from a
// local HTTP server, a folder or a game package; its last frame against a
// reference image, and a replayed tap reaching the engine's input.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/player/player_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"

namespace vorel {
namespace {

enum class Road { Http, Folder, Package };

struct EnginePage {
  const char* name;    // reference image and fixture folder
  const char* folder;  // below tests/fixtures/engines
  const char* build;   // the engine's build below node_modules
  const char* mode;    // contents of mode.js (empty: none)
  Road road;
  const char* tapLine;  // what a tap at (100, 100) prints; empty: no tap
};

// The page's files: its own, the engine's build as engine.js and the
// sample game's hero picture.
std::map<std::string, std::string> pageFiles(const EnginePage& page, const std::string& engine) {
  const std::string fixtures = test::sourceDir() + "/tests/fixtures/engines/" + page.folder;
  std::map<std::string, std::string> files;
  files["index.html"] = test::readFile(fixtures + "/index.html");
  files["game.js"] = test::readFile(fixtures + "/game.js");
  files["engine.js"] = test::readFile(engine);
  files["hero.png"] = test::readFile(test::sourceDir() + "/samples/game/img/hero.png");
  if (*page.mode) files["mode.js"] = page.mode;
  return files;
}

// `extra`: more player flags, such as --gl-batch for the other road.
void runEnginePage(const EnginePage& page, const std::vector<std::string>& extra = {}) {
#ifndef VOREL_WEB_ENGINES_DIR
  GTEST_SKIP() << "built without the web engines";
#else
  const std::string engine = std::string(VOREL_WEB_ENGINES_DIR) + "/" + page.build;
  if (!std::filesystem::is_regular_file(engine)) {
    GTEST_SKIP() << engine << " is not installed (tests/engines/install.sh could not reach npm)";
  }
  test::TempDir dir;
  const std::map<std::string, std::string> files = pageFiles(page, engine);
  std::unique_ptr<test::HttpTestServer> server;
  std::string entry;
  switch (page.road) {
    case Road::Http:
      server = std::make_unique<test::HttpTestServer>([&files](const test::HttpTestRequest& request) {
        test::HttpTestReply reply;
        std::string path = request.target.substr(0, request.target.find('?'));
        auto it = path.rfind("/game/", 0) == 0 ? files.find(path.substr(6)) : files.end();
        if (it == files.end()) {
          reply.status = 404;
          return reply;
        }
        reply.body = it->second;
        return reply;
      });
      entry = server->url("/game/index.html");
      break;
    case Road::Folder:
      for (const auto& [name, content] : files) test::writeFile(dir.file("game/" + name), content);
      entry = dir.file("game");
      break;
    case Road::Package:
      ASSERT_TRUE(test::writeZip(dir.file("game.zip"), files));
      entry = dir.file("game.zip");
      break;
  }
  const std::string shot = dir.file("shot.png");
  std::vector<std::string> args = {"--headless", "--size", "320x240", "--frames", "130",
                                   "--console", "--screenshot", shot};
  if (*page.tapLine) {
    // Late enough for the page to have started, early enough to be drawn.
    test::writeFile(dir.file("touches.txt"), "f100 down 0 100 100\nf102 up 0 100 100\n");
    args.push_back("--touches");
    args.push_back(dir.file("touches.txt"));
  }
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(entry);
  test::PlayerRun run = test::runPlayer(args, dir.file("home"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("still"), std::string::npos)
      << page.name << " did not reach its last frame; standard output:\n" << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  // Pages that read gl.getError() print what they found.
  EXPECT_EQ(run.out.find("GL error"), std::string::npos) << run.out;
  if (*page.tapLine) {
    EXPECT_NE(run.out.find(page.tapLine), std::string::npos) << run.out;
  }
  test::expectMatchesReference(shot, page.name);
#endif
}

const EnginePage kPixi = {"pixi", "pixi", "pixi.js/dist/pixi.min.js", "", Road::Http,
                          "pixi tap at 100,100"};
const EnginePage kThree = {"three", "three", "three/build/three.min.js", "", Road::Folder, ""};
const EnginePage kPhaserCanvas = {"phaser_canvas", "phaser", "phaser/dist/phaser.min.js",
                                  "window.phaserMode = 'canvas';", Road::Folder,
                                  "phaser tap at 100,100"};
const EnginePage kPhaserWebGL = {"phaser_webgl", "phaser", "phaser/dist/phaser.min.js",
                                 "window.phaserMode = 'webgl';", Road::Package,
                                 "phaser tap at 100,100"};
// babylon.js (its lit, textured scene and a score on a dynamic texture)
// and phaser-ce, on both of its renderers.
const EnginePage kBabylon = {"babylon", "babylon", "babylonjs/babylon.js", "", Road::Http, ""};
const EnginePage kPhaserCeCanvas = {"phaser_ce_canvas", "phaser_ce", "phaser-ce/build/phaser.min.js",
                                    "window.phaserMode = 'canvas';", Road::Folder,
                                    "phaser-ce tap at 100,100"};
const EnginePage kPhaserCeWebGL = {"phaser_ce_webgl", "phaser_ce", "phaser-ce/build/phaser.min.js",
                                   "window.phaserMode = 'webgl';", Road::Package,
                                   "phaser-ce tap at 100,100"};

// One suite per page: each is its own CTest test.
TEST(EnginePixi, WebGLPageFromALocalServer) { runEnginePage(kPixi); }
TEST(EngineThree, WebGLPageFromAFolder) { runEnginePage(kThree); }
TEST(EnginePhaserCanvas, CanvasPageFromAFolder) { runEnginePage(kPhaserCanvas); }
TEST(EnginePhaserWebGL, WebGLPageFromAGamePackage) { runEnginePage(kPhaserWebGL); }
TEST(EngineBabylon, WebGLSceneFromALocalServer) { runEnginePage(kBabylon); }
TEST(EngineBabylonBatch, WebGLSceneThroughTheGLBatch) { runEnginePage(kBabylon, {"--gl-batch"}); }
TEST(EnginePhaserCeCanvas, CanvasPageFromAFolder) { runEnginePage(kPhaserCeCanvas); }
TEST(EnginePhaserCeWebGL, WebGLPageFromAGamePackage) { runEnginePage(kPhaserCeWebGL); }
TEST(EnginePhaserCeWebGLBatch, WebGLPageThroughTheGLBatch) {
  runEnginePage(kPhaserCeWebGL, {"--gl-batch"});
}

// melonJS on its WebGL renderer, kaplay (WebGL) and p5.js on its 2D renderer.
const EnginePage kMelonJS = {"melonjs", "melonjs", "melonjs/dist/melonjs.js", "", Road::Http,
                             "melonjs tap at 100,100"};
const EnginePage kKaplay = {"kaplay", "kaplay", "kaplay/dist/kaplay.js", "", Road::Package,
                            "kaplay tap at 100,100"};
const EnginePage kP5 = {"p5", "p5", "p5/lib/p5.min.js", "", Road::Folder, "p5 tap at 100,100"};
TEST(EngineMelonJS, WebGLPageFromALocalServer) { runEnginePage(kMelonJS); }
TEST(EngineKaplay, WebGLPageFromAGamePackage) { runEnginePage(kKaplay); }
TEST(EngineP5, CanvasPageFromAFolder) { runEnginePage(kP5); }

}  // namespace
}  // namespace vorel
