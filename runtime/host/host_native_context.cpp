/*
 * Extends the base context with the parts the host supplies. The constructor makes the GL context;
 * start makes the script engine, queue and text input before the base start, since that start may
 * rely on them, and the sensors after it. Sensor events leave through sendGlobalEvent, and the
 * splash, board and view calls are passed on to the objects that do the work. The destructor takes
 * the splash down first, then the sensors and the queue.
 */
#include "runtime/host/host_native_context.h"

#include <sys/stat.h>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "runtime/core/context_systems.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/sensor_control.h"
#include "runtime/core/util/file_util.h"
#include "runtime/host/fps_board.h"
#include "runtime/host/input_box_imp.h"
#include "runtime/host/player_gl_context.h"
#include "runtime/host/game_player.h"
#include "runtime/host/sensors.h"
#include "runtime/host/splash.h"
#include "runtime/files/game_files.h"
#include "runtime/render/gl/gl_context.h"

namespace vorel {

HostNativeContext::HostNativeContext(const RuntimeParts& parts, GameOverlays& overlays, FontStore& viewFonts,
                                     device::MotionHub& motion, FpsBoardHolder& boards)
    : NativeContext(parts),
      boards_(boards),
      boardViews_(std::make_unique<FpsBoardViews>(boards)),
      motion_(motion),
      viewFonts_(viewFonts) {
  // A borrowed pointer; boardViews_ keeps the ownership.
  hostViews = boardViews_.get();
  glContext = ownLayer<GLContext>(new PlayerGLContext(*this, overlays, viewFonts, boards));
}

HostNativeContext::~HostNativeContext() {
  // Without a stop the splash is still here; its GL objects go while the
  // main GL context (deleted by the base) still exists.
  deleteSplash();
  splash = nullptr;
  // Unregisters the sensors before they are freed, so the sensor control is not left with a
  // pointer to a deleted object.
  setSensorControl(this, nullptr);
  delete sensors;
  sensors = nullptr;
  jsQueue.reset();
  player = nullptr;
}

bool HostNativeContext::enableDebugModeIfPresent() {
  std::string folder = folders->documents() + "/vorel_internal";
  struct stat st{};
  // A plain file of that name does not count; it must be a directory.
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  debugMode = true;
  setLogLevel(LOG_DEBUG);
  std::string work = folders->documents() + "/games";
  makeDirectories(work);
  if (files) files->setWorkDirectory(work);
  logMessage(LOG_WARNING, "debug mode : true");
  return true;
}

void HostNativeContext::start() {
  trace("debug switch");
  enableDebugModeIfPresent();
  trace("create script engine");
  scriptEngine = std::make_unique<ScriptEngine>(this);
  trace("create js queue");
  jsQueue = std::make_unique<DispatchQueue>("com.vorel.jsthread", DispatchQueue::Kind::Serial);
  trace("create text input");
  // The keyboard is taken from the player here, so player must be set before start; otherwise the
  // text input gets a null keyboard.
  textInput = ObjectRef<CoreObject>::adopt(new InputBoxImp(this, viewMetrics, player ? &player->keyboard() : nullptr, viewFonts_));
  NativeContext::start();
  trace("create sensors");
  // A second start keeps the existing sensors. Their callback captures this, so they must not
  // outlive the context; the destructor deletes them.
  if (!sensors) {
    sensors = new Sensors(motion_, [this](const std::string& cmd, const std::string& data) {
      sendGlobalEvent(cmd, data);
    });
    setSensorControl(this, sensors);
  }
}

Splash* HostNativeContext::createSplash() { return new Splash(viewMetrics, *options); }

void HostNativeContext::deleteSplash() {
  if (!splash) return;
  // The splash's GL objects can be freed only with their context current.
  if (glContext) glContext->makeCurrent();
  delete splash;
  splash = nullptr;
}

void HostNativeContext::drawSplash(float dt) {
  if (splash) splash->draw(glContext.get(), dt);
}

void HostNativeContext::splashGameRunning() {
  if (splash) splash->onRunning();
}

// The runtime's outermost pause and resume reach the platform's parts
// here: the splash, and the sensors, which stop with the runtime and
// restart the ones the script still wants.
void HostNativeContext::pauseSplash() {
  if (splash) splash->pause();
  if (sensors) sensors->pause();
}

void HostNativeContext::resumeSplash() {
  if (splash) splash->resume();
  if (sensors) sensors->resume();
}

void HostNativeContext::fpsBoardStep() { boards_.update(this); }

void HostNativeContext::fitViewToScreen(int32_t, int32_t) {
  if (player) player->fitViewToScreen();
}

}  // namespace vorel
