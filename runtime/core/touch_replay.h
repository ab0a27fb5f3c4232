#pragma once
// Timed touch events from a text file, handed on as if the GL view had
// sent them: `vorel-player --headless --touches FILE` replays a session
// without a person at the screen. The players hand them to the view's own
// road (the overlays over the game first, then edit boxes, then the game),
// so a replayed touch meets what a real one meets.
//
// One event per line: TIME TYPE ID X Y
//   TIME  "f<N>" (frame N, counted from 0) or "<N>ms" (milliseconds since
//         the replay started; fractions allowed); the players start the
//         replay in the first frame after the game's page has loaded
//   TYPE  down | move | up | cancel
//   ID    the finger, a whole number 0 or more
//   X, Y  position in points from the view's top-left corner
// Blank lines and lines starting with '#' are skipped. Events fire in file
// order, each once its time has come; an event waits for the ones above
// it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorel {

class TouchSystem;
class ViewMetrics;

struct TouchReplayEvent {
  bool byFrame = false;
  double at = 0;  // frame number or milliseconds
  int32_t type = 0;  // 0 down, 1 move, 2 up, 3 cancel
  int64_t finger = 0;
  float x = 0;
  float y = 0;
  int32_t line = 0;
};

class TouchReplay {
 public:
  // False, with "<file>:<line>: <reason>" in *error, for an unreadable file
  // or any bad line; nothing is kept then.
  bool loadFile(const std::string& path, std::string* error);
  bool parse(const std::string& text, std::string* error, const std::string& name = "touches");

  // One due event: its type (0 down, 1 move, 2 up, 3 cancel), finger,
  // position in view pixels and time in seconds since the replay started.
  using Sink = std::function<void(int32_t type, uint64_t finger, float x, float y, double seconds)>;
  // Hands every event due at `frame` / `elapsedMs` to the sink; returns how
  // many were handed. Positions are scaled by the view's device scale, as
  // the GL view delivers them.
  size_t feed(const ViewMetrics& view, const Sink& sink, uint64_t frame, double elapsedMs);
  // The same, straight into a touch system (no view in between; scaled
  // by the touch system's view).
  size_t feed(TouchSystem& touch, uint64_t frame, double elapsedMs);
  bool finished() const { return next_ >= events_.size(); }
  const std::vector<TouchReplayEvent>& events() const { return events_; }

 private:
  std::vector<TouchReplayEvent> events_;
  size_t next_ = 0;
};

}  // namespace vorel
