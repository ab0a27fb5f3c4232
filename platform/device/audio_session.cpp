#include "platform/device/audio_session.h"

#include <mutex>

#include "platform/foundation/notification_bus.h"

namespace vorel::device {

const char* const kAudioSessionInterruptionNotification = "AudioSessionInterruptionNotification";
const char* const kAudioSessionInterruptionTypeKey = "AudioSessionInterruptionTypeKey";
const char* const kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
const char* const kApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";

namespace {

struct SessionState {
  std::mutex mutex;
  AudioSessionCategory category = AudioSessionCategory::SoloAmbient;
  bool active = false;
  bool applicationActive = true;
  float mediaVolume = 1.0f;
  std::string categoryError;
  std::string activeError;
};

SessionState& state() {
  static auto* s = new SessionState();
  return *s;
}

bool refuse(const std::string& reason, std::string* error) {
  if (reason.empty()) return false;
  if (error) *error = reason;
  return true;
}

}  // namespace

bool setAudioSessionCategory(AudioSessionCategory category, std::string* error) {
  SessionState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (refuse(s.categoryError, error)) return false;
  s.category = category;
  return true;
}

bool setAudioSessionActive(bool active, bool /*notifyOthers*/, std::string* error) {
  SessionState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (refuse(s.activeError, error)) return false;
  s.active = active;
  return true;
}

bool audioSessionActive() {
  SessionState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.active;
}

void raiseAudioInterruption(NotificationBus& bus, bool began) {
  UserInfo info;
  info[kAudioSessionInterruptionTypeKey] =
      static_cast<int64_t>(began ? kAudioInterruptionBegan : kAudioInterruptionEnded);
  bus.post(kAudioSessionInterruptionNotification, nullptr, std::move(info));
}

bool applicationIsActive() {
  SessionState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.applicationActive;
}

void setApplicationActive(NotificationBus& bus, bool active) {
  SessionState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.applicationActive == active) return;
    s.applicationActive = active;
  }
  // Posted outside the lock: observers may ask for the state.
  bus.post(active ? kApplicationDidBecomeActiveNotification : kApplicationWillResignActiveNotification);
}

void setAudioSessionFailuresForTesting(const std::string& categoryError, const std::string& activeError) {
  SessionState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.categoryError = categoryError;
  s.activeError = activeError;
}

void resetAudioSession() {
  SessionState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.category = AudioSessionCategory::SoloAmbient;
  s.active = false;
  s.applicationActive = true;
  s.categoryError.clear();
  s.activeError.clear();
  s.mediaVolume = 1.0f;
}

float mediaVolume() {
  SessionState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.mediaVolume;
}

void setMediaVolume(float volume) {
  if (!(volume > 0)) volume = 0;  // NaN too
  if (volume > 1) volume = 1;
  SessionState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.mediaVolume = volume;
}

}  // namespace vorel::device
