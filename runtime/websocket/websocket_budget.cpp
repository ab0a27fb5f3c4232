/*
 * Bounds how many WebSocket connections exist at once and how many may be connecting to one host.
 * admit runs a turn with a Place or queues it. A Place returns its connecting slot once connected,
 * or at the latest when destroyed, and its share of the total when destroyed; a returned slot
 * passes to the host's longest waiter.
 */
#include "runtime/websocket/websocket_budget.h"

#include <optional>
#include <utility>

#include "runtime/core/main_thread_queue.h"

namespace vorel {

WebSocketBudget::Place::~Place() { budget_->giveBack(this, true); }

void WebSocketBudget::Place::connected() { budget_->giveBack(this, false); }

bool WebSocketBudget::admit(const std::string& host, Turn turn, uint64_t* waiting) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (alive_ >= kMaxConnections) return false;
  // Waiting connections count too, so withdraw has to take them off again.
  ++alive_;
  size_t& connecting = connecting_[host];
  if (connecting >= kMaxConnectingPerHost) {
    *waiting = nextId_++;
    waiting_.push_back({*waiting, host, std::move(turn)});
    return true;
  }
  ++connecting;
  // The turn may destroy its Place at once, and giveBack locks this mutex.
  lock.unlock();
  *waiting = 0;
  turn(std::unique_ptr<Place>(new Place(shared_from_this(), host)));
  return true;
}

void WebSocketBudget::withdraw(uint64_t waiting) {
  Turn dropped;  // let go of outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->id != waiting) continue;
    dropped = std::move(it->turn);
    waiting_.erase(it);
    --alive_;
    return;
  }
}

size_t WebSocketBudget::alive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return alive_;
}

void WebSocketBudget::giveBack(Place* place, bool whole) {
  std::optional<Waiting> next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (whole) --alive_;
    // The slot goes back once, though a connected Place comes here again when destroyed.
    if (!std::exchange(place->connecting_, false)) return;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
      if (it->host != place->host_) continue;
      next = std::move(*it);
      waiting_.erase(it);
      break;
    }
    if (!next) {
      auto host = connecting_.find(place->host_);
      // Without a waiter the slot is freed; a host at zero leaves the map. When it is passed on,
      // the count stays.
      if (host != connecting_.end() && --host->second == 0) connecting_.erase(host);
      return;
    }
  }
  // The host's connecting place passes to the one that waited longest; its
  // turn comes on the main thread.
  auto turn = std::make_shared<Turn>(std::move(next->turn));
  // Shared so that the lambda can be copied. If it is dropped unrun, the Place's destructor hands
  // the slot on.
  auto given = std::make_shared<std::unique_ptr<Place>>(new Place(shared_from_this(), next->host));
  if (queue_) queue_->post([turn, given] { (*turn)(std::move(*given)); });
}

}  // namespace vorel
