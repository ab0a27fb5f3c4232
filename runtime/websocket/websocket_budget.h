#pragma once
// How many WebSocket connections a page may have, bounded as browsers bound
// them: every connection has a thread of its own, so at most
// kMaxConnections are alive in all (a page opening thousands gets errors
// past that, not thousands of threads), and at most kMaxConnectingPerHost
// connect to one host at a time; the others wait their turn without a
// thread, in the order they were opened.
//
// Admission and withdrawal happen on the main thread; a connection gives
// its places back from any thread (its own, as it ends), and a waiting
// connection's turn then runs on the main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vorel {

class MainThreadQueue;

class WebSocketBudget : public std::enable_shared_from_this<WebSocketBudget> {
 public:
  static constexpr size_t kMaxConnections = 255;
  static constexpr size_t kMaxConnectingPerHost = 6;

  // A connection's places: one among all, and one of its host's while it
  // connects. Destroying it gives back what it still holds.
  class Place {
   public:
    ~Place();
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    // The connection opened: its connecting place goes to the next one
    // waiting for the host. Any thread.
    void connected();

   private:
    friend class WebSocketBudget;
    Place(std::shared_ptr<WebSocketBudget> budget, std::string host)
        : budget_(std::move(budget)), host_(std::move(host)) {}
    std::shared_ptr<WebSocketBudget> budget_;
    std::string host_;
    bool connecting_ = true;  // under the budget's mutex
  };
  using Turn = std::function<void(std::unique_ptr<Place>)>;

  // Turns that wait run from the queue given (the run's main-thread
  // queue; none: they are dropped).
  static std::shared_ptr<WebSocketBudget> create(std::shared_ptr<MainThreadQueue> queue) {
    return std::shared_ptr<WebSocketBudget>(new WebSocketBudget(std::move(queue)));
  }

  // Main thread. A connection to host (its "host:port"): turn runs before
  // admit returns when the host has a connecting place free, or later on
  // the main thread when one frees (*waiting then names it for withdraw).
  // False, with nothing run, when kMaxConnections are alive already.
  bool admit(const std::string& host, Turn turn, uint64_t* waiting);
  // Main thread: a waiting connection leaves (closed or gone); its turn
  // never runs. Nothing when it is not waiting any more.
  void withdraw(uint64_t waiting);

  size_t alive() const;

  // The run's socket bridges still alive (a bridge outlives its place
  // until the last thread that holds it lets go): counted so that a run
  // can tell none is left behind. Any thread.
  void bridgeMade() { bridges_.fetch_add(1, std::memory_order_relaxed); }
  void bridgeGone() { bridges_.fetch_sub(1, std::memory_order_acq_rel); }
  int32_t bridgesAlive() const { return bridges_.load(std::memory_order_acquire); }

 private:
  explicit WebSocketBudget(std::shared_ptr<MainThreadQueue> queue) : queue_(std::move(queue)) {}
  // What the place still holds of its host's connecting places, and with
  // whole its place among all, is given back (any thread); the connecting
  // place passes to the next one waiting for the host.
  void giveBack(Place* place, bool whole);

  struct Waiting {
    uint64_t id;
    std::string host;
    Turn turn;
  };
  const std::shared_ptr<MainThreadQueue> queue_;
  mutable std::mutex mutex_;
  size_t alive_ = 0;  // connections with a place among all, waiting ones too
  std::atomic<int32_t> bridges_{0};
  std::map<std::string, size_t> connecting_;
  std::deque<Waiting> waiting_;
  uint64_t nextId_ = 1;
};

}  // namespace vorel
