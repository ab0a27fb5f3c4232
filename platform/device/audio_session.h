#pragma once
// The application's audio session and its activity state, as the audio
// engine sees them: a category and an active flag that the engine sets,
// interruptions (another program or the system taking the sound away for
// a while) and the application becoming active again.
//
// Linux has no per-application audio session, so the session here only
// keeps what it was told and answers as a phone's would; interruptions
// come from whoever notices one (a host, a test) through
// raiseAudioInterruption. Observers hear of them on the notification bus
// given (the application's), synchronously on the posting thread: raise
// them on the main thread, where the audio engine lives.

#include <mutex>
#include <string>

#include "platform/foundation/notification_bus.h"

namespace vorel::device {

enum class AudioSessionCategory {
  Ambient,      // mixes with other programs' sound; silenced by the mute switch
  SoloAmbient,  // the system default: silences other programs
  Playback,     // plays on when the screen locks
};

// Posted at the start and at the end of an interruption, with the user-info
// integer kAudioSessionInterruptionTypeKey: 1 began, 0 ended.
extern const char* const kAudioSessionInterruptionNotification;
extern const char* const kAudioSessionInterruptionTypeKey;
constexpr int kAudioInterruptionBegan = 1;
constexpr int kAudioInterruptionEnded = 0;

// Posted when the application becomes active (shown, in front) and when it
// is about to stop being so.
extern const char* const kApplicationDidBecomeActiveNotification;
extern const char* const kApplicationWillResignActiveNotification;

// Posts an interruption (began or ended) to the bus's observers.
void raiseAudioInterruption(NotificationBus& bus, bool began);

// The session of one program (each keeps one in its device,
// platform/device/device.h; a test makes its own). Any thread.
class AudioSession {
 public:
  AudioSession() = default;
  AudioSession(const AudioSession&) = delete;
  AudioSession& operator=(const AudioSession&) = delete;

  // False with the reason in *error (when given) when the session refuses;
  // only the test hook below makes it refuse.
  bool setCategory(AudioSessionCategory category, std::string* error);
  AudioSessionCategory category() const;
  // notifyOthers: when deactivating, tell other programs that they may
  // play again.
  bool setActive(bool active, bool notifyOthers, std::string* error);
  bool active() const;

  // Whether the application is active; true until told otherwise. A change
  // posts the matching notification on the bus; telling the same state
  // again posts nothing.
  bool applicationIsActive() const;
  void setApplicationActive(NotificationBus& bus, bool active);

  // The device's media volume (0 to 1, starting at 1): the level of
  // everything the application plays, as the system's volume control sets
  // it. Values out of range are clamped; NaN counts as 0.
  float mediaVolume() const;
  void setMediaVolume(float volume);

  // Tests: the next calls of the setters fail with these texts (an empty
  // text lets them succeed).
  void setFailuresForTesting(const std::string& categoryError, const std::string& activeError);

 private:
  mutable std::mutex mutex_;
  AudioSessionCategory category_ = AudioSessionCategory::SoloAmbient;
  bool active_ = false;
  bool applicationActive_ = true;
  float mediaVolume_ = 1.0f;
  std::string categoryError_;
  std::string activeError_;
};

}  // namespace vorel::device
