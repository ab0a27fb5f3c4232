#pragma once
// The native object behind one script sound (the script class NativeAudio):
// it owns one player of the context's audio engine, keeps what the script
// sees (playing, autoplay, loop, load state, a pending start time and
// volume) and turns its operations and the engine's reports into events:
// methods called by name, without arguments, on a callback object that the
// script provides. A callback object without a method misses that event.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/core/core_object.h"
#include "runtime/media/audio/audio_engine.h"

namespace vorel {

class AudioPlayer;
class NativeContext;

enum NativeAudioEvent : int32_t {
  kOnCanplay = 0,
  kOnEnd = 1,
  kOnError = 2,
  kOnTimeUpdate = 3,
  kOnPlay = 4,
  kOnPause = 5,
  kOnStop = 6,
  kOnWaiting = 7,
  kOnSeeking = 8,
  kOnSeeked = 9,
};
// "onCanplay" ... "onSeeked"; null for an index out of range.
const char* nativeAudioEventName(int32_t event);

enum NativeAudioState : int32_t {
  kAudioNothingLoaded = 0,
  kAudioLoaded = 2,
  kAudioFailed = 3,
};

class NativeAudio : public CoreObject, public AudioPlayerOwner {
 public:
  // Plays on the media system of the context given (null: none, nothing
  // plays).
  explicit NativeAudio(NativeContext* context);
  // destroy(), then the callback object is released.
  ~NativeAudio() override;

  // Replaces the player with a new one of the context's engine and
  // loads the url (in local-package mode a file of a loaded package is
  // written out to disk first). The result arrives as "onCanplay" or
  // "onError".
  void load(const std::string& url);
  void play();
  void pause();
  void stop();
  // Drops the callback object, stops and deletes the player.
  void destroy();
  // The script's own download of the sound failed.
  void onLoadError();
  // An object to call events on, or null to call none.
  void setCallbackObject(CoreObject* object);
  // "onTimeUpdate" is sent while more calls said true than false.
  void onSetTimeCallback(bool on);
  void setCurrentTime(double seconds);

  double duration() const;
  double currentTime() const;
  double volume() const;
  void setVolume(double volume);
  bool autoplay() const { return autoplay_; }
  void setAutoplay(bool on) { autoplay_ = on; }
  bool loop() const { return loop_; }
  void setLoop(bool on) { loop_ = on; }
  bool paused() const { return !playing_; }
  double buffered() const { return 0; }

  int32_t state() const { return state_; }
  bool playPending() const { return playPending_; }
  AudioPlayer* player() const { return player_.get(); }
  int32_t timeListenerCount() const { return timeListeners_; }
  CoreObject* callbackObject() const { return callback_.get(); }

  // AudioPlayerOwner.
  void onPlayerEvent(AudioPlayer* player, int32_t event) override;
  void pauseForSuspend() override { pause(); }

 private:
  void emit(int32_t event);
  // "onCanplay" with its consequences: loaded, then autoplay or a pending
  // play starts.
  void canplay();
  // A start that sends no event (after a pending play, and to loop).
  void startSilently();
  AudioEngine* engine() const;

  NativeContext* const context_;
  ScriptRef<CoreObject> callback_;
  std::unique_ptr<AudioPlayer> player_;
  bool playPending_ = false;
  bool autoplay_ = false;
  bool loop_ = false;
  bool playing_ = false;
  int32_t state_ = kAudioNothingLoaded;
  float time_ = 0;
  float volume_ = -1;  // unset
  double duration_ = 0;  // of the loaded sound, kept past its end
  int32_t timeListeners_ = 0;
};

}  // namespace vorel
