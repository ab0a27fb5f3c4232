#pragma once
// WebSocket connections of scripts.
//
// The script's WebSocket object (WebSocket) drives a WebSocketImpl, whose
// transport (WebSocketTransport) owns the client connection
// (websocket_client.h). Transport events arrive on the connection's own
// thread; the bridge (WebSocketBridge, the base of WebSocketImpl) carries
// each to the main thread, where the script's callback object hears
// onOpen (with the sub-protocol the server chose), onMsg, onError, onClose,
// and onSent (the bytes of a message handed to the network).
//
// The script object and the transport may die in either order. The bridge
// is counted: the WebSocket holds one reference while it has the impl, the
// transport one from its creation until the close event has been carried
// over, and the delivery on its way to the main thread one. owner (the
// WebSocket) is guarded by the bridge's mutex and cleared, on the main
// thread, when the script side lets go; events delivered without an owner
// do nothing.
//
// A peer that sends without pause cannot starve the page: the events wait
// in the bridge's inbox, in order, and one delivery at a time hands the
// main thread at most kMessagesPerDelivery messages (the main-thread
// queue's time budget then leaves the rest of the frame to the page's
// timers and frames). Past kInboxHighMessages messages or kInboxHighBytes
// bytes waiting, the connection stops reading (the peer meets TCP's own
// back-pressure) until the inbox is down to half.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/core/core_object.h"
#include "runtime/websocket/websocket_budget.h"
#include "runtime/websocket/websocket_client.h"

namespace vorel {

class MainThreadQueue;
class NativeContext;
class WebSocket;
class WebSocketImpl;

class WebSocketBridge {
 public:
  static constexpr size_t kMessagesPerDelivery = 64;
  static constexpr size_t kInboxHighMessages = 1024;
  static constexpr size_t kInboxHighBytes = size_t{16} << 20;

  // Steps go to the main-thread queue given (the socket's context's; none:
  // they are dropped as if the queue had closed). The budget given (the
  // context's, if any) counts the bridge while it is alive.
  WebSocketBridge(WebSocket* owner, std::shared_ptr<MainThreadQueue> queue,
                  std::shared_ptr<WebSocketBudget> budget = nullptr);
  virtual ~WebSocketBridge();
  WebSocketBridge(const WebSocketBridge&) = delete;
  WebSocketBridge& operator=(const WebSocketBridge&) = delete;

  void retain() { references_.fetch_add(1, std::memory_order_relaxed); }
  // Deletes the bridge at 0. Any thread.
  void release();
  int32_t references() const { return references_.load(); }

  WebSocket* owner();
  void clearOwner();

  // Transport events, on the transport's thread: each posts a step to the
  // main thread while there is an owner. onClose carries the transport's
  // reference over (or drops it at once when there is no owner).
  void onOpen(std::string protocol);
  void onSent(size_t bytes);
  void onMessage(std::string text);
  void onMessage(std::vector<uint8_t> bytes);
  void onError(std::string description);
  void onClose(int code, std::string reason, bool clean);
  // False while the inbox is full: the connection stops reading until it
  // is asked to go on (resumeReading). Transport's thread.
  bool wantsMoreMessages();

  // Drops what waits in the inbox (a delivery that never ran): the
  // close's reference goes with it.
  void discardInbox();

 protected:
  // The connection may read again. Main thread.
  virtual void resumeReading() {}

 private:
  enum class Step { kOpen, kText, kBinary, kError, kClose, kSent };
  struct Event {
    Step step;
    std::string text;  // a message, an error's description, a close reason, the protocol
    std::vector<uint8_t> bytes;
    int64_t code = 0;  // a close's code, the bytes sent
    bool clean = false;
  };
  // Puts the event in the inbox (kClose with the transport's reference)
  // and, unless one is on its way, gives the delivery to send. Under mutex_.
  std::function<void()> post(Event event);
  // A delivery with a reference of its own, marked as on its way. Under
  // mutex_.
  std::function<void()> takeDelivery();
  // Posts the delivery (if any) to the queue; never under mutex_, since a
  // refused one discards the inbox as it goes.
  void send(std::function<void()> delivery);
  // Main thread: hands the inbox's events over, at most
  // kMessagesPerDelivery messages, and posts the next delivery for the rest.
  void deliver();
  void runStep(const Event& event);
  static bool isMessage(const Event& event) { return event.step == Step::kText || event.step == Step::kBinary; }

  const std::shared_ptr<MainThreadQueue> queue_;

 protected:
  const std::shared_ptr<WebSocketBudget> countedIn_;  // the budget that counts the bridge; may be null

