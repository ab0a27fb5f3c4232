#pragma once
// The video players of one context: its media system owns the list and
// advances them with its frames, and the present step draws the one on top.
// Each player keeps the list (shared) while it lives, since a script's
// video may outlive the run's media system. Main thread only.

#include <cstdint>
#include <vector>

namespace vorel {

class VideoViewHolder;

class VideoHolders {
 public:
  void add(VideoViewHolder* holder);
  void remove(VideoViewHolder* holder);
  // Orders the presented players: the latest presented is on top.
  uint64_t nextPresentOrder() { return ++presentOrder_; }

  // One frame of playback for every live player.
  void advanceAll(double seconds);
  // The player on top of the others, or null when none is presented.
  VideoViewHolder* presentedHolder() const;
  // Draws the picture of the player on top into the bound framebuffer of
  // the current GL context, over a view of that size; false when none is
  // presented.
  bool drawPresented(int viewWidth, int viewHeight);
  // The host's close gesture (a back or escape key) for the player on top;
  // false when none is presented.
  bool dismissPresented();

 private:
  std::vector<VideoViewHolder*> holders_;
  uint64_t presentOrder_ = 0;
};

}  // namespace vorel
