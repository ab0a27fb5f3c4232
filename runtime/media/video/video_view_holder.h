#pragma once
// The video player behind a script's video object: one player, made at the
// first load and reused for every later one, plays one item (an opened
// video file) at a time. Its pictures are decoded with FFmpeg as the frame
// loop advances it (advanceAll, once per frame from the media system) and
// shown over the whole game view, aspect kept, while the player is
// presented (drawPresented, after the game's picture).
//
// A video's sound plays on a player of the current context's audio engine
// (decoded like any sound, streamed when long), started, paused and moved
// with the pictures; without an engine the video plays silently.
//
// The owner hears, through VideoViewDelegate: the item became ready to play
// (reported in the frame after the load, as a status observation arrives
// later), the item played to its end, and the item failed (it could not be
// opened, or failed while playing). Closing the presented player (a user's
// gesture, passed in by the host with dismiss) counts as the end when the
// item had not ended yet.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/device/audio_session.h"
#include "runtime/media/audio/audio_engine.h"
#include "runtime/media/video/video_decoder.h"
#include "runtime/media/video/video_holders.h"

namespace vorel {

class NativeContext;

class VideoViewDelegate {
 public:
  virtual ~VideoViewDelegate() = default;
  virtual void onVideoCanPlay() = 0;
  virtual void onVideoEnded() = 0;
  virtual void onVideoFailed() = 0;
};

class VideoViewHolder : private AudioPlayerOwner {
 public:
  // An item's sound plays on the media system of the context given (null:
  // the videos play silent); the volume is the audio session of the
  // context's device (none: a session of the holder's own). The player
  // joins the list given, else that of the context's media system (none:
  // nothing advances or draws it).
  VideoViewHolder(VideoViewDelegate* delegate, NativeContext* context,
                  std::shared_ptr<VideoHolders> holders = nullptr);
  ~VideoViewHolder();  // destroy()
  VideoViewHolder(const VideoViewHolder&) = delete;
  VideoViewHolder& operator=(const VideoViewHolder&) = delete;

  // Replaces the item with the file's (the player is made on the first
  // call); the result arrives in a later frame.
  void load(const std::string& path);
  // Presents the player and plays; a video that ended (or was closed)
  // plays again from its start. Nothing without a player. The rectangle is
  // not used: the player covers the whole view.
  void playWithRect(int x, int y, int width, int height);
  void pause();
  void close();  // pauses, as the platform's player does
  double duration() const;     // of the item; 0 without one
  int videoWidth() const;      // of the item's pictures; 0 without one
  int videoHeight() const;
  double currentTime() const;  // of the player; 0 without one
  void setCurrentTime(double seconds);
  // The device's media volume, not a volume of this player.
  float volume() const;
  void setVolume(float volume);
  // Pauses, takes the player off the screen and stops observing the item.
  void destroy();

  // The user closed the presented player.
  void dismiss();

  // One frame of playback (VideoHolders::advanceAll).
  void advance(double seconds);
  // Draws the picture into the bound framebuffer of the current GL
  // context, over a view of that size; false when not presented.
  bool draw(int viewWidth, int viewHeight);
  // When it was presented last, among the players of its list.
  uint64_t presentedOrder() const { return presentedOrder_; }

  bool hasPlayer() const { return hasPlayer_; }
  bool hasItem() const { return decoder_ != nullptr; }
  bool isPlaying() const { return playing_; }
  bool isPresented() const { return presented_; }
  bool itemEnded() const { return itemEnded_; }
  // The picture on screen (null before the first one).
  const VideoFrame* picture() const { return hasPicture_ ? &picture_ : nullptr; }
  // The texture of the picture once drawn (0 before).
  uint32_t texture() const { return texture_; }
  // The sound's player (null without an engine or before a load).
  AudioPlayer* soundPlayer() const { return sound_.get(); }

 private:
  enum class ItemStatus { Unknown, Ready, Failed };

  void onVideoCanPlay();
  void onVideoEnded();
  void onControlDismissing();
  void onPlayStateChanged();
  // Shows the first picture due at or after the time.
  void seekItem(double seconds);
  void releaseGL();
  // The sound follows the pictures: started at the player's time while
  // playing, stopped otherwise.
  void startSound();
  void stopSound();
  void onPlayerEvent(AudioPlayer* player, int32_t event) override;
  void pauseForSuspend() override { stopSound(); }

  VideoViewDelegate* delegate_;
  NativeContext* const context_;
  const std::shared_ptr<device::AudioSession> session_;
  const std::shared_ptr<VideoHolders> holders_;
  bool hasPlayer_ = false;
  std::unique_ptr<VideoDecoder> decoder_;
  ItemStatus status_ = ItemStatus::Unknown;
  bool statusReported_ = true;  // nothing to report before a load
  bool observing_ = false;
  bool itemEnded_ = false;
  bool playing_ = false;
  bool presented_ = false;
  uint64_t presentedOrder_ = 0;
  double time_ = 0;
  VideoFrame picture_;
  bool hasPicture_ = false;
  VideoFrame upcoming_;  // decoded, not due yet
  bool hasUpcoming_ = false;
  bool decoderDrained_ = false;
  uint32_t texture_ = 0;
  bool textureStale_ = true;
  uint32_t program_ = 0;
  std::unique_ptr<AudioPlayer> sound_;
  bool soundReady_ = false;
};

}  // namespace vorel
