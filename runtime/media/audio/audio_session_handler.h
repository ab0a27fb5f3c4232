#pragma once
// Watches the application's audio session for an engine: an interruption
// that begins suspends the engine; one that ends resumes it, at once when
// the application is active, otherwise when it next becomes active.
// Notifications arrive on the bus given (its context's), on the posting
// thread, which is the main thread.

#include "platform/device/audio_session.h"
#include "platform/foundation/notification_bus.h"
#include "runtime/media/audio/audio_engine.h"

namespace vorel {

class AudioSessionHandler {
 public:
  // The bus and the session (whose application activity it asks) outlive
  // the handler.
  AudioSessionHandler(AudioEngine* engine, NotificationBus& bus, const device::AudioSession& session);
  ~AudioSessionHandler();  // stops observing
  AudioSessionHandler(const AudioSessionHandler&) = delete;
  AudioSessionHandler& operator=(const AudioSessionHandler&) = delete;

  void destroy();
  // An interruption ended while the application was in the background.
  bool resumeWhenActive() const { return resumeWhenActive_; }

 private:
  void onInterruption(int type);
  void onBecameActive();

  AudioEngine* engine_;
  NotificationBus& bus_;
  const device::AudioSession& session_;
  bool resumeWhenActive_ = false;
  int interruptionToken_ = 0;
  int activeToken_ = 0;
};

}  // namespace vorel
