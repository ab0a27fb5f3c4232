#pragma once
// The frame loop of vorel-player and vorel-app: passes of the main run
// loop and of the game view's events until the asked number of frames was
// drawn, the window closed, SIGINT/SIGTERM came or the program ends itself,
// writing each presented frame as a PNG file when asked; then the last
// frame as the screenshot. Main thread only.

#include <functional>
#include <string>

namespace vorel {

class GLView;
class GamePlayer;

struct FrameLoopOptions {
  // Stop after this many ticks of the running game (-1: no limit); ticks
  // while the page and its scripts still load do not count.
  long frames = -1;
  std::string framesDir;   // every presented frame as frame_NNNNN.png ("" none)
  std::string screenshot;  // the last frame as a PNG file ("" none)
  // Holds the count of frame ticks, rewritten whole after each ("" none):
  // a frame that changed nothing is not presented, so presented frames
  // alone cannot tell a waiting tool that the loop went on.
  std::string ticksFile;

  // Reading a frame back stalls until the GPU is done: only when one is
  // written out.
  bool writesFrames() const { return !framesDir.empty() || !screenshot.empty(); }
};

// What a program adds to each pass.
struct FrameLoopHooks {
  // True once the program ended itself: asked before each pass and right
  // after the run loop's pass.
  std::function<bool()> ended;
  // The program's own work after the run loop's pass, before the view's
  // events; false ends the loop.
  std::function<bool()> afterPass;
};

enum class FrameLoopEnd {
  Frames,       // the asked frames were drawn
  Signal,       // SIGINT or SIGTERM
  ViewClosed,   // the window was closed
  Program,      // a hook ended it
  WriteFailed,  // a frame could not be written (said on stderr)
};

// Keeps the view's presented frames when the options write any (a null
// view is left alone).
void keepFramesFor(GLView* view, const FrameLoopOptions& options);

// Runs the loop over the player's view; `program` starts the error lines.
FrameLoopEnd runFrameLoop(const char* program, GamePlayer* player, const FrameLoopOptions& options,
                          const FrameLoopHooks& hooks = {});

// The view's last presented frame as the screenshot file (nothing to do
// when none was asked for); false when there is no view or it cannot be
// written (said on stderr).
bool writeScreenshot(const char* program, GamePlayer* player, const FrameLoopOptions& options);

}  // namespace vorel
