/*
 * Runs one sound for a script: operations go down to an AudioPlayer, and its reports come back
 * through onPlayerEvent() and reach the script as method calls on the callback object. load()
 * replaces the player, and canplay() marks the sound loaded and starts a play that autoplay or an
 * earlier request calls for. An event can run script code that changes or releases this object, so
 * several methods hold a reference across the call and test player_ again after it.
 */
#include "runtime/media/audio/native_audio.h"

#include <cmath>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/media/audio/audio_player.h"
#include "runtime/net/disk_cache.h"
#include "runtime/media/media_system.h"
#include "runtime/files/package_extract.h"

namespace vorel {

namespace {
// Indexed by NativeAudioEvent, so the order must follow the enum: event 3 gives "onTimeUpdate".
const char* const kEventNames[] = {"onCanplay", "onEnd",   "onError",   "onTimeUpdate", "onPlay",
                                   "onPause",   "onStop",  "onWaiting", "onSeeking",    "onSeeked"};
}  // namespace

const char* nativeAudioEventName(int32_t event) {
  if (event < 0 || event >= static_cast<int32_t>(sizeof kEventNames / sizeof kEventNames[0])) return nullptr;
  return kEventNames[event];
}

NativeAudio::NativeAudio(NativeContext* context) : context_(context) {}

NativeAudio::~NativeAudio() {
  destroy();
  callback_.reset();
}

AudioEngine* NativeAudio::engine() const {
  NativeContext* context = context_;
  return context && context->media ? context->media->engine() : nullptr;
}

void NativeAudio::emit(int32_t event) {
  if (!callback_) return;
  if (const char* name = nativeAudioEventName(event)) CoreObject::callMethod(callback_.get(), kScriptNone, name);
}

void NativeAudio::load(const std::string& url) {
  // time_ is not reset, so a position set before a player exists still applies to the first start.
  player_.reset();
  // A play asked for before the sound arrived (the page's script calls
  // play() while the file downloads) still waits: it starts once loaded.
  state_ = kAudioNothingLoaded;
  playing_ = false;
  duration_ = 0;

  AudioEngine* audio = engine();
  if (!audio) {
    logMessage(LOG_ERROR, "Audio: no audio engine to load %s", url.c_str());
    state_ = kAudioFailed;
    emit(kOnError);
    return;
  }
  player_.reset(audio->createPlayer(this));
  // A negative volume_ means the script has set none; the new player then keeps its own.
  if (volume_ >= 0) player_->setVolume(volume_);

  std::string path = url;
  NativeContext* context = context_;
  if (context && context->mode == kRuntimeModeLocalPackage) {
    ResolvedResource resolved;
    DiskCache* cache = context->getDiskCache();
    if (cache && cache->resolve(url, &resolved) && resolved.kind == ResourceKind::Package) {
      std::string disk = extractPackageFileToDisk(cache->files(), resolved.localPath);
      if (!disk.empty()) path = disk;
    }
  }
  player_->load(path);
}

void NativeAudio::play() {
  if (playing_ || state_ == kAudioFailed) return;
  NativeContext* context = context_;
  AudioEngine* audio = engine();
  // In mini-game mode a play during an engine suspension is dropped: no event, and nothing left
  // pending.
  if (audio && audio->isSuspended() && context && context->mode == kRuntimeModeMiniGame) return;
  if (state_ == kAudioLoaded) {
    ObjectRef<CoreObject> keep(this);
    emit(kOnPlay);
    playing_ = true;
    if (player_) {
      // The kept position serves one play(): a pause at 12.5 s stores 12.5, this seek hands it to
      // the player, and the zero below makes a later play() begin at the front unless a position
      // is stored again.
      player_->seek(time_);
      if (time_ > 0) time_ = 0;
      if (volume_ >= 0) player_->setVolume(volume_);
      player_->play(false);
    }
  } else {
    emit(kOnWaiting);
    playPending_ = true;
  }
}

void NativeAudio::startSilently() {
  if (playing_) return;
  playing_ = true;
  if (player_) {
    player_->seek(time_);
    player_->play(false);
  }
}

void NativeAudio::canplay() {
  if (player_ && player_->duration() > 0) duration_ = player_->duration();
  emit(kOnCanplay);
  // Set only after the event: a play() made inside onCanplay during a first load finds the sound
  // not yet loaded, marks itself pending, and is started below.
  state_ = kAudioLoaded;
  if (autoplay_) {
    play();
  } else if (playPending_) {
    // A play asked for before the sound was there starts now, and says so.
    playPending_ = false;
    emit(kOnPlay);
    startSilently();
  }
}

void NativeAudio::onPlayerEvent(AudioPlayer* player, int32_t event) {
  // Reports from a player that load() has already replaced are ignored.
  if (!player || player != player_.get()) return;
  ObjectRef<CoreObject> keep(this);
  switch (event) {
    case kOnTimeUpdate:
      if (timeListeners_ >= 1 && playing_) emit(kOnTimeUpdate);
      break;
    case kOnEnd:
      // Cleared first because startSilently() does nothing while playing_ is true.
      playing_ = false;
      // A looping sound goes round again; it ends only once the loop is off.
      if (loop_) {
        startSilently();
      } else {
        emit(kOnEnd);
      }
      break;
    case kOnCanplay:
      canplay();
      break;
    case kOnError:
      state_ = kAudioFailed;
      playPending_ = false;
      emit(kOnError);
      break;
    default:
      emit(event);
      break;
  }
}

void NativeAudio::pause() {
  if (!playing_) return;
  playing_ = false;
  playPending_ = false;
  if (player_) {
    time_ = player_->currentTime();
    player_->pause(false);
  } else {
    time_ = 0;
  }
  emit(kOnPause);
}

void NativeAudio::stop() {
  if (!playing_) return;
  ObjectRef<CoreObject> keep(this);
  // Cleared before setCurrentTime(), which would otherwise send onWaiting and call canplay()
  // itself.
  playing_ = false;
  playPending_ = false;
  if (player_ && !player_->isStopped()) player_->pause(false);
  emit(kOnStop);
  setCurrentTime(0);
  time_ = 0;
  canplay();
}

// A position the player could only store is also kept in time_, because play() seeks to time_ and
// would otherwise overwrite it. NaN and infinity count as 0.
void NativeAudio::setCurrentTime(double seconds) {
  if (!std::isfinite(seconds)) seconds = 0;
  if (!player_) {
    time_ = static_cast<float>(seconds);
    return;
  }
  ObjectRef<CoreObject> keep(this);
  emit(kOnSeeking);
  if (playing_) emit(kOnWaiting);
  // A callback may have destroyed the player.
  if (player_ && !player_->seek(static_cast<float>(seconds))) time_ = static_cast<float>(seconds);
  emit(kOnSeeked);
  // Answers the onWaiting sent above with onCanplay; playing_ keeps canplay() from starting the
  // sound again.
  if (playing_ && state_ == kAudioLoaded) canplay();
}

void NativeAudio::destroy() {
  if (!player_) return;
  // Released before the player, so nothing the player reports while being deleted reaches the
  // script.
  callback_.reset();
  player_.reset();
  playing_ = false;
  playPending_ = false;
}

void NativeAudio::onLoadError() {
  ObjectRef<CoreObject> keep(this);
  state_ = kAudioFailed;
  playPending_ = false;
  emit(kOnError);
}

void NativeAudio::setCallbackObject(CoreObject* object) { callback_.reset(object); }

void NativeAudio::onSetTimeCallback(bool on) { timeListeners_ += on ? 1 : -1; }

double NativeAudio::duration() const {
  // The player lets its sound go at the end; the sound's length stays.
  const double playing = player_ ? player_->duration() : 0;
  return playing > 0 ? playing : duration_;
}

double NativeAudio::currentTime() const { return player_ ? player_->currentTime() : 0; }

double NativeAudio::volume() const {
  if (player_) return player_->volume();
  return volume_ >= 0 ? volume_ : 1;
}

void NativeAudio::setVolume(double volume) {
  // NaN and negative gains are no volume OpenAL takes.
  if (!std::isfinite(volume) || volume < 0) volume = 0;
  volume_ = static_cast<float>(volume);
  if (player_) player_->setVolume(volume_);
}

}  // namespace vorel
