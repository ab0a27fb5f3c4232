// The page and the player runs of the canvas cases (see canvas_cases.h).

#include "tests/player/canvas_cases.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/player/player_process.h"
#include "tests/support/test_support.h"

namespace vorel::test {

namespace {

// Each case answers one line "case <name>: <answer>": its probes as
// "r,g,b,a" joined by spaces, its value, or "threw <error>".
std::string pageOf(const std::vector<CanvasCase>& cases) {
  // The name goes into a single-quoted script string, so it must not hold a single quote. The
  // script becomes a function body, which is why a case may use return, and the line break after
  // it keeps a trailing // comment from swallowing the closing brace.
  std::ostringstream page;
  page << "<html><body><script>\n"
          "function pixel(ctx, x, y) {\n"
          "  return Array.prototype.slice.call(ctx.getImageData(x, y, 1, 1).data).join(',');\n"
          "}\n"
          "var cases = [\n";
  for (const CanvasCase& c : cases) {
    page << "{name: '" << c.name << "', run: function (canvas, ctx) {\n" << c.script << "\n}, probes: [";
    // The comma after the last probe is harmless: a script array ignores one trailing comma, so
    // two probes still give a length of 2 and none gives 0.
    for (const CanvasProbe& p : c.probes) page << "[" << p.x << "," << p.y << "],";
    page << "]},\n";
  }
  // The try block is per case, so one that throws still answers and the later ones still run.
  page << "];\n"
          "cases.forEach(function (c) {\n"
          "  var canvas = document.createElement('canvas');\n"
          "  canvas.width = 100; canvas.height = 50;\n"
          "  var ctx = canvas.getContext('2d');\n"
          "  var answer;\n"
          "  try {\n"
          "    var value = c.run(canvas, ctx);\n"
          "    answer = c.probes.length ? c.probes.map(function (p) { return pixel(ctx, p[0], p[1]); }).join(' ')\n"
          "                             : String(value);\n"
          "  } catch (e) { answer = 'threw ' + e; }\n"
          "  console.log('case ' + c.name + ': ' + answer);\n"
          "});\n"
          "console.log('cases done');\n"
          "</script></body></html>\n";
  return page.str();
}

// Maps case name to answer and skips other console output. The cut is at the first ": ", so "case
// arc: 0,0,0,255 0,0,0,0" gives the key "arc"; a name must not contain ": " itself, and of two
// cases with the same name the later answer wins.
std::map<std::string, std::string> answersOf(const std::string& out) {
  std::map<std::string, std::string> answers;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("case ", 0) != 0) continue;
    size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    answers[line.substr(5, colon - 5)] = line.substr(colon + 2);
  }
  return answers;
}

std::string rgbaText(uint32_t rgba) {
  char text[32];
  std::snprintf(text, sizeof text, "%u,%u,%u,%u", rgba >> 24, (rgba >> 16) & 255, (rgba >> 8) & 255, rgba & 255);
  return text;
}

// "r,g,b,a" within the tolerance of the expected colour in every channel.
bool pixelNear(const std::string& got, uint32_t expected, int tolerance) {
  int channels[4];
  // An empty string or a "threw ..." answer yields fewer than four numbers and counts as a
  // mismatch.
  if (std::sscanf(got.c_str(), "%d,%d,%d,%d", &channels[0], &channels[1], &channels[2], &channels[3]) != 4) {
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    // Red is the top byte, so the shifts run 24, 16, 8, 0; for 0x00FF00FF and i = 1 this gives
    // 255.
    int want = static_cast<int>((expected >> (24 - 8 * i)) & 255);
    if (std::abs(channels[i] - want) > tolerance) return false;
  }
  return true;
}

void checkAnswer(const CanvasCase& c, const std::string& answer, int tolerance) {
  if (c.probes.empty()) {
    EXPECT_EQ(answer, c.value) << "case " << c.name;
    return;
  }
  std::istringstream words(answer);
  // The answer lists the pixels in probe order. If it has too few words, got stays empty and that
  // probe fails.
  for (const CanvasProbe& p : c.probes) {
    std::string got;
    words >> got;
    EXPECT_TRUE(pixelNear(got, p.rgba, tolerance))
        << "case " << c.name << " at (" << p.x << ", " << p.y << "): got " << got << ", expected "
        << rgbaText(p.rgba) << " (answer: " << answer << ")";
  }
}

}  // namespace

// The page is written once and run twice, each time with its own home directory. A failed ASSERT
// leaves the function, so trouble in the direct run means the batched one is not tried.
void expectCanvasCases(const std::vector<CanvasCase>& cases, int tolerance) {
  TempDir dir;
  writeFile(dir.file("page/index.html"), pageOf(cases));
  for (bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "through the GL batch" : "drawing directly");
    std::vector<std::string> args = {"--headless", "--size", "100x50", "--frames", "3", "--console"};
    if (batched) args.push_back("--gl-batch");
    args.push_back(dir.file("page"));
    PlayerRun run = runPlayer(args, dir.file(batched ? "home-batched" : "home"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A syntax error in one script keeps the whole script block from running, so this final line
    // is checked before single answers are.
    ASSERT_NE(run.out.find("cases done"), std::string::npos) << run.out << run.err;
    std::map<std::string, std::string> answers = answersOf(run.out);
    for (const CanvasCase& c : cases) {
      auto found = answers.find(c.name);
      if (found == answers.end()) {
        // Not fatal, so the remaining cases are still compared.
        ADD_FAILURE() << "case " << c.name << " gave no answer";
        continue;
      }
      checkAnswer(c, found->second, tolerance);
    }
  }
}

}  // namespace vorel::test
