#pragma once
// The audio engine on OpenAL: a pool of 24 sources, the decoded sounds by
// path (each decoded once, through FFmpeg, into 16-bit PCM), the players
// and the active ones among them, a task list run by the per-frame update,
// and the reaction to interruptions of the application's audio and to the
// runtime's pause and resume.
//
// Main thread only; streaming players add their own threads (see
// AudioPlayer).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/device/audio_session.h"
#include "platform/foundation/notification_bus.h"
#include "runtime/media/audio/audio_device.h"
#include "runtime/media/audio/audio_engine.h"
#include "runtime/media/audio/audio_task_queue.h"
#include "runtime/media/audio/sound_buffer.h"

namespace vorel {

class AudioPlayer;
class AudioSessionHandler;
class NativeContext;

class OpenALAudioEngine : public AudioEngine {
 public:
  static constexpr int kSourceCount = 24;
  static constexpr size_t kReportedSize = 384;

  // Sets up the audio session given (its context's device's), then plays
  // on the device (none: the engine exists but plays nothing) at the
  // session's media volume. The context gives the runtime mode; without
  // one the engine acts as in web-game mode. The session's interruptions
  // and the application's return come on the bus (its context's), which
  // outlives the engine.
  OpenALAudioEngine(NativeContext* context, std::unique_ptr<AudioDevice> device, NotificationBus& bus,
                    std::shared_ptr<device::AudioSession> session);
  ~OpenALAudioEngine() override;

  AudioPlayer* createPlayer(AudioPlayerOwner* owner) override;
  void suspend() override;
  void resume() override;
  void update(float dt) override;
  size_t getMemoryUsage() const override;
  void onInterruption(bool began) override;

  bool hasDevice() const { return device_ != nullptr; }
  AudioDevice* device() const { return device_.get(); }
  int usableSourceCount() const { return usableSources_; }
  int sourcesInUse() const;
  size_t playerCount() const { return players_.size(); }
  size_t activeCount() const { return active_.size(); }
  bool isActive(const AudioPlayer* player) const;
  size_t soundCount() const { return sounds_.size(); }
  // The decoded sound of an absolute path, or null.
  SoundBuffer* findSound(const std::string& path) const;
  size_t pendingTaskCount() const { return tasks_.size(); }
  int32_t runtimeMode() const;
  // Where players find a relative path: the context's bundle folder
  // (without a context, the one next to the executable).
  std::string bundleFolder() const;

 private:
  friend class AudioPlayer;

  struct SourceSlot {
    ALuint id = 0;
    bool inUse = false;
  };

  // Player side.
  void attachSound(AudioPlayer* player);
  void addWaiter(SoundBuffer* sound, AudioPlayer* player, bool forPlay);
  int takeSource();
  void freeSource(int slot);
  void forgetPlayer(AudioPlayer* player);
  bool isLive(const AudioPlayer* player, uint64_t serial) const;

  // Tasks.
  void decode(SoundBuffer* sound);
  void queueNotification(SoundBuffer* sound);
  void notifyLoaded(SoundBuffer* sound);

  void setUpSession();
  // Makes the engine's context current when it is not (decodes during a
  // suspension need it for their buffer); answers what to restore.
  ALCcontext* ensureCurrent();

  NativeContext* context_;
  std::unique_ptr<AudioDevice> device_;
  const std::shared_ptr<device::AudioSession> session_;
  std::unordered_set<AudioPlayer*> players_;
  std::unordered_set<AudioPlayer*> active_;
  AudioTaskQueue tasks_;
  bool hasZeroSource_ = false;
  ALuint zeroSource_ = 0;
  int usableSources_ = 0;
  SourceSlot slots_[kSourceCount];
  std::unordered_map<std::string, std::unique_ptr<SoundBuffer>> sounds_;
  std::unique_ptr<AudioSessionHandler> sessionHandler_;
  uint64_t nextSerial_ = 1;
  float listenerGain_ = 1.0f;  // the media volume last given to OpenAL
};

}  // namespace vorel
