#pragma once
// The start-up logo drawn over the game while it starts and, optionally,
// for a moment after each resume. The option "vorel.logo" (a bit set,
// default 0) decides: bit 0 shows the logo at start, bit 1 again after each
// resume. Created at every context start, it draws once per frame after
// the main canvas was presented, leaves the GL state as it found it (read
// from the state shadow), and frees its GL objects when it is done.
//
// Start-up timeline: the logo fades in over the first second, stays full
// until 2 s, then follows `alpha`, which is 0 until the game runs, then 1
// and falling by the frame time: the logo fades out over one second from
// 2 s or from the moment the game runs, whichever is later. Until then the
// screen is cleared under it. After a resume (bit 1) the logo shows in the
// bottom-left corner over the game, fading from full to nothing in a
// second. Main thread only.

#include <GLES2/gl2.h>

#include <cstdint>

#include "runtime/render/gl/gl_calls.h"

namespace vorel {

class GLContext;
class RuntimeOptions;
class ViewMetrics;

class Splash {
 public:
  static constexpr int32_t kShowAtStart = 1;
  static constexpr int32_t kShowAfterResume = 2;

  // The flags are the options' kLogoOption (0 when absent); the logo is
  // laid out on `view`.
  Splash(const ViewMetrics& view, const RuntimeOptions& options);
  // Frees the GL objects (on the current GL context).
  ~Splash();
  Splash(const Splash&) = delete;
  Splash& operator=(const Splash&) = delete;

  void draw(GLContext* context, float dt);
  // The game runs: the fade-out may begin.
  void onRunning();
  void pause();
  // With bit 1, after a pause: the corner logo, fading at once.
  void resume();
  void freeResources();

  // The state, for the frame loop and tests.
  const ViewMetrics& view;
  int32_t flags = 0;
  bool runningReported = false;
  bool clearScreen = true;
  bool paused = false;
  float alpha = 0;
  float time = -1;
  GLuint texture = 0;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  GLuint program = 0;
  GLuint vertexBuffer = 0;
  GLint positionLocation = 0;
  GLint coordLocation = 0;
  GLint alphaLocation = -1;
  // The logo's rectangle in normalised device coordinates.
  float logoWidth = 0;
  float logoHeight = 0;
  float logoX = 0;
  float logoY = 0;

 private:
  void createObjects(GLCalls gl);
};

}  // namespace vorel
