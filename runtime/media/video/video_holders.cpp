/*
 * Keeps plain pointers to the living video players, which add themselves when constructed and
 * remove themselves when destroyed. Each frame is passed to all of them, while drawing and closing
 * go only to the one presented last.
 */
#include "runtime/media/video/video_holders.h"

#include <algorithm>

#include "runtime/media/video/video_view_holder.h"

namespace vorel {

void VideoHolders::add(VideoViewHolder* holder) { holders_.push_back(holder); }

void VideoHolders::remove(VideoViewHolder* holder) {
  holders_.erase(std::remove(holders_.begin(), holders_.end(), holder), holders_.end());
}

void VideoHolders::advanceAll(double seconds) {
  // A delegate's listener may delete a holder (or make one) while this runs.
  std::vector<VideoViewHolder*> holders = holders_;
  for (VideoViewHolder* holder : holders) {
    // Looks the pointer up before using it, since a deleted holder has left holders_ but not the
    // copy. A holder added meanwhile gets its first frame in the next call.
    if (std::find(holders_.begin(), holders_.end(), holder) != holders_.end()) holder->advance(seconds);
  }
}

VideoViewHolder* VideoHolders::presentedHolder() const {
  VideoViewHolder* top = nullptr;
  for (VideoViewHolder* holder : holders_) {
    // With presented orders 3 and 5, the holder with 5 wins.
    if (holder->isPresented() && (!top || holder->presentedOrder() > top->presentedOrder())) top = holder;
  }
  return top;
}

bool VideoHolders::drawPresented(int viewWidth, int viewHeight) {
  VideoViewHolder* top = presentedHolder();
  return top ? top->draw(viewWidth, viewHeight) : false;
}

bool VideoHolders::dismissPresented() {
  VideoViewHolder* top = presentedHolder();
  if (!top) return false;
  top->dismiss();
  return true;
}

}  // namespace vorel
