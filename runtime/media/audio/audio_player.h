#pragma once
// One sound of one owner on the OpenAL engine: it takes a source from the
// engine's pool while it plays, plays the decoded sound from memory or
// streams a long one from its file on a thread of its own, and keeps the
// position to go on from after a pause.
//
// Everything but the streaming thread runs on the main thread. The thread
// shares with it the current time, the seek, stop and time-update flags,
// and a mutex with a condition variable that paces it (75 ms waits, woken
// when the player stops).

#include <AL/al.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace vorel {

class AudioPlayerOwner;
class OpenALAudioEngine;
struct SoundBuffer;

class AudioPlayer {
 public:
  // Bytes counted for each player in the engine's memory report.
  static constexpr size_t kReportedSize = 248;

  AudioPlayer(OpenALAudioEngine* engine, AudioPlayerOwner* owner, uint64_t serial);
  // Stops, gives the source back and leaves the engine.
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Looks the sound up (decoding it once for all players of the path); the
  // owner hears kAudioEventLoaded or kAudioEventLoadFailed in a later frame.
  // A path without a leading '/' is taken inside the engine's bundle folder.
  void load(const std::string& path);
  // Starts playing (resume: from the kept time). Silent when every source
  // of the pool is taken; without a device its time passes all the same.
  void play(bool resume);
  void stop();
  // suspend: the engine's own pause, which keeps the player among the
  // active ones so that resume starts it again.
  void pause(bool suspend);
  // False when the time was only stored (not started, past the end, or
  // refused by OpenAL) rather than applied.
  bool seek(float seconds);
  float currentTime() const;
  // The sound's duration in seconds; 0 before it is decoded.
  float duration() const;
  float volume() const { return volume_; }
  // Also on the source when the player has started.
  void setVolume(float volume);

  AudioPlayerOwner* owner() const { return owner_; }
  void clearOwner() { owner_ = nullptr; }
  uint64_t serial() const { return serial_; }
  const std::string& path() const { return path_; }
  bool isStopped() const { return stopped_; }
  bool isStarted() const { return started_; }
  bool isSuspended() const { return suspended_; }
  bool isStreaming() const { return streaming_; }
  bool hasSource() const { return source_ != 0; }
  ALuint source() const { return source_; }
  SoundBuffer* sound() const { return sound_; }

 private:
  friend class OpenALAudioEngine;

  // Plays the decoded sound (state loaded) on the player's source; without
  // a device, starts the clock that stands in for it.
  void startPlayback();
  // Whether the engine's update should report a time update: the streaming
  // thread flags its own; for a whole sound, the update sees the time move.
  bool takeTimeUpdate();
  // Without a device nothing plays, but time passes as if it did: from the
  // moment the clock says the sound started, up to its duration.
  bool playsWithoutDevice() const;
  float clockTime() const;
  void setClockAt(float seconds);
  bool startStreaming();
  // Stops and hands the source back to the pool.
  void releaseSource();
  // Whether the engine's update should report the end.
  bool hasFinished();
  void streamThreadMain(int64_t startFrame);
  void joinStreamThread();

  OpenALAudioEngine* engine_;
  AudioPlayerOwner* owner_;
  const uint64_t serial_;
  SoundBuffer* sound_ = nullptr;
  float volume_ = 1.0f;
  bool stopped_ = true;
  bool started_ = false;
  bool suspended_ = false;
  ALuint source_ = 0;
  int sourceSlot_ = -1;
  std::string path_;

  // Streaming.
  bool streaming_ = false;
  ALuint streamBuffers_[3] = {0, 0, 0};
  bool streamBuffersMade_ = false;
  std::thread streamThread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<float> time_{0.0f};
  std::atomic<bool> seekPending_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> timeUpdate_{false};
  // The time last reported for a whole sound.
  float reportedTime_ = 0.0f;
  // Without a device: when the sound would have been at 0 s.
  std::chrono::steady_clock::time_point clockStart_;
  std::atomic<bool> threadDone_{true};
  // Playback could not start (time at the end, nothing left to stream):
  // the next update reports the end instead of waiting for a source that
  // never plays.
  std::atomic<bool> endedEarly_{false};
};

}  // namespace vorel
