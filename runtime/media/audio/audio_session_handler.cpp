/*
 * Turns two bus notifications into suspend and resume calls on an engine. One flag links them: an
 * interruption that ends in the background sets it, and the next activation uses it up.
 */
#include "runtime/media/audio/audio_session_handler.h"

#include "platform/device/audio_session.h"
#include "platform/foundation/notification_bus.h"

namespace vorel {

AudioSessionHandler::AudioSessionHandler(AudioEngine* engine, NotificationBus& bus, const device::AudioSession& session)
    : engine_(engine), bus_(bus), session_(session) {
  interruptionToken_ = bus_.addObserver(device::kAudioSessionInterruptionNotification, [this](const Notification& n) {
    onInterruption(static_cast<int>(n.integer(device::kAudioSessionInterruptionTypeKey).value_or(-1)));
  });
  activeToken_ = bus_.addObserver(device::kApplicationDidBecomeActiveNotification,
                                    [this](const Notification&) { onBecameActive(); });
}

AudioSessionHandler::~AudioSessionHandler() { destroy(); }

// Zeroed tokens make a second call, such as the destructor's after an explicit one, do nothing.
void AudioSessionHandler::destroy() {
  if (interruptionToken_) bus_.removeObserver(interruptionToken_);
  if (activeToken_) bus_.removeObserver(activeToken_);
  interruptionToken_ = activeToken_ = 0;
}

void AudioSessionHandler::onInterruption(int type) {
  if (type == device::kAudioInterruptionBegan) {
    // A resume still owed from an earlier interruption is dropped; otherwise becoming active
    // during this one would wake the engine.
    resumeWhenActive_ = false;
    engine_->onInterruption(true);
  } else if (type == device::kAudioInterruptionEnded) {
    if (session_.applicationIsActive()) {
      engine_->onInterruption(false);
    } else {
      resumeWhenActive_ = true;
    }
  }
}

void AudioSessionHandler::onBecameActive() {
  if (!resumeWhenActive_) return;
  resumeWhenActive_ = false;
  engine_->onInterruption(false);
}

}  // namespace vorel
