// Drawing pages of the side-by-side corpus (tests/compat/pages) served over
// HTTP and run in vorel-player at the corpus's 480x320, direct and with
// --gl-batch. Each page logs what it read back; the checks are the
// browser's answers for the same page (its picture and console lines).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/player/page_server.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

struct CorpusRun {
  test::PlayerRun run;
  test::Picture picture;
};

// Serves the page's folder of the corpus and runs `<name>.html` until it
// logs DONE and two frame ticks went by after it (the pages load pictures,
// which on a busy machine takes any number of frames).
CorpusRun runCorpusPage(const std::string& topic, const std::string& name, bool batched) {
  test::PageServer::Files files;
  const std::filesystem::path folder = test::sourceDir() + "/tests/compat/pages/" + topic;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = test::readFile(entry.path().string());
  }
  test::PageServer server(files);
  test::TempDir dir;
  const std::string shot = dir.file("shot.png");
  const std::string ticks = dir.file("ticks");
  std::vector<std::string> args = {"--headless", "--size", "480x320",  "--console",
                                   "--screenshot", shot,   "--ticks-file", ticks};
  if (batched) args.push_back("--gl-batch");
  args.push_back(server.server().url("/game/" + name + ".html"));
  CorpusRun result;
  result.run = test::runPlayerUntilLine(args, dir.file("home"), "DONE", ticks).run;
  result.picture = test::readPicture(shot);
  return result;
}

bool says(const CorpusRun& page, const std::string& line) {
  return page.run.out.find(line + "\n") != std::string::npos;
}

// The colour a line "<name> <x>,<y> <r>,<g>,<b>,<a>" gives; false when the
// page wrote no such line.
bool probeOf(const CorpusRun& page, const std::string& name, int rgba[4]) {
  for (const std::string& line : test::linesStartingWith(page.run.out, name + " ")) {
    const size_t last = line.rfind(' ');
    if (last == std::string::npos || last <= name.size()) continue;
    if (line.substr(0, line.rfind(' ', last - 1)) != name) continue;
    return std::sscanf(line.c_str() + last + 1, "%d,%d,%d,%d", &rgba[0], &rgba[1], &rgba[2], &rgba[3]) == 4;
  }
  return false;
}

struct Probe {
  const char* name;
  uint32_t rgba;  // 0xRRGGBBAA
};

void expectProbes(const CorpusRun& page, const std::vector<Probe>& probes, int tolerance) {
  for (const Probe& probe : probes) {
    SCOPED_TRACE(probe.name);
    int got[4];
    ASSERT_TRUE(probeOf(page, probe.name, got)) << page.run.out;
    for (int i = 0; i < 4; ++i) {
      const int want = int((probe.rgba >> (24 - 8 * i)) & 255);
      EXPECT_NEAR(got[i], want, tolerance) << "channel " << i;
    }
  }
}

void expectPixels(const CorpusRun& page, const std::vector<std::pair<std::pair<int, int>, uint32_t>>& pixels) {
  ASSERT_EQ(page.picture.width, 480);
  for (const auto& [at, rgba] : pixels) {
    EXPECT_TRUE(test::colorNear(page.picture.at(at.first, at.second), rgba, 4))
        << "at " << at.first << "," << at.second << ": " << std::hex << page.picture.at(at.first, at.second)
        << " for " << rgba;
  }
}

template <typename Check>
void onBothRoads(const std::string& topic, const std::string& name, Check check) {
  for (bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "with --gl-batch" : "direct");
    CorpusRun page = runCorpusPage(topic, name, batched);
    ASSERT_EQ(page.run.exitCode, 0) << page.run.err;
    ASSERT_TRUE(says(page, "DONE")) << page.run.out << page.run.err;
    check(page);
  }
}

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0x00FF00FFu;
constexpr uint32_t kYellow = 0xFFFF00FFu;

