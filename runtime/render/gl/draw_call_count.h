#pragma once
// The draw calls of one share tree of GL contexts (one player's screen and
// its canvases): counted as GLCalls issue them, latched once a frame for the
// FPS board. The root context makes it; its children and their shadows
// hold it. Main thread only.

#include <cstdint>

namespace vorel {

struct DrawCallCount {
  // Draw calls issued since the last latch.
  uint32_t sinceLatch = 0;
  // The count latched for the last presented frame.
  uint32_t lastFrame = 0;

  void add(uint32_t count = 1) { sinceLatch += count; }
  // lastFrame takes the counter, the counter restarts at 0.
  void latch() {
    lastFrame = sinceLatch;
    sinceLatch = 0;
  }
  void reset() { sinceLatch = lastFrame = 0; }
};

}  // namespace vorel
