#pragma once
// The native context's owner of the audio engine: it creates the engine
// when a page first asks for sound and hands it the frame time, the
// runtime's pause and resume. The sound device and its context cost about
// 9 MB and a mixing thread, which a page without sound never needs: a
// device opened ahead (AudioDevice::openDefaultAhead) that no page has
// taken after kFramesBeforeClosingUnusedDevice frames is closed again.
// Main thread only.

#include <memory>

#include "runtime/media/audio/audio_device.h"
#include "runtime/media/video/video_holders.h"

namespace vorel {

class AudioEngine;
class NativeContext;

class MediaSystem {
 public:
  // With a device factory, the engine opens the device it makes (tests hand
  // in a loopback device); without, the default device.
  explicit MediaSystem(NativeContext* context, AudioDeviceFactory deviceFactory = nullptr);
  ~MediaSystem();  // deletes the engine
  MediaSystem(const MediaSystem&) = delete;
  MediaSystem& operator=(const MediaSystem&) = delete;

  // Readies the system on start; true when an engine can be made. An
  // engine belongs to a runtime context: without one, none is made.
  bool init();
  // Forwarded to the engine's update, suspend and resume when there is
  // one; update also advances the video players.
  void update(float dt);
  void pause();
  void resume();

  static constexpr int kFramesBeforeClosingUnusedDevice = 120;

  // Whether the engine has been made yet.
  bool hasEngine() const { return engine_ != nullptr; }
  // The engine, made on the device of the factory on the first call after
  // init (suspended when the runtime is paused); null before init or
  // without a runtime context.
  AudioEngine* engine();
  NativeContext* context() const { return context_; }
  // The context's video players.
  const std::shared_ptr<VideoHolders>& videos() const { return videos_; }

 private:
  NativeContext* context_;
  AudioDeviceFactory deviceFactory_;
  bool ready_ = false;
  bool paused_ = false;
  int framesWithoutEngine_ = 0;
  std::unique_ptr<AudioEngine> engine_;
  std::shared_ptr<VideoHolders> videos_ = std::make_shared<VideoHolders>();
};

}  // namespace vorel