// WebGL canvases that never join the document, made and drawn while the
// page loads (before its 2D screen canvas is first shown), draw into their
// own surfaces: the screen shows the 2D picture with them where the page
// draws them, a canvas cleared only at load keeps its colour, and the depth
// test keeps the near square in front.
TEST(CorpusDrawing, WebGLCanvasesOffTheScreenMadeDuringLoadDrawIntoTheirOwnSurfaces) {
  onBothRoads("webgl", "offscreen_canvas_at_load", [](const CorpusRun& page) {
    const uint32_t background = 0x333344FFu;
    expectPixels(page, {{{5, 5}, background},
                        {{50, 50}, kYellow},
                        {{125, 25}, 0x000000FFu},
                        {{170, 70}, kRed},
                        {{200, 70}, kGreen},
                        {{310, 70}, 0x4080FFFFu},
                        {{400, 200}, background},
                        {{240, 300}, background}});
  });
}

// The same canvas made and cleared before the script first asks the
// markup's canvas for its 2D context: the markup's canvas is the screen's.
TEST(CorpusDrawing, AWebGLCanvasDrawnBeforeTheScreenCanvasIsTouchedKeepsItsOwnSurface) {
  onBothRoads("webgl", "offscreen_canvas_before_screen", [](const CorpusRun& page) {
    const uint32_t background = 0x333344FFu;
    expectPixels(page, {{{5, 5}, background}, {{50, 50}, kYellow}, {{115, 35}, kYellow}, {{300, 100}, background}});
  });
}

// An engine's canvas made by script draws before it joins a page without
// a canvas of its own: it is the screen's.
TEST(CorpusDrawing, AnEnginesCanvasDrawnBeforeItJoinsThePageIsTheScreens) {
  onBothRoads("webgl", "engine_canvas_added_after_drawing", [](const CorpusRun& page) {
    const uint32_t background = 0x1A334DFFu;
    expectPixels(page, {{{5, 5}, background}, {{100, 250}, 0xFF8000FFu}, {{300, 100}, background}});
  });
}

// Made without depth and stencil, as 2D engines ask: no bits of either,
// and the tests they leave enabled pass (a framebuffer of the page's own
// with a depth buffer still tests depth).
TEST(CorpusDrawing, AContextWithoutDepthAndStencilDrawsWithTheirTestsLeftOn) {
  onBothRoads("webgl", "no_depth_no_stencil", [](const CorpusRun& page) {
    for (const char* line : {"depth false stencil false", "DEPTH_BITS 0 STENCIL_BITS 0",
                             "isEnabled depth true stencil true", "getParameter depth true stencil true",
                             "framebuffer DEPTH_BITS true", "framebuffer depth NEVER keeps 0,0,255,255"}) {
      EXPECT_TRUE(says(page, line)) << line << "\n" << page.run.out;
    }
    expectPixels(page, {{{5, 5}, 0x333340FFu}, {{100, 160}, kGreen}, {{400, 160}, kYellow}, {{250, 160}, 0x333340FFu}});
  });
}

// closePath() or rect() and then lineTo(): the closing edge stays and the
// next segment starts a new subpath at the closed one's first point.
TEST(CorpusDrawing, ASegmentAfterClosePathOrRectStartsAtTheSubpathsFirstPoint) {
  onBothRoads("draw2d", "close_path_then_line", [](const CorpusRun& page) {
    const uint32_t background = 0x222233FFu;
    expectProbes(page,
                 {{"closing edge", kWhite},
                  {"new subpath", kWhite},
                  {"no line from the last point", background},
                  {"rect line", kWhite},
                  {"no rect line from its last point", background},
                  {"second triangle", 0xFF8800FFu},
                  {"curve start", kGreen}},
                 8);
  });
}

// A source rectangle past the source's edges draws only the part that
// exists, into the matching part of the destination, from a canvas and
// from an image alike.
TEST(CorpusDrawing, ASourceRectanglePastTheEdgeDrawsOnlyThePartThatExists) {
  onBothRoads("draw2d", "source_rect_past_edge", [](const CorpusRun& page) {
    const uint32_t background = 0x222233FFu;
    for (const std::string source : {"canvas", "image"}) {
      SCOPED_TRACE(source);
      const auto named = [&](const char* what) { return source + " " + what; };
      const std::vector<std::pair<std::string, uint32_t>> wanted = {
          {named("right part drawn"), kWhite},        {named("rest untouched"), background},
          {named("left part missing"), background},   {named("left part drawn"), kRed},
          {named("outside the middle"), background},  {named("middle top left"), kRed},
          {named("middle bottom right"), kWhite},     {named("outside"), background},
          {named("flipped size drawn"), kWhite},      {named("flipped size missing"), background}};
      std::vector<Probe> probes;
      for (const auto& [name, rgba] : wanted) probes.push_back({name.c_str(), rgba});
      expectProbes(page, probes, 4);
    }
  });
}

