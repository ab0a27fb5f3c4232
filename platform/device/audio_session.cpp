/*
 * Keeps the audio session's category, its active flags and the media volume in memory behind one
 * mutex, and announces interruptions and application state changes on a bus. Setters that can fail
 * first consult an error text set for tests and change nothing when it is not empty. Notifications
 * are posted without the mutex held, so an observer can call back into the session.
 */
#include "platform/device/audio_session.h"

#include "platform/foundation/notification_bus.h"

namespace vorel::device {

const char* const kAudioSessionInterruptionNotification = "AudioSessionInterruptionNotification";
const char* const kAudioSessionInterruptionTypeKey = "AudioSessionInterruptionTypeKey";
const char* const kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
const char* const kApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";

namespace {

// An empty reason means no failure; error may be null.
bool refuse(const std::string& reason, std::string* error) {
  if (reason.empty()) return false;
  if (error) *error = reason;
  return true;
}

}  // namespace

bool AudioSession::setCategory(AudioSessionCategory category, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (refuse(categoryError_, error)) return false;
  category_ = category;
  return true;
}

AudioSessionCategory AudioSession::category() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return category_;
}

bool AudioSession::setActive(bool active, bool /*notifyOthers*/, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (refuse(activeError_, error)) return false;
  active_ = active;
  return true;
}

bool AudioSession::active() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

// Only announces: no session's active flag changes here, so any reaction is up to the observers.
void raiseAudioInterruption(NotificationBus& bus, bool began) {
  UserInfo info;
  info[kAudioSessionInterruptionTypeKey] =
      static_cast<int64_t>(began ? kAudioInterruptionBegan : kAudioInterruptionEnded);
  bus.post(kAudioSessionInterruptionNotification, nullptr, std::move(info));
}

bool AudioSession::applicationIsActive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return applicationActive_;
}

void AudioSession::setApplicationActive(NotificationBus& bus, bool active) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Repeating the current state posts nothing, so observers hear only real changes.
    if (applicationActive_ == active) return;
    applicationActive_ = active;
  }
  // Posted outside the lock: observers may ask for the state.
  bus.post(active ? kApplicationDidBecomeActiveNotification : kApplicationWillResignActiveNotification);
}

// The texts stay in force until replaced; empty ones let the setters succeed again.
void AudioSession::setFailuresForTesting(const std::string& categoryError, const std::string& activeError) {
  std::lock_guard<std::mutex> lock(mutex_);
  categoryError_ = categoryError;
  activeError_ = activeError;
}

float AudioSession::mediaVolume() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mediaVolume_;
}

void AudioSession::setMediaVolume(float volume) {
  // Limits the volume to 0..1: -0.5 becomes 0 and 1.5 becomes 1.
  if (!(volume > 0)) volume = 0;  // NaN too
  if (volume > 1) volume = 1;
  std::lock_guard<std::mutex> lock(mutex_);
  mediaVolume_ = volume;
}

}  // namespace vorel::device
