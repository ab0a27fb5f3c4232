#include "runtime/host/render_ticker.h"

#include "runtime/core/native_context.h"
#include "runtime/host/player_interface.h"

namespace vorel {

RenderTicker::RenderTicker(RunLoop& loop) : loop_(loop) {}

RenderTicker::~RenderTicker() {
  stopMainLoop();
  retired_.reset();
}

void RenderTicker::startMainLoop(PlayerInterface* player) {
  player_ = player;
  stopMainLoop();
  startMainLoopInner();
}

void RenderTicker::startMainLoopInner() {
  link_ = std::make_unique<DisplayLink>(loop_, [this] { doCaller(); });
  link_->setRefreshPeriod(refreshPeriod_);
  // A rate above 60 gives an interval of 0; the link treats it as every
  // refresh.
  link_->setFrameInterval(interval_);
  link_->start();
}

void RenderTicker::stopMainLoop() {
  if (!link_) return;
  link_->invalidate();
  // The link may be the caller (a reload from doCaller stops and restarts
  // the loop): keep it until the next stop instead of freeing it under
  // its own call.
  retired_ = std::move(link_);
}

void RenderTicker::setAnimationInterval(double seconds) {
  stopMainLoop();
  interval_ = frameIntervalForSeconds(seconds);
  startMainLoopInner();
}

void RenderTicker::setRefreshPeriod(double seconds) {
  refreshPeriod_ = seconds > 0 ? seconds : 1.0 / 60.0;
  if (link_) link_->setRefreshPeriod(refreshPeriod_);
}

void RenderTicker::doCaller() {
  if (!appActive_ || !player_) return;
  ++ticks_;
  NativeContext* ctx = player_->getContext();
  if (ctx && ctx->pageHasLoaded()) ++gameTicks_;
  if (ctx && ctx->reloadRequested) {
    player_->reload();
  } else {
    player_->update();
  }
}

bool RenderTicker::animationIntervalForRate(float rate, double* seconds) {
  if (!(rate > 0)) return false;
  if (seconds) *seconds = static_cast<double>(1.0f / rate);
  return true;
}

int32_t RenderTicker::frameIntervalForSeconds(double seconds) {
  return static_cast<int32_t>(seconds * 60);
}

}  // namespace vorel
