#pragma once
// The audio front that the native context owns: it creates the audio engine
// on start and hands it the frame time, pause and resume.
//
// STAND-IN: this build has no audio engine yet. init() reports that none
// exists (false, with a log line); the per-frame update, pause and resume
// do nothing, as they do for a media system without an engine.

namespace vorel {

class NativeContext;

class MediaSystem {
 public:
  explicit MediaSystem(NativeContext* context) : context_(context) {}
  ~MediaSystem() = default;
  MediaSystem(const MediaSystem&) = delete;
  MediaSystem& operator=(const MediaSystem&) = delete;

  // True when an audio engine exists.
  bool init();
  void update(float dt);
  void pause();
  void resume();
  bool hasEngine() const { return false; }
  NativeContext* context() const { return context_; }

 private:
  NativeContext* context_;
};

}  // namespace vorel