// A soft glow stored as 8-bit grey+alpha draws as the same glow stored as
// RGBA: premultiplied, fading into the background.
TEST(CorpusDrawing, AGreyAlphaPictureDrawsPremultipliedAsItsRgbaTwin) {
  onBothRoads("draw2d", "grey_alpha_png", [](const CorpusRun& page) {
    for (const char* kind : {"grey+alpha", "rgba"}) {
      SCOPED_TRACE(kind);
      const std::string k = kind;
      const std::string names[] = {k + " corner", k + " half way", k + " centre", k + " scaled corner",
                                   k + " scaled half way"};
      expectProbes(page,
                   {{names[0].c_str(), 0x222266FFu},
                    {names[1].c_str(), 0xC4C4D6FFu},
                    {names[2].c_str(), 0xF9F9FBFFu},
                    {names[3].c_str(), 0x222266FFu},
                    {names[4].c_str(), 0xC5C5D7FFu}},
                   6);
    }
  });
}

// An Image given a new src draws the new picture once it has loaded.
TEST(CorpusDrawing, AnImageGivenANewSrcDrawsTheNewPicture) {
  onBothRoads("draw2d", "image_src_changed", [](const CorpusRun& page) {
    for (const char* line : {"loaded 1 size 32x32", "loaded 2 size 48x24", "loaded 3 size 8x8",
                             "loaded 4 size 32x32"}) {
      EXPECT_TRUE(says(page, line)) << line << "\n" << page.run.out;
    }
    expectProbes(page,
                 {{"first", 0xDC1E1EFFu},
                  {"second", 0x1E3CDCFFu},
                  {"second right part", 0x1E3CDCFFu},
                  {"second scaled", 0x1E3CDCFFu},
                  {"third", 0x00CC00FFu},
                  {"fourth", 0xDC1E1EFFu}},
                 2);
  });
}

// A shim's own `canvas` on the context, whose size reads the drawing
// buffer's, does not send drawingBufferWidth round in circles.
TEST(CorpusDrawing, DrawingBufferSizeIsTheBuffersOwnWhateverTheContextsCanvasSays) {
  onBothRoads("webgl", "drawing_buffer_size_wrapped", [](const CorpusRun& page) {
    EXPECT_EQ(test::linesStartingWith(page.run.out, "drawing buffer "),
              (std::vector<std::string>{"drawing buffer 480x320", "drawing buffer 480x320"}))
        << page.run.out;
    EXPECT_TRUE(says(page, "wrapped canvas 480x320")) << page.run.out;
    EXPECT_TRUE(says(page, "resized 40x30")) << page.run.out;
    expectPixels(page, {{{5, 5}, 0x008000FFu}, {{470, 310}, 0x008000FFu}});
  });
}

// "top", "hanging" and "middle" stand where the browser puts them, from
// the font's own metrics: the last ink row of an "H" (the row above its
// baseline) matches the browser's.
TEST(CorpusDrawing, TextBaselinesStandWhereTheFontsMetricsPutThem) {
  onBothRoads("text", "text_baseline", [](const CorpusRun& page) {
    const std::vector<std::pair<std::string, int>> wanted = {
        {"22px top", 76},        {"22px hanging", 75},     {"22px middle", 65},
        {"22px alphabetic", 59}, {"22px ideographic", 54}, {"22px bottom", 54},
        {"bold 72px top", 254},  {"bold 72px middle", 218}, {"bold 72px hanging", 253}};
    for (const auto& [name, row] : wanted) {
      SCOPED_TRACE(name);
      const std::string prefix = name + " last ink row ";
      const std::vector<std::string> lines = test::linesStartingWith(page.run.out, prefix);
      ASSERT_EQ(lines.size(), 1u) << page.run.out;
      EXPECT_NEAR(std::atoi(lines[0].c_str() + prefix.size()), row, 1) << lines[0];
    }
  });
}

}  // namespace
}  // namespace vorel
