/*
 * Creates the audio engine on first demand and passes frame time, pause and resume on to it. Until
 * init() succeeds, engine() returns null.
 */
#include "runtime/media/media_system.h"

#include <utility>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/media/audio/openal_audio_engine.h"

namespace vorel {

MediaSystem::MediaSystem(NativeContext* context, AudioDeviceFactory deviceFactory)
    : context_(context), deviceFactory_(std::move(deviceFactory)) {}

// Defined here because unique_ptr needs the complete AudioEngine type to delete it.
MediaSystem::~MediaSystem() = default;

bool MediaSystem::init() {
  if (!context_) {
    logMessage(LOG_WARNING, "media: no runtime context; sound is off");
    return false;
  }
  ready_ = true;
  return true;
}

AudioEngine* MediaSystem::engine() {
  if (engine_ || !ready_) return engine_.get();
  std::unique_ptr<AudioDevice> device = deviceFactory_ ? deviceFactory_() : AudioDevice::openDefault();
  engine_ = std::make_unique<OpenALAudioEngine>(context_, std::move(device), *context_->bus,
                                                device::sharedAudioSession(context_->device));
  // Applies a pause that came before the engine existed.
  if (paused_) engine_->suspend();
  return engine_.get();
}

void MediaSystem::update(float dt) {
  if (engine_) {
    engine_->update(dt);
  } else if (ready_ && ++framesWithoutEngine_ == kFramesBeforeClosingUnusedDevice) {
    // The equality holds on one frame only, the 120th update without an engine, so the close is
    // requested once.
    AudioDevice::closeUnusedDeviceOpenedAhead();
  }
  // Video players follow the same frame clock.
  videos_->advanceAll(dt);
}

void MediaSystem::pause() {
  paused_ = true;
  if (engine_) engine_->suspend();
}

void MediaSystem::resume() {
  paused_ = false;
  if (engine_) engine_->resume();
}

}  // namespace vorel
