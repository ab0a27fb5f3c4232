/*
 * Drives sound playback from update(), which notes ended and time-update events, runs the queued
 * decodes and load notifications, and then tells the players' owners. Attaching a player finds or
 * creates the sound entry for its path and puts the player on a waiting list; decode() settles the
 * entry as loaded or failed, and notifyLoaded() starts the waiting players and reports the result.
 * Owner callbacks can delete players, so the loops over players walk copies of the sets, and
 * entries kept across callbacks pair the pointer with a serial for isLive(). suspend() detaches
 * the OpenAL context that AL calls depend on, and resume() restores it.
 */
#include "runtime/media/audio/openal_audio_engine.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/device/audio_session.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/core/native_context.h"
#include "runtime/media/audio/audio_file_reader.h"
#include "runtime/media/audio/audio_player.h"
#include "runtime/media/audio/audio_session_handler.h"

namespace vorel {

namespace {

// Loop bodies can erase from the set they walk, which would invalidate its iterator, so they walk
// this copy. The copy does not keep the players alive.
std::vector<AudioPlayer*> snapshot(const std::unordered_set<AudioPlayer*>& set) {
  return std::vector<AudioPlayer*>(set.begin(), set.end());
}

}  // namespace

OpenALAudioEngine::OpenALAudioEngine(NativeContext* context, std::unique_ptr<AudioDevice> device,
                                     NotificationBus& bus, std::shared_ptr<device::AudioSession> session)
    : context_(context), device_(std::move(device)), session_(std::move(session)) {
  players_.max_load_factor(1.0f);
  active_.max_load_factor(1.0f);
  sounds_.max_load_factor(1.0f);
  setUpSession();

  if (device_) {
    alcMakeContextCurrent(device_->context());
    // Clears an older error, which would otherwise be blamed on the first alGenSources.
    alGetError();
    // Stops at the first failure, so the slots below usableSources_ are the ones with real names.
    // If the device grants 16 sources, usableSources_ is 16 and the last 8 slots are never handed
    // out.
    for (int i = 0; i < kSourceCount; ++i) {
      ALuint id = 0;
      alGenSources(1, &id);
      ALenum error = alGetError();
      if (error != AL_NO_ERROR) {
        logMessage(LOG_ERROR, "Audio:alGenSources FAILED! error = %x.", error);
        break;
      }
      if (id == 0) {
        // A source named 0 reads as "no source" everywhere: keep it aside
        // and ask again for this slot.
        hasZeroSource_ = true;
        zeroSource_ = id;
        alGenSources(1, &id);
        if (alGetError() != AL_NO_ERROR || id == 0) {
          logMessage(LOG_ERROR, "Audio:alGenSources FAILED! error = %x.", AL_INVALID_VALUE);
          break;
        }
      }
      slots_[i].id = id;
      ++usableSources_;
    }
    ALuint probe = 0;
    alGenBuffers(1, &probe);
    if (alGetError() == AL_NO_ERROR) alDeleteBuffers(1, &probe);
  }
  sessionHandler_ = std::make_unique<AudioSessionHandler>(this, bus, *session_);
}

OpenALAudioEngine::~OpenALAudioEngine() {
  // Players stop their sources on the engine's context, suspended or not.
  if (device_) alcMakeContextCurrent(device_->context());
  // The engine does not delete its players. It takes back what they borrowed and clears engine_,
  // so a player that outlives the engine keeps no pointer to it.
  for (AudioPlayer* player : snapshot(players_)) {
    player->stop();
    if (device_ && player->streamBuffersMade_) {
      alDeleteBuffers(3, player->streamBuffers_);
      player->streamBuffersMade_ = false;
    }
    player->source_ = 0;
    player->sourceSlot_ = -1;
    player->sound_ = nullptr;
    player->engine_ = nullptr;
  }
  if (device_) {
    alcMakeContextCurrent(device_->context());
    alcProcessContext(device_->context());
    // Sources go before buffers, because OpenAL refuses to delete a buffer that is still attached
    // to a source.
    if (hasZeroSource_) alDeleteSources(1, &zeroSource_);
    for (int i = 0; i < usableSources_; ++i) alDeleteSources(1, &slots_[i].id);
    for (auto& [path, sound] : sounds_) {
      if (sound->hasBuffer) alDeleteBuffers(1, &sound->buffer);
    }
  }
  sounds_.clear();
  players_.clear();
  active_.clear();
  tasks_.clear();
  // A context cannot be destroyed while it is current, so it is let go before the device is reset.
  if (device_) alcMakeContextCurrent(nullptr);
  device_.reset();
  if (sessionHandler_) sessionHandler_->destroy();
}

std::string OpenALAudioEngine::bundleFolder() const {
  return context_ ? context_->folders->bundle() : defaultBundleFolder();
}

int32_t OpenALAudioEngine::runtimeMode() const { return context_ ? context_->mode : kRuntimeModeWebGame; }

void OpenALAudioEngine::setUpSession() {
  std::string error;
  // A refused category or activation is only logged; construction and resume() carry on.
  if (!session_->setCategory(device::AudioSessionCategory::Ambient, &error)) {
    logMessage(LOG_ERROR, "Audio:setCategory %s", error.c_str());
  }
  error.clear();
  if (!session_->setActive(true, false, &error)) {
    logMessage(LOG_ERROR, "Audio:setActive %s", error.c_str());
  }
}

ALCcontext* OpenALAudioEngine::ensureCurrent() {
  ALCcontext* current = alcGetCurrentContext();
  if (device_ && current != device_->context()) alcMakeContextCurrent(device_->context());
  return current;
}

AudioPlayer* OpenALAudioEngine::createPlayer(AudioPlayerOwner* owner) {
  // The caller gets the raw pointer, and the engine only records it. Serials count up and are not
  // reused.
  auto* player = new AudioPlayer(this, owner, nextSerial_++);
  // suspend() has already run its loop by now and would not reach a player made during the
  // suspension.
  player->suspended_ = suspended_;
  players_.insert(player);
  return player;
}

void OpenALAudioEngine::forgetPlayer(AudioPlayer* player) {
  // Waiting lists keep their entries for the player; notifyLoaded() drops them through isLive().
  players_.erase(player);
  active_.erase(player);
}

bool OpenALAudioEngine::isLive(const AudioPlayer* player, uint64_t serial) const {
  // The address is looked up before the player is read, so a deleted player's pointer is not
  // followed. The serial then tells apart a new player at the same address.
  return players_.count(const_cast<AudioPlayer*>(player)) != 0 && player->serial() == serial;
}

bool OpenALAudioEngine::isActive(const AudioPlayer* player) const {
  return active_.count(const_cast<AudioPlayer*>(player)) != 0;
}

// Returns an index into slots_, not an OpenAL name: the lowest free one, or -1 when all usable
// sources are taken.
int OpenALAudioEngine::takeSource() {
  for (int i = 0; i < usableSources_; ++i) {
    if (!slots_[i].inUse) {
      slots_[i].inUse = true;
      return i;
    }
  }
  return -1;
}

void OpenALAudioEngine::freeSource(int slot) {
  // The range check lets a caller pass the -1 that takeSource() gives when nothing is free.
  if (slot >= 0 && slot < usableSources_) slots_[slot].inUse = false;
}

int OpenALAudioEngine::sourcesInUse() const {
  int n = 0;
  for (int i = 0; i < usableSources_; ++i) n += slots_[i].inUse ? 1 : 0;
  return n;
}

SoundBuffer* OpenALAudioEngine::findSound(const std::string& path) const {
  auto it = sounds_.find(path);
  return it == sounds_.end() ? nullptr : it->second.get();
}

void OpenALAudioEngine::attachSound(AudioPlayer* player) {
  SoundBuffer* sound = findSound(player->path_);
  if (!sound) {
    auto made = std::make_unique<SoundBuffer>();
    made->engine = this;
    made->path = player->path_;
    sound = made.get();
    sounds_.emplace(player->path_, std::move(made));
    // The task can hold the raw pointer because the map owns each sound through a unique_ptr, so a
    // rehash does not move the sound itself. Entries stay until the destructor, failed ones too,
    // so later players of a failed path are told of the failure without another decode.
    tasks_.add([this, sound] { decode(sound); });
  }
  player->sound_ = sound;
  addWaiter(sound, player, false);
}

void OpenALAudioEngine::addWaiter(SoundBuffer* sound, AudioPlayer* player, bool forPlay) {
  auto& list = forPlay ? sound->waitingToPlay : sound->waitingForLoad;
  const bool present = std::any_of(list.begin(), list.end(), [player](const auto& e) { return e.first == player; });
  if (!present) list.emplace_back(player, player->serial());
  // A settled sound needs a new notification, since its decode will not send another. A waiting or
  // loading one gets it at the end of decode(). With notifyPending set, several players joining in
  // the same frame share one task.
  switch (sound->state) {
    case kSoundLoaded:
    case kSoundFailed:
      if (!sound->notifyPending) queueNotification(sound);
      break;
    case kSoundWaiting:
    case kSoundLoading:
      break;
    default:
      logMessage(LOG_ERROR, forPlay ? "Audio:PlayCB Invalid state: %d" : "Audio:LoadCB Invalid state: %d",
                 sound->state);
      break;
  }
}

void OpenALAudioEngine::queueNotification(SoundBuffer* sound) {
  sound->notifyPending = true;
  tasks_.add([this, sound] { notifyLoaded(sound); });
}

void OpenALAudioEngine::decode(SoundBuffer* sound) {
  // This state stands until a branch below reaches kSoundLoaded. Error paths only log and fall
  // through to the shared failure step after the branches.
  sound->state = kSoundLoading;
  AudioFileReader reader;
  long code = 0;
  if (!reader.open(sound->path, &code)) {
    logMessage(LOG_ERROR, "Audio:AC Open FAILED, Error = %ld", code);
  } else if (reader.channels() > 2) {
    logMessage(LOG_ERROR, "Audio:Unsupported Format, channel count is greater than stereo");
  } else {
    sound->channels = reader.channels();
    sound->sampleRate = reader.sampleRate();
    sound->format = sound->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    const int bytesPerFrame = sound->bytesPerFrame();
    const int64_t frames = reader.lengthFrames();
    if (frames <= 0) {
      logMessage(LOG_ERROR, "Audio:GetProperty(FileLengthFrames) FAILED, Error = %ld", -1L);
    } else if (frames * bytesPerFrame > SoundBuffer::kStreamThreshold) {
      // Streamed: a 16-bit stereo frame takes 4 bytes, so a sound of more than 262144 frames,
      // about 5.9 s at 44100 Hz, comes here.
      sound->frames = frames;
      sound->decodedSize = frames * bytesPerFrame;
      sound->duration = static_cast<float>(static_cast<double>(frames) / sound->sampleRate);
      // A tenth of a second: 4410 frames at 44100 Hz, or 8820 samples per stereo chunk.
      const int64_t perChunk = static_cast<int64_t>(sound->sampleRate * 0.1);
      if (perChunk > 0) {
        sound->framesPerChunk = perChunk;
        for (auto& chunk : sound->chunks) {
          chunk.assign(static_cast<size_t>(perChunk * sound->channels), 0);
          const int64_t n = reader.read(chunk.data(), perChunk);
          // Trims the chunk to the frames really read, taking a negative count as zero. Later
          // chunks may be short or empty, but an empty first one fails the sound.
          chunk.resize(static_cast<size_t>(std::max<int64_t>(n, 0) * sound->channels));
        }
        if (!sound->chunks[0].empty()) sound->state = kSoundLoaded;
      }
    } else {
      // Whole: read in pieces of 0.3 s. The stated length may be a little
      // off (encoder padding), so what the decoder gives decides.
      std::vector<int16_t> pcm;
      pcm.reserve(static_cast<size_t>(frames * sound->channels));
      // At least one frame, so that the loop can advance, and no more than the stated length.
      const int64_t piece = std::max<int64_t>(1, std::min<int64_t>(frames, static_cast<int64_t>(sound->sampleRate * 0.3)));
      std::vector<int16_t> part(static_cast<size_t>(piece * sound->channels));
      for (;;) {
        const int64_t n = reader.read(part.data(), piece);
        if (n <= 0) break;
        pcm.insert(pcm.end(), part.begin(), part.begin() + n * sound->channels);
        // A file far longer than its header said is cut rather than held
        // whole in memory.
        if (static_cast<int64_t>(pcm.size() * sizeof(int16_t)) > 2 * SoundBuffer::kStreamThreshold) break;
      }
      // From here on the decoded count replaces the stated one, so size and duration match the
      // samples held.
      const int64_t got = static_cast<int64_t>(pcm.size()) / sound->channels;
      if (got <= 0) {
        logMessage(LOG_ERROR, "Audio:decode FAILED, no samples in %s", sound->path.c_str());
      } else {
        sound->frames = got;
        sound->decodedSize = got * bytesPerFrame;
        sound->duration = static_cast<float>(static_cast<double>(got) / sound->sampleRate);
        if (!device_) {
          sound->state = kSoundLoaded;  // nothing to play on, but loaded all the same
        } else {
          // The engine may be suspended with no context current, and the buffer calls need one.
          ALCcontext* restore = ensureCurrent();
          alGetError();
          alGenBuffers(1, &sound->buffer);
          ALenum error = alGetError();
          if (error != AL_NO_ERROR) {
            logMessage(LOG_ERROR, "Audio:Attaching audio to buffer FAILED: %x", error);
          } else {
            sound->hasBuffer = true;
            // OpenAL copies the samples, so pcm can be freed when this block ends.
            alBufferData(sound->buffer, sound->format, pcm.data(), static_cast<ALsizei>(sound->decodedSize),
                         sound->sampleRate);
            error = alGetError();
            if (error != AL_NO_ERROR) {
              logMessage(LOG_ERROR, "Audio:Attaching audio to buffer FAILED: %x", error);
            } else {
              sound->state = kSoundLoaded;
            }
          }
          // Puts back what was current before, which is null during a suspension.
          if (restore != device_->context()) alcMakeContextCurrent(restore);
        }
      }
    }
  }
  reader.close();
  // Every failure ends here: the buffer and chunks are dropped, and a framesPerChunk of 0 makes
  // isStreamed() false.
  if (sound->state != kSoundLoaded) {
    sound->state = kSoundFailed;
    if (sound->hasBuffer) {
      ALCcontext* restore = ensureCurrent();
      alDeleteBuffers(1, &sound->buffer);
      if (device_ && restore != device_->context()) alcMakeContextCurrent(restore);
      sound->hasBuffer = false;
      sound->buffer = 0;
    }
    for (auto& chunk : sound->chunks) chunk.clear();
    sound->framesPerChunk = 0;
  }
  sound->complete = true;
  if (!sound->notifyPending) queueNotification(sound);
}

void OpenALAudioEngine::notifyLoaded(SoundBuffer* sound) {
  // Cleared before the callbacks, so that a player attached inside one can queue the next
  // notification.
  sound->notifyPending = false;
  int32_t event;
  if (sound->state == kSoundLoaded) {
    event = kAudioEventLoaded;
  } else if (sound->state == kSoundFailed) {
    event = kAudioEventLoadFailed;
  } else {
    logMessage(LOG_ERROR, "Audio:LoadCB Invalid state: %d", sound->state);
    return;
  }
  // Taking the lists out first keeps waiters added by a callback out of these loops; they wait for
  // the next notification.
  auto toPlay = std::move(sound->waitingToPlay);
  auto toTell = std::move(sound->waitingForLoad);
  sound->waitingToPlay.clear();
  sound->waitingForLoad.clear();
  // Playback starts before the load event goes out. Players that have since moved to another sound
  // are passed over, and after a failure the waiting plays are dropped.
  for (auto& [player, serial] : toPlay) {
    if (!isLive(player, serial) || player->sound_ != sound) continue;
    if (event == kAudioEventLoaded) player->startPlayback();
  }
  for (auto& [player, serial] : toTell) {
    // An earlier owner's callback may have deleted this player.
    if (!isLive(player, serial)) continue;
    if (AudioPlayerOwner* owner = player->owner()) owner->onPlayerEvent(player, event);
  }
}

void OpenALAudioEngine::update(float /*dt*/) {
  struct Noted {
    AudioPlayer* player;
    uint64_t serial;
    int32_t event;
  };
  std::vector<Noted> noted;
  // The device's media volume is the level of everything played.
  const float level = session_->mediaVolume();
  // No context is current while suspended. listenerGain_ then keeps its old value, so a changed
  // level is applied in the first update after the resume.
  if (device_ && !suspended_ && level != listenerGain_) {
    alListenerf(AL_GAIN, level);
    listenerGain_ = level;
  }
  for (AudioPlayer* player : snapshot(active_)) {
    // A suspended player keeps its time for the resume.
    if (player->suspended_) continue;
    // A finished player is rewound, gives its source back for others and leaves active_. Its owner
    // is told only after this loop.
    if (player->hasFinished()) {
      player->started_ = false;
      player->time_ = 0;
      player->endedEarly_ = false;
      noted.push_back({player, player->serial(), kAudioEventEnded});
      player->releaseSource();
      active_.erase(player);
    } else if (player->takeTimeUpdate()) {
      noted.push_back({player, player->serial(), kAudioEventTimeUpdate});
    }
  }
  // Load callbacks run in here and may delete a player noted above, hence the isLive() check
  // below.
  tasks_.run();
  for (const Noted& n : noted) {
    if (!isLive(n.player, n.serial)) continue;
    if (AudioPlayerOwner* owner = n.player->owner()) owner->onPlayerEvent(n.player, n.event);
  }
}

size_t OpenALAudioEngine::getMemoryUsage() const {
  // Counts fixed sizes per object; decoded samples are not included.
  return kReportedSize + AudioPlayer::kReportedSize * players_.size();
}

void OpenALAudioEngine::suspend() {
  if (suspended_) return;
  suspended_ = true;
  if (runtimeMode() == kRuntimeModeMiniGame) {
    // Here the owners do the pausing, and the flag lets onInterruption() know that it has events
    // to send.
    for (AudioPlayer* player : snapshot(active_)) {
      if (!isLive(player, player->serial())) continue;
      if (AudioPlayerOwner* owner = player->owner()) {
        owner->pauseForSuspend();
        pausedForInterruption_ = true;
      }
    }
  } else {
    for (AudioPlayer* player : snapshot(active_)) player->pause(true);
  }
  // Comes after the pausing, which needs the context to be current.
  if (device_) {
    alcSuspendContext(device_->context());
    alcMakeContextCurrent(nullptr);
  }
  std::string error;
  if (!session_->setActive(false, true, &error)) logMessage(LOG_ERROR, "Audio:setActive %s", error.c_str());
}

void OpenALAudioEngine::resume() {
  if (!suspended_) return;
  suspended_ = false;
  // Session first, then context, then players, because a player can only restart on a current
  // context.
  setUpSession();
  if (device_) {
    alcMakeContextCurrent(device_->context());
    alcProcessContext(device_->context());
  }
  if (runtimeMode() == kRuntimeModeMiniGame) {
    pausedForInterruption_ = false;  // the scripts resume their sounds
  } else {
    for (AudioPlayer* player : snapshot(active_)) {
      if (isLive(player, player->serial()) && player->suspended_) player->play(true);
    }
  }
}

void OpenALAudioEngine::onInterruption(bool began) {
  if (began) {
    // An interruption during a runtime pause leaves interrupted_ unset, so its end does not resume
    // the engine.
    if (suspended_) return;
    interrupted_ = true;
    suspend();
    if (pausedForInterruption_ && context_) context_->sendGlobalEvent("AudioInterruptionBegin");
  } else {
    if (!interrupted_) return;
    interrupted_ = false;
    // Read before resume(), which clears the flag in mini-game mode.
    const bool wasPaused = pausedForInterruption_;
    if (suspended_) resume();
    if (wasPaused && context_) context_->sendGlobalEvent("AudioInterruptionEnd");
    pausedForInterruption_ = false;
  }
}

}  // namespace vorel
