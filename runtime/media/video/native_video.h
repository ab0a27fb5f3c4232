#pragma once
// The native object behind a script's video (the script class NativeVideo):
// its size and source text as the script set them, the video view with its
// player, and the script listeners of the player's events "canplay",
// "ended", "error" and "waiting" (the last is never sent). Listeners are
// called with two empty arguments. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/core/core_object.h"
#include "runtime/media/video/video_view_holder.h"

namespace vorel {

class NativeVideo;

// The native video with its player view (held).
struct VideoView {
  NativeVideo* video = nullptr;
  std::unique_ptr<VideoViewHolder> holder;
};

enum NativeVideoEvent : int32_t {
  kVideoCanplay = 0,
  kVideoEnded = 1,
  kVideoError = 2,
  kVideoWaiting = 3,
};
// The list index of an event type name, or -1 for a name that has none.
int32_t nativeVideoEventIndex(const std::string& type);

class NativeVideo : public CoreObject, public VideoViewDelegate {
 public:
  // Plays on the media system of the context given (null: silent).
  explicit NativeVideo(NativeContext* context);
  // Clears the listener lists, destroys the view.
  ~NativeVideo() override;

  // Loads the file named by src.
  void load();
  // Presents the player and plays; before "canplay", once it comes.
  void play();
  void pause();
  // The size of the loaded video's pictures; 0 before one is open.
  int32_t videoWidth() const;
  int32_t videoHeight() const;
  double currentTime() const;
  void setCurrentTime(double seconds);
  double duration() const;
  // The media volume of the run's device.
  float volume() const;
  void setVolume(float volume);
  // The same function is added once; other types do nothing.
  void addEventListener(const std::string& type, FunctionHandle* listener);
  void removeEventListener(const std::string& type, FunctionHandle* listener);

  const std::string& src() const { return src_; }
  void setSrc(const std::string& src) { src_ = src; }
  int32_t width() const { return width_; }
  void setWidth(int32_t width) { width_ = width; }
  int32_t height() const { return height_; }
  void setHeight(int32_t height) { height_ = height; }
  bool canPlay() const { return canPlay_; }
  size_t listenerCount(int32_t event) const;
  VideoViewHolder* holder() const { return view_.holder.get(); }

  // VideoViewDelegate: the player's reports.
  void onVideoCanPlay() override;
  void onVideoEnded() override;
  void onVideoFailed() override;

 private:
  void dispatch(int32_t event);

  ListenerList listeners_[4];
  VideoView view_;
  std::string src_;
  bool canPlay_ = false;
  bool playPending_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

}  // namespace vorel
