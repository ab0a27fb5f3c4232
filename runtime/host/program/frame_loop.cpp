/*
 * Turns the main run loop in short passes and, after each one, writes out what it produced: a PNG
 * when the view's present count moved, the tick count when the ticker's did. Both are compared
 * with the value last saved, so a pass that changed neither writes nothing. keepFramesFor tells
 * the view to keep its frames for reading back, and writeScreenshot reads the last one through the
 * same helper as the loop.
 */
#include "runtime/host/program/frame_loop.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/termination_signals.h"
#include "platform/ui/gl_view.h"
#include "runtime/host/frame_files.h"
#include "runtime/host/game_player.h"
#include "runtime/host/render_ticker.h"

namespace vorel {

namespace {

bool writeFrame(const char* program, GLView* view, const std::string& path) {
  std::string error;
  if (!writePresentedFrame(view, path, &error)) {
    fprintf(stderr, "%s: could not write %s: %s\n", program, path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// Written beside and renamed over, so a reader never sees half a number.
bool writeTicks(const char* program, const std::string& path, uint64_t ticks) {
  const std::string written = path + ".new";
  FILE* file = fopen(written.c_str(), "w");
  bool ok = file && fprintf(file, "%llu\n", static_cast<unsigned long long>(ticks)) > 0;
  // Buffered text may reach the file only at fclose, so a failed close counts as a failed write:
  // the rename is skipped and the previous file stays in place.
  if (file && fclose(file) != 0) ok = false;
  if (ok && rename(written.c_str(), path.c_str()) == 0) return true;
  fprintf(stderr, "%s: could not write %s: %s\n", program, path.c_str(), strerror(errno));
  return false;
}

}  // namespace

void keepFramesFor(GLView* view, const FrameLoopOptions& options) {
  if (view) view->setKeepPresentedFrames(options.writesFrames());
}

FrameLoopEnd runFrameLoop(const char* program, GamePlayer* player, const FrameLoopOptions& options,
                          const FrameLoopHooks& hooks) {
  RunLoop& loop = RunLoop::main();
  RenderTicker* ticker = player->getDirectorCaller();
  GLView* view = player->view();
  // Starting from the current count leaves out frames presented before the loop.
  uint64_t savedPresents = view ? view->presentCount() : 0;
  long written = 0;
  // The largest uint64_t stands for "nothing saved yet", so even a count of 0 is written after the
  // first pass.
  uint64_t savedTicks = ~uint64_t{0};
  for (;;) {
    if (hooks.ended && hooks.ended()) return FrameLoopEnd::Program;
    if (terminationRequested()) {
      closingDown();
      return FrameLoopEnd::Signal;
    }
    // The sign is tested before the cast, which would turn -1 into a huge count. With frames at 3,
    // the loop ends here at the top of the pass after the third game tick, when that tick's output
    // is already written; with 0 it ends before any pass.
    if (options.frames >= 0 && ticker && ticker->gameTickCount() >= static_cast<uint64_t>(options.frames)) {
      return FrameLoopEnd::Frames;
    }
    loop.runOnce(std::chrono::milliseconds(4));
    if (hooks.ended && hooks.ended()) return FrameLoopEnd::Program;
    if (hooks.afterPass && !hooks.afterPass()) return FrameLoopEnd::Program;
    if (!player->processViewEvents()) return FrameLoopEnd::ViewClosed;
    view = player->view();
    if (view && !options.framesDir.empty() && view->presentCount() != savedPresents) {
      savedPresents = view->presentCount();
      char name[32];
      // Numbered by files written, not by presents: two presents within one pass give one file,
      // and the names still run on without a gap from frame_00000.png.
      snprintf(name, sizeof name, "/frame_%05ld.png", written++);
      if (!writeFrame(program, view, options.framesDir + name)) return FrameLoopEnd::WriteFailed;
    }
    if (ticker && !options.ticksFile.empty() && ticker->tickCount() != savedTicks) {
      savedTicks = ticker->tickCount();
      if (!writeTicks(program, options.ticksFile, savedTicks)) return FrameLoopEnd::WriteFailed;
    }
  }
}

bool writeScreenshot(const char* program, GamePlayer* player, const FrameLoopOptions& options) {
  if (options.screenshot.empty()) return true;
  GLView* view = player->view();
  return view && writeFrame(program, view, options.screenshot);
}

}  // namespace vorel
