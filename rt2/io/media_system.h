#pragma once
// The native context's owner of the audio engine: it creates the engine on
// start and hands it the frame time, the runtime's pause and resume.
// Main thread only.

#include <memory>

#include "rt2/io/audio/audio_device.h"

namespace vorel {

class AudioEngine;
class NativeContext;

class MediaSystem {
 public:
  explicit MediaSystem(NativeContext* context);
  ~MediaSystem();  // deletes the engine
  MediaSystem(const MediaSystem&) = delete;
  MediaSystem& operator=(const MediaSystem&) = delete;

  // Creates the OpenAL engine on the first call; true when an engine
  // exists. An engine belongs to a runtime context: without one, none is
  // made.
  bool init();
  // Forwarded to the engine's update, suspend and resume when there is
  // one; update also advances the video players.
  void update(float dt);
  void pause();
  void resume();

  bool hasEngine() const { return engine_ != nullptr; }
  AudioEngine* engine() const { return engine_.get(); }
  NativeContext* context() const { return context_; }

  // The device that engines made from now on open (tests hand in a
  // loopback device); an empty factory goes back to the default device.
  static void setDeviceFactory(AudioDeviceFactory factory);

 private:
  NativeContext* context_;
  std::unique_ptr<AudioEngine> engine_;
};

}  // namespace vorel