 private:
  std::mutex mutex_;
  WebSocket* owner_;
  std::atomic<int32_t> references_{1};
  std::deque<Event> inbox_;  // under mutex_
  size_t inboxMessages_ = 0;
  size_t inboxBytes_ = 0;
  bool deliveryPosted_ = false;
  bool readingStopped_ = false;
};

// The transport: owns the client connection and reports its events to the
// WebSocketImpl, on which it holds a reference until the connection ended.
class WebSocketTransport : public WebSocketClientListener {
 public:
  // Makes the client for the URL and sub-protocols; takes a reference on
  // the impl. The connection's places (none: unbounded) go back when it ends.
  static std::shared_ptr<WebSocketTransport> initWithUrl(const std::string& url, std::vector<std::string> protocols,
                                                         WebSocketImpl* impl,
                                                         std::unique_ptr<WebSocketBudget::Place> place);
  ~WebSocketTransport() override;

  // Empty, or why the connection could not start (then call onFailed).
  std::string open();
  void close(int code, std::string reason);
  // Closes the connection and waits until it is gone (unless called from
  // the connection's own thread).
  void destroy();
  void sendMessage(std::string text);
  void sendData(std::vector<uint8_t> bytes);
  void resumeReading();

  // The connection's events.
  bool wantsMoreMessages() override;
  void onOpened(std::string protocol) override;
  void onSent(size_t bytes) override;
  void onText(std::string text) override;
  void onBinary(std::vector<uint8_t> bytes) override;
  void onFailed(std::string description) override;
  void onClosed(int code, std::string reason, bool clean) override;

 private:
  WebSocketTransport() = default;
  WebSocketImpl* impl();
  // Stops listening: the connection, its places and the impl are handed
  // back to be let go of outside the lock.
  void detach(std::unique_ptr<WebSocketClient>* socket, std::unique_ptr<WebSocketBudget::Place>* place,
              WebSocketImpl** impl);

  std::mutex mutex_;
  std::unique_ptr<WebSocketClient> websocket_;
  std::unique_ptr<WebSocketBudget::Place> place_;
  WebSocketImpl* wsImpl_ = nullptr;
};

class WebSocketImpl : public WebSocketBridge {
 public:
  using WebSocketBridge::WebSocketBridge;
  // Tells the transport to close, then lets it go.
  ~WebSocketImpl() override;

  // Only once and only for a native context (null: nothing opens). Main
  // thread. The connection starts when the budget the bridge is counted in
  // (its context's network's; none: unbounded) gives it a place; past its
  // bound, or when it cannot start, the socket fails (error, then close
  // 1006).
  // protocols: the sub-protocols asked for.
  void open(const std::string& url, std::vector<std::string> protocols, NativeContext* context);
  // While it still waits for its place, the socket fails at once.
  void close(int code, std::string reason);

  // "host:port" of a ws or wss URL, in lower case: what the budget bounds
  // per host.
  static std::string hostOf(const std::string& url);
  void sendText(std::string text);
  void sendBinary(std::vector<uint8_t> bytes);

 protected:
  void resumeReading() override;

 private:
  // Its place came: the connection starts, unless the page closed it in
  // the meantime.
  void connect(std::unique_ptr<WebSocketBudget::Place> place);
  // The error and the close (1006) of a connection that never started.
  void failBeforeConnecting(const std::string& why);

  // Set and used on the main thread; the destructor may run on the
  // transport's thread, when nothing else uses the impl any more.
  std::shared_ptr<WebSocketTransport> transport_;
  std::string url_;
  std::vector<std::string> protocols_;
  uint64_t waiting_ = 0;  // the budget's name of it while it waits
  bool opened_ = false;
  bool failed_ = false;  // ended before its connection started
};

// The script's WebSocket object. Main thread only.
class WebSocket : public CoreObject {
 public:
  enum State : int32_t { kConnecting = 0, kOpen = 1, kClosing = 2, kClosed = 3 };

  // Connects for the context given (null: no socket opens).
  explicit WebSocket(NativeContext* context) : context_(context) {}
  // The wrapper was collected: the connection is closed and no callback
  // is called any more.
  ~WebSocket() override;

  // protocols: the sub-protocols asked for, separated by commas.
  void open(const std::string& url, const std::string& protocols, CoreObject* callback);
  void sendText(std::string text);
  void sendBinary(std::vector<uint8_t> bytes);
  // code 0: none given.
  void close(int code = 0, std::string reason = std::string());

  // "ws:/h", "ws:\\h" and "ws:h" all become "ws://h".
  static std::string normaliseUrl(const std::string& url);
  // Bytes at or above 0x80, controls, space and the characters a URL may
  // not hold as they are, percent-escaped.
  static std::string escapeUrl(const std::string& url);

  State state() const { return state_; }
  WebSocketImpl* impl() const { return impl_; }

 private:
  friend class WebSocketBridge;
  void stepOpen(const std::string& protocol);
  void stepSent(int64_t bytes);
  void stepText(const std::string& text);
  void stepBinary(const std::vector<uint8_t>& bytes);
  void stepError(const std::string& description);
  // The callback hears onClose(code, reason, wasClean).
  void stepClose(WebSocketBridge* bridge, int code, const std::string& reason, bool clean);

  NativeContext* const context_;
  ScriptRef<CoreObject> callback_;
  WebSocketImpl* impl_ = nullptr;  // one reference while set
  State state_ = kConnecting;
};

}  // namespace vorel
