#pragma once
// The audio engine behind script sounds: the base that the media system
// owns, the events a player reports to its owner, and the owner's side.
//
// One engine per native context. Players (AudioPlayer) each play one sound
// for one owner, the native object behind a script's audio object. The
// engine reports to the owner from its per-frame update, on the main thread.

#include <cstddef>
#include <cstdint>

namespace vorel {

class AudioPlayer;

// What an engine reports to a player's owner.
enum AudioPlayerEvent : int32_t {
  kAudioEventLoaded = 0,
  kAudioEventEnded = 1,
  kAudioEventLoadFailed = 2,
  kAudioEventTimeUpdate = 3,
};

class AudioPlayerOwner {
 public:
  virtual ~AudioPlayerOwner() = default;
  virtual void onPlayerEvent(AudioPlayer* player, int32_t event) = 0;
  // The engine suspends in mini-game mode: the owner pauses itself as a
  // script's pause would, so the script hears of it.
  virtual void pauseForSuspend() = 0;
};

class AudioEngine {
 public:
  AudioEngine() = default;
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;
  virtual ~AudioEngine() = default;

  // A new player for the owner; the caller deletes it.
  virtual AudioPlayer* createPlayer(AudioPlayerOwner* owner) = 0;
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // Once per frame (the seconds since the last frame are not used).
  virtual void update(float dt) = 0;
  // Bytes the engine and its players take, as reported to the host.
  virtual size_t getMemoryUsage() const = 0;
  // An interruption of the application's audio began or ended.
  virtual void onInterruption(bool began) = 0;

  bool isSuspended() const { return suspended_; }
  bool isPausedForInterruption() const { return pausedForInterruption_; }
  bool isInterrupted() const { return interrupted_; }

 protected:
  bool suspended_ = false;
  // Players were paused through their owners while suspending, so the
  // scripts must hear of the interruption.
  bool pausedForInterruption_ = false;
  bool interrupted_ = false;
};

}  // namespace vorel
