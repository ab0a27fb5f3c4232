#pragma once
// The platform's native context: the base context plus the player that
// owns it, the serial queue that the socket client delivers on, and the
// device sensors. Its start adds the debug switch, the script engine, the
// text input and the sensors around the base start.

#include <memory>

#include "runtime/core/native_context.h"

namespace vorel {

class DispatchQueue;
class FpsBoardHolder;
struct FontStore;
class Sensors;
class GamePlayer;
class GameOverlays;
class HostViewSinks;
namespace device {
class MotionHub;
}

class HostNativeContext : public NativeContext {
 public:
  // The base context of the parts given, then the main GL context, which
  // draws the overlays and the player's FPS board given over each frame;
  // the overlays, the edit boxes and the keyboard bar draw their text in
  // the view fonts given; the sensors read the motion hub (overlays, fonts,
  // board and hub outlive the context).
  HostNativeContext(const RuntimeParts& parts, GameOverlays& overlays, FontStore& viewFonts,
                    device::MotionHub& motion, FpsBoardHolder& boards);
  // Sensors, queue and player go first, then the base.
  ~HostNativeContext() override;

  // 1. Debug switch: a folder "vorel_internal" in Documents turns on debug
  //    mode (log level DEBUG, work folder Documents/games).
  // 2. The script engine (not yet initialised). 3. The "com.vorel.jsthread"
  //    queue. 4. The text input. 5. The base start. 6. The sensors.
  void start() override;
  // Lays the host's view out as the largest rectangle of the other
  // orientation's aspect, centred (a rotated canvas style).
  void fitViewToScreen(int32_t windowWidth, int32_t windowHeight) override;

  // Debug mode when Documents/vorel_internal exists; true when it did.
  bool enableDebugModeIfPresent();

 protected:
  Splash* createSplash() override;
  void deleteSplash() override;
  void drawSplash(float dt) override;
  void splashGameRunning() override;
  void pauseSplash() override;
  void resumeSplash() override;
  void fpsBoardStep() override;

 public:

  GamePlayer* player = nullptr;
  std::unique_ptr<DispatchQueue> jsQueue;
  // Device sensors, made at the end of start (owned); they pause and
  // resume with the runtime's outermost pause and resume.
  Sensors* sensors = nullptr;

 private:
  FpsBoardHolder& boards_;
  std::unique_ptr<HostViewSinks> boardViews_;  // the FPS board, as hostViews
  device::MotionHub& motion_;
  FontStore& viewFonts_;
};

}  // namespace vorel
