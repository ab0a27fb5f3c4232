/*
 * Creates one audio engine for a runtime context and passes frame time, pause and resume on to it.
 * Until init has made the engine those calls skip it, though update still advances the video
 * players. A process-wide factory behind its own mutex decides which device a new engine gets.
 */
#include "rt2/io/media_system.h"

#include <mutex>
#include <utility>

#include "rt2/core/util/log.h"
#include "rt2/io/audio/openal_audio_engine.h"
#include "rt2/io/video/video_view_holder.h"

namespace vorel {

namespace {

std::mutex& factoryMutex() {
  static std::mutex m;
  return m;
}

AudioDeviceFactory& deviceFactory() {
  static AudioDeviceFactory factory;
  return factory;
}

}  // namespace

MediaSystem::MediaSystem(NativeContext* context) : context_(context) {}

// Defined here because destroying the unique_ptr needs the complete engine type, which the header
// only forward-declares.
MediaSystem::~MediaSystem() = default;

void MediaSystem::setDeviceFactory(AudioDeviceFactory factory) {
  std::lock_guard<std::mutex> lock(factoryMutex());
  deviceFactory() = std::move(factory);
}

bool MediaSystem::init() {
  if (engine_) return true;
  if (!context_) {
    logMessage(LOG_WARNING, "media: no runtime context; sound is off");
    return false;
  }
  AudioDeviceFactory factory;
  {
    // Only the copy is made under the lock; the factory runs after its release, so it may itself
    // call setDeviceFactory without a deadlock.
    std::lock_guard<std::mutex> lock(factoryMutex());
    factory = deviceFactory();
  }
  std::unique_ptr<AudioDevice> device = factory ? factory() : AudioDevice::openDefault();
  engine_ = std::make_unique<OpenALAudioEngine>(context_, std::move(device));
  return true;
}

void MediaSystem::update(float dt) {
  if (engine_) engine_->update(dt);
  // Video players follow the same frame clock.
  VideoViewHolder::advanceAll(dt);
}

void MediaSystem::pause() {
  if (engine_) engine_->suspend();
}

void MediaSystem::resume() {
  if (engine_) engine_->resume();
}

}  // namespace vorel
