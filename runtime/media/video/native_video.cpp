/*
 * Passes a script's video calls down to a VideoViewHolder and carries the holder's reports back up
 * to the script's listeners. canPlay_ and playPending_ join the two directions: a play asked for
 * before the file is ready is only noted, and the ready report starts it. The holder is made in
 * the constructor and dropped only in the destructor, so the methods between use it without a null
 * check.
 */
#include "runtime/media/video/native_video.h"

namespace vorel {

int32_t nativeVideoEventIndex(const std::string& type) {
  if (type == "canplay") return kVideoCanplay;
  if (type == "ended") return kVideoEnded;
  if (type == "error") return kVideoError;
  if (type == "waiting") return kVideoWaiting;
  return -1;
}

NativeVideo::NativeVideo(NativeContext* context) {
  view_.video = this;
  view_.holder = std::make_unique<VideoViewHolder>(this, context);
}

NativeVideo::~NativeVideo() {
  for (ListenerList& list : listeners_) list.clear();
  if (view_.holder) view_.holder->destroy();
  view_.holder.reset();
}

// A pending play is kept: play() and then load() starts the new file once its ready report comes.
void NativeVideo::load() {
  canPlay_ = false;
  view_.holder->load(src_);
}

void NativeVideo::play() {
  if (canPlay_) {
    view_.holder->playWithRect(0, 0, width_, height_);
  } else {
    playPending_ = true;
  }
}

void NativeVideo::pause() {
  playPending_ = false;
  view_.holder->pause();
}

int32_t NativeVideo::videoWidth() const { return view_.holder->videoWidth(); }

int32_t NativeVideo::videoHeight() const { return view_.holder->videoHeight(); }

double NativeVideo::currentTime() const { return view_.holder->currentTime(); }

void NativeVideo::setCurrentTime(double seconds) { view_.holder->setCurrentTime(seconds); }

double NativeVideo::duration() const { return view_.holder->duration(); }

float NativeVideo::volume() const { return view_.holder->volume(); }

void NativeVideo::setVolume(float volume) { view_.holder->setVolume(volume); }

void NativeVideo::addEventListener(const std::string& type, FunctionHandle* listener) {
  const int32_t index = nativeVideoEventIndex(type);
  if (index >= 0) listeners_[index].add(listener, nullptr);
}

void NativeVideo::removeEventListener(const std::string& type, FunctionHandle* listener) {
  const int32_t index = nativeVideoEventIndex(type);
  if (index >= 0) listeners_[index].remove(listener, nullptr);
}

size_t NativeVideo::listenerCount(int32_t event) const {
  return event >= 0 && event < 4 ? listeners_[event].size() : 0;
}

void NativeVideo::dispatch(int32_t event) {
  // A listener may drop the script's last hold on this object.
  ObjectRef<NativeVideo> keep(this);
  const ScriptValue args[2];
  listeners_[event].dispatch(2, args);
}

void NativeVideo::onVideoCanPlay() {
  // dispatch gives up its own hold when it returns, and members are still read after that, so this
  // hold has to span the whole method.
  ObjectRef<NativeVideo> keep(this);
  canPlay_ = true;
  dispatch(kVideoCanplay);
  // A play asked for while the video loaded starts now, unless a listener
  // loaded something else meanwhile.
  if (playPending_ && canPlay_) {
    playPending_ = false;
    view_.holder->playWithRect(0, 0, width_, height_);
  }
}

void NativeVideo::onVideoEnded() { dispatch(kVideoEnded); }

void NativeVideo::onVideoFailed() {
  // Cleared before the listeners run, so that a load() and play() made by one of them leaves its
  // new request pending.
  playPending_ = false;
  dispatch(kVideoError);
}

}  // namespace vorel
