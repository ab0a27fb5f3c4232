/*
 * Moves WebSocket traffic between the main thread, where the script object lives, and the
 * connection's own thread. Calls go straight down from WebSocket through WebSocketImpl and
 * WebSocketTransport to the client; events climb back through the bridge's inbox and run as steps
 * in a main-thread delivery. Lifetime rests on the bridge's reference count, and the close event
 * carries the transport's reference, so it comes last for a connection. The bridge releases
 * references and runs steps outside its mutex. A connection that is refused, or closed while it
 * waits for a place, reports through the same inbox.
 */
#include "runtime/websocket/websocket.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "platform/foundation/log.h"
#include "platform/foundation/percent_escape.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/native_context.h"
#include "runtime/net/network.h"

namespace vorel {

namespace {

// A reference on a bridge that a queued step owns; dropped when the step
// has run, or when an unrun step is thrown away.
struct BridgeReference {
  // Adopts a reference that has already been counted: takeDelivery retains first, and nothing is
  // retained here.
  explicit BridgeReference(WebSocketBridge* bridge) : bridge(bridge) {}
  ~BridgeReference() {
    if (bridge) bridge->release();
  }
  // A copy would release the same reference a second time.
  BridgeReference(const BridgeReference&) = delete;
  BridgeReference& operator=(const BridgeReference&) = delete;
  WebSocketBridge* bridge;
};

// A delivery that is thrown away unrun (no main-thread queue any more)
// drops what waits with it.
struct Delivery {
  explicit Delivery(WebSocketBridge* bridge) : reference(bridge) {}
  ~Delivery() {
    // The destructor body runs before the members go, so reference still keeps the bridge alive
    // while the inbox is discarded.
    if (!ran) reference.bridge->discardInbox();
  }
  BridgeReference reference;
  bool ran = false;
};

}  // namespace

// ---- bridge -------------------------------------------------------------------

WebSocketBridge::WebSocketBridge(WebSocket* owner, std::shared_ptr<MainThreadQueue> queue,
                                 std::shared_ptr<WebSocketBudget> budget)
    : queue_(std::move(queue)), countedIn_(std::move(budget)), owner_(owner) {
  if (countedIn_) countedIn_->bridgeMade();
}

WebSocketBridge::~WebSocketBridge() {
  if (countedIn_) countedIn_->bridgeGone();
}

void WebSocketBridge::release() {
  // The release half publishes this thread's last writes to the bridge; the acquire half lets the
  // thread that deletes it see them.
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

WebSocket* WebSocketBridge::owner() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The lock covers the read, not the later use of the pointer. It stays good on the main thread
  // because the WebSocket lives and dies there.
  return owner_;
}

void WebSocketBridge::clearOwner() {
  std::lock_guard<std::mutex> lock(mutex_);
  owner_ = nullptr;
}

void WebSocketBridge::onOpen(std::string protocol) {
  // Declared outside the locked block so that send runs after the unlock: a refused delivery locks
  // mutex_ again in discardInbox, which would deadlock. The other events follow the same pattern.
  std::function<void()> delivery;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (owner_) delivery = post({Step::kOpen, std::move(protocol), {}, 0, false});
  }
  send(std::move(delivery));
}

void WebSocketBridge::onSent(size_t bytes) {
  std::function<void()> delivery;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The byte count travels in code, and the step does not count towards the inbox limits, which
    // cover text and binary messages.
    if (owner_) delivery = post({Step::kSent, std::string(), {}, static_cast<int64_t>(bytes), false});
  }
  send(std::move(delivery));
}

void WebSocketBridge::onMessage(std::string text) {
  std::function<void()> delivery;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (owner_) delivery = post({Step::kText, std::move(text), {}, 0, false});
  }
  send(std::move(delivery));
}

void WebSocketBridge::onMessage(std::vector<uint8_t> bytes) {
  std::function<void()> delivery;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (owner_) delivery = post({Step::kBinary, std::string(), std::move(bytes), 0, false});
  }
  send(std::move(delivery));
}

void WebSocketBridge::onError(std::string description) {
  std::function<void()> delivery;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An error leaves the transport's reference alone; the close that follows it gives that up.
    if (owner_) delivery = post({Step::kError, std::move(description), {}, 0, false});
  }
  send(std::move(delivery));
}

void WebSocketBridge::onClose(int code, std::string reason, bool clean) {
  std::function<void()> delivery;
  // An empty delivery cannot tell whether the close was queued, since post also returns none when
  // a delivery is already on its way. Hence a flag of its own.
  bool carried = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (owner_) {
      delivery = post({Step::kClose, std::move(reason), {}, code, clean});
      carried = true;
    }
  }
  if (carried) {
    send(std::move(delivery));
    return;
  }
  // Nobody listens any more: the transport's reference goes now (outside
  // the lock, since it may be the last).
  release();
}

bool WebSocketBridge::wantsMoreMessages() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (inboxMessages_ < kInboxHighMessages && inboxBytes_ < kInboxHighBytes) return true;
  // Remembered under the same lock as the counts, so deliver cannot drain the inbox between the
  // refusal and the note that reading must be resumed.
  readingStopped_ = true;
  return false;
}

std::function<void()> WebSocketBridge::post(Event event) {
  if (isMessage(event)) {
    ++inboxMessages_;
    // deliver takes the same sum off again, so an event must not change while it waits in the
    // inbox.
    inboxBytes_ += event.text.size() + event.bytes.size();
  }
  inbox_.push_back(std::move(event));
  // No second delivery is needed while one is on its way: it empties the inbox under the same
  // mutex and will find this event too.
  return deliveryPosted_ ? std::function<void()>() : takeDelivery();
}

std::function<void()> WebSocketBridge::takeDelivery() {
  deliveryPosted_ = true;
  retain();
  // std::function needs a copyable callable and Delivery is not one. Through the shared pointer,
  // copies of the lambda share one ran flag and one bridge reference, dropped with the last copy.
  auto delivery = std::make_shared<Delivery>(this);
  return [delivery] {
    // Set before the call: deliver may already have queued a follow-up delivery, and an unset flag
    // would make the destructor discard the events meant for it.
    delivery->ran = true;
    delivery->reference.bridge->deliver();
  };
}

void WebSocketBridge::send(std::function<void()> delivery) {
  if (!delivery) return;
  // A refused delivery (the run's queue closed) is destroyed right here,
  // outside the lock, and discards the inbox; the bridge may go with it,
  // so nothing of it is touched afterwards.
  if (queue_) {
    queue_->post(std::move(delivery));
  } else {
    delivery = nullptr;
  }
}

void WebSocketBridge::deliver() {
  // Counts messages, not events, so an open, sent, error or close step still runs after the 64th
  // message. With 100 texts and a close waiting, this turn runs 64 texts and the next one 36 and
  // the close.
  size_t messages = 0;
  bool resume = false;
  std::function<void()> rest;
  for (;;) {
    Event event;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const bool message = !inbox_.empty() && isMessage(inbox_.front());
      if (inbox_.empty() || (message && messages == kMessagesPerDelivery)) {
        // Cleared, and set again by takeDelivery if events remain, within one lock. An event
        // arriving from the transport thus sees a true state and is not stranded in the inbox.
        deliveryPosted_ = false;
        if (!inbox_.empty()) rest = takeDelivery();  // the rest in a later turn of the queue
        // Both counts must be down to half, 512 messages and 8 MiB, so reading does not flip on
        // and off at the limit. From 1024 small messages with none arriving, that takes eight
        // deliveries of 64.
        if (readingStopped_ && inboxMessages_ <= kInboxHighMessages / 2 && inboxBytes_ <= kInboxHighBytes / 2) {
          readingStopped_ = false;
          resume = true;
        }
        break;
      }
      event = std::move(inbox_.front());
      inbox_.pop_front();
      if (message) {
        ++messages;
        --inboxMessages_;
        inboxBytes_ -= event.text.size() + event.bytes.size();
      }
    }
    // Run without the lock, so script code may call back into the socket and the transport may go
    // on adding events.
    runStep(event);
    // stepClose may already have dropped the script's reference. The running delivery's own one
    // keeps the bridge alive for the rest of this loop.
    if (event.step == Step::kClose) release();  // the transport's reference, carried by the close
  }
  // After a close step, or once the script let go, there is no owner and reading is not resumed.
  if (resume && owner()) resumeReading();
  send(std::move(rest));
}

void WebSocketBridge::discardInbox() {
  std::deque<Event> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapped out so that the events are destroyed and the close's reference is released after the
    // unlock.
    dropped.swap(inbox_);
    inboxMessages_ = 0;
    inboxBytes_ = 0;
    // Lets the next event post a fresh delivery instead of waiting for the one that was thrown
    // away.
    deliveryPosted_ = false;
  }
  for (const Event& event : dropped) {
    if (event.step == Step::kClose) release();
  }
}

void WebSocketBridge::runStep(const Event& event) {
  // The script side may have let go since the event came.
  WebSocket* socket = owner();
  if (!socket) return;
  switch (event.step) {
    case Step::kOpen:
      socket->stepOpen(event.text);
      break;
    case Step::kSent:
      socket->stepSent(event.code);
      break;
    case Step::kText:
      socket->stepText(event.text);
      break;
    case Step::kBinary:
      socket->stepBinary(event.bytes);
      break;
    case Step::kError:
      socket->stepError(event.text);
      break;
    case Step::kClose:
      // The bridge passes itself so that stepClose can tell whether the socket still holds this
      // one.
      socket->stepClose(this, static_cast<int>(event.code), event.text, event.clean);
      break;
  }
}

// ---- transport -------------------------------------------------------------------

std::shared_ptr<WebSocketTransport> WebSocketTransport::initWithUrl(const std::string& url,
                                                                    std::vector<std::string> protocols,
                                                                    WebSocketImpl* impl,
                                                                    std::unique_ptr<WebSocketBudget::Place> place) {
  // The constructor is private, which rules out std::make_shared.
  std::shared_ptr<WebSocketTransport> transport(new WebSocketTransport());
  transport->websocket_ = WebSocketClient::create(url, std::move(protocols), transport);
  transport->place_ = std::move(place);
  transport->wsImpl_ = impl;
  // This is the transport's reference; it goes with the close event, through detach and the
  // bridge's onClose.
  if (impl) impl->retain();
  return transport;
}

WebSocketTransport::~WebSocketTransport() = default;

std::string WebSocketTransport::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Runs under mutex_, so the client must not report an event from inside this call on the same
  // thread: the handlers take the same mutex. A failure to start is therefore returned, and the
  // caller reports it afterwards.
  return websocket_ ? websocket_->open() : std::string();
}

void WebSocketTransport::close(int code, std::string reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (websocket_) websocket_->close(code, std::move(reason));
}

void WebSocketTransport::destroy() {
  std::unique_ptr<WebSocketClient> socket;
  std::unique_ptr<WebSocketBudget::Place> place;
  {
    // Taken out under the lock, ended after it: an event handler on the connection's thread may
    // need mutex_ to finish, and waiting for that thread with the lock held would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    socket = std::move(websocket_);
    place = std::move(place_);
  }
  socket.reset();  // closes and waits, outside the lock
}

void WebSocketTransport::sendMessage(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (websocket_) websocket_->sendText(std::move(text));
}

void WebSocketTransport::sendData(std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (websocket_) websocket_->sendBinary(std::move(bytes));
}

void WebSocketTransport::resumeReading() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (websocket_) websocket_->resumeReading();
}

bool WebSocketTransport::wantsMoreMessages() {
  // impl() lets go of the transport's mutex before the bridge takes its own, so the two are not
  // nested. Without a bridge nothing limits the reading.
  WebSocketImpl* bridge = impl();
  return !bridge || bridge->wantsMoreMessages();
}

WebSocketImpl* WebSocketTransport::impl() {
  std::lock_guard<std::mutex> lock(mutex_);
  return wsImpl_;
}

void WebSocketTransport::detach(std::unique_ptr<WebSocketClient>* socket,
                                std::unique_ptr<WebSocketBudget::Place>* place, WebSocketImpl** impl) {
  // All three leave under one lock, so if a failure and a close both arrive, one of them gets the
  // impl and the other finds null. The reference is thus given up once.
  std::lock_guard<std::mutex> lock(mutex_);
  *socket = std::move(websocket_);
  *place = std::move(place_);
  *impl = std::exchange(wsImpl_, nullptr);
}

// The events come one at a time on the connection's thread. While wsImpl_
// is set the transport holds a reference on it, and only the close and
// failure events below let that reference go, so the impl stays valid for
// the other events.
void WebSocketTransport::onOpened(std::string protocol) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Gives the host's connecting slot to the next in line; the place itself stays, since the
    // connection still counts towards the total.
    if (place_) place_->connected();
  }
  if (WebSocketImpl* bridge = impl()) bridge->onOpen(std::move(protocol));
}

void WebSocketTransport::onSent(size_t bytes) {
  if (WebSocketImpl* bridge = impl()) bridge->onSent(bytes);
}

void WebSocketTransport::onText(std::string text) {
  if (WebSocketImpl* bridge = impl()) bridge->onMessage(std::move(text));
}

void WebSocketTransport::onBinary(std::vector<uint8_t> bytes) {
  if (WebSocketImpl* bridge = impl()) bridge->onMessage(std::move(bytes));
}

void WebSocketTransport::onFailed(std::string description) {
  std::unique_ptr<WebSocketClient> socket;
  std::unique_ptr<WebSocketBudget::Place> place;
  WebSocketImpl* bridge = nullptr;
  detach(&socket, &place, &bridge);
  // The connection ends first, then its place goes back, and then the script is told. A script
  // that opens a new socket from onClose no longer has this one counted against it.
  socket.reset();
  place.reset();
  if (!bridge) return;
  bridge->onError(std::move(description));
  // 1006 is the WebSocket standard's code for a connection lost without a close handshake. The
  // call gives up the transport's reference, so bridge must not be used after it.
  bridge->onClose(1006, std::string(), false);
}

void WebSocketTransport::onClosed(int code, std::string reason, bool clean) {
  std::unique_ptr<WebSocketClient> socket;
  std::unique_ptr<WebSocketBudget::Place> place;
  WebSocketImpl* bridge = nullptr;
  detach(&socket, &place, &bridge);
  socket.reset();
  place.reset();
  if (bridge) bridge->onClose(code, std::move(reason), clean);
}

// ---- impl -------------------------------------------------------------------

WebSocketImpl::~WebSocketImpl() {
  if (transport_) {
    transport_->destroy();
    transport_.reset();
  }
}

void WebSocketImpl::open(const std::string& url, std::vector<std::string> protocols, NativeContext* context) {
  if (opened_) return;
  opened_ = true;
  protocols_ = std::move(protocols);
  if (!context) {
    logMessage(LOG_WARNING, "WebSocket: no runtime to open %s", url.c_str());
    return;
  }
  url_ = WebSocket::escapeUrl(url);
  if (!countedIn_) {
    connect(nullptr);
    return;
  }
  // The turn holds a reference until it ran or was withdrawn.
  retain();
  // The deleter releases instead of deleting, so however often the turn is copied, the one
  // reference retained above goes back once.
  std::shared_ptr<WebSocketImpl> self(this, [](WebSocketImpl* impl) { impl->release(); });
  // Either connect runs before admit returns, or the turn is queued and waiting_ receives its id.
  // False means the total bound is reached and the turn is dropped unrun.
  const bool admitted =
      countedIn_->admit(hostOf(url_), [self](std::unique_ptr<WebSocketBudget::Place> place) { self->connect(std::move(place)); },
                     &waiting_);
  if (!admitted) {
    const std::string why = "more than " + std::to_string(WebSocketBudget::kMaxConnections) +
                            " WebSocket connections at once: " + url_ + " is refused";
    logMessage(LOG_ERROR, "%s", why.c_str());
    failBeforeConnecting(why);
  }
}

void WebSocketImpl::connect(std::unique_ptr<WebSocketBudget::Place> place) {
  // The id is spent; a later close must not try to withdraw it.
  waiting_ = 0;
  if (failed_) return;  // closed while it waited: its place goes back
  transport_ = WebSocketTransport::initWithUrl(url_, protocols_, this, std::move(place));
  const std::string why = transport_->open();
  // Reported after open has returned, because detach locks the mutex that open held. transport_
  // stays set but has no client, so later sends and closes do nothing.
  if (!why.empty()) transport_->onFailed(why);
}

void WebSocketImpl::failBeforeConnecting(const std::string& why) {
  // Stops a turn still to come in connect and makes a further close do nothing.
  failed_ = true;
  // The close carries a reference over, as a transport's does.
  retain();
  // With the owner already cleared, as from the WebSocket destructor, the error is dropped and
  // onClose releases the reference just taken.
  onError(why);
  onClose(1006, std::string(), false);
}

std::string WebSocketImpl::hostOf(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  // std::tolower is undefined for negative values, which a plain char may hold.
  for (char& c : authority) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return authority;
}

void WebSocketImpl::close(int code, std::string reason) {
  if (transport_) {
    transport_->close(code, std::move(reason));
    return;
  }
  // Still waiting for its place (or refused already): it fails now.
  if (!opened_ || failed_) return;
  // The turn may have left the waiting list for the main-thread queue already. Then nothing is
  // found here, and connect sees failed_ instead.
  if (countedIn_ && waiting_) countedIn_->withdraw(waiting_);
  waiting_ = 0;
  // The caller's code and reason are not used here: the script hears an error and then 1006.
  failBeforeConnecting("the connection was closed before it was established");
}

void WebSocketImpl::sendText(std::string text) {
  // Without a transport, as while waiting for a place, the text is dropped and not kept for later.
  if (transport_) transport_->sendMessage(std::move(text));
}

void WebSocketImpl::sendBinary(std::vector<uint8_t> bytes) {
  if (transport_) transport_->sendData(std::move(bytes));
}

void WebSocketImpl::resumeReading() {
  if (transport_) transport_->resumeReading();
}

// ---- script object -------------------------------------------------------------

WebSocket::~WebSocket() {
  if (impl_) {
    WebSocketImpl* impl = std::exchange(impl_, nullptr);
    // The owner goes first, so that nothing caused by the close below can reach the dying object.
    // The impl itself may live on until the transport's close event has passed.
    impl->clearOwner();
    impl->close(0, std::string());
    impl->release();
  }
}

std::string WebSocket::normaliseUrl(const std::string& url) {
  if (url.empty()) return url;
  size_t colon = url.find(':');
  if (colon == std::string::npos) colon = 0;
  size_t end = colon + 1;
  while (end < url.size() && (url[end] == '/' || url[end] == '\\')) ++end;
  return url.substr(0, colon) + "://" + url.substr(end);
}

std::string WebSocket::escapeUrl(const std::string& url) {
  return percentEscape(url, [](unsigned char c) {
    // The percent sign passes, so a URL that is already escaped is not escaped twice: "a%20b"
    // stays, and "a b" becomes "a%20b".
    return c > 0x20 && c < 0x7F && !std::strchr("\"<>\\^`{|}", c);
  });
}

void WebSocket::open(const std::string& url, const std::string& protocols, CoreObject* callback) {
  // Replaced even when a connection exists, so a second open changes who listens and nothing else.
  callback_.reset(callback);
  if (impl_) return;
  // "a, b" or "a,b": the names, in order.
  std::vector<std::string> asked;
  size_t start = 0;
  while (start <= protocols.size()) {
    size_t end = protocols.find(',', start);
    if (end == std::string::npos) end = protocols.size();
    size_t first = start;
    size_t last = end;
    while (first < last && protocols[first] == ' ') ++first;
    while (last > first && protocols[last - 1] == ' ') --last;
    // Names that are empty after trimming are skipped: "a,,b" asks for a and b, and an empty list
    // asks for none.
    if (last > first) asked.push_back(protocols.substr(first, last - first));
    start = end + 1;
  }
  // A new bridge starts with a count of one, which is the reference impl_ stands for.
  impl_ = new WebSocketImpl(this, mainQueueOf(context_),
                            context_ && context_->network ? context_->network->webSocketBudget() : nullptr);
  impl_->open(normaliseUrl(url), std::move(asked), context_);
}

void WebSocket::sendText(std::string text) {
  if (impl_) impl_->sendText(std::move(text));
}

void WebSocket::sendBinary(std::vector<uint8_t> bytes) {
  if (impl_) impl_->sendBinary(std::move(bytes));
}

void WebSocket::close(int code, std::string reason) {
  // A repeated close, or one after the end, does nothing, so the first code and reason stand.
  if (state_ != kConnecting && state_ != kOpen) return;
  state_ = kClosing;
  if (impl_) impl_->close(code, std::move(reason));
}

void WebSocket::stepOpen(const std::string& protocol) {
  // An open event that was under way when the page closed the socket must not turn kClosing back
  // into kOpen.
  if (state_ != kConnecting) return;
  state_ = kOpen;
  ScriptValue arg = ScriptValue::fromString(protocol);
  CoreObject::callInternedMethod(callback_.get(), kScriptNone, kNameOnOpen, 1, &arg);
}

// What the page counts as waiting to be sent goes down as messages leave.
void WebSocket::stepSent(int64_t bytes) {
  // Still passed on while closing, unlike messages, since data sent before the close may yet
  // leave.
  if (state_ == kClosed) return;
  ScriptValue arg = ScriptValue::number(static_cast<double>(bytes));
  CoreObject::callMethod(callback_.get(), kScriptNone, "onSent", 1, &arg);
}

// Once the page closed the socket (closing), messages still on their way
// are dropped, as a browser drops them.
void WebSocket::stepText(const std::string& text) {
  if (state_ != kOpen) return;
  ScriptValue arg = ScriptValue::fromString(text);
  CoreObject::callInternedMethod(callback_.get(), kScriptNone, kNameOnMsg, 1, &arg);
}

void WebSocket::stepBinary(const std::vector<uint8_t>& bytes) {
  if (state_ != kOpen) return;
  // An empty vector may return a null data pointer; this gives the array a real address with
  // length 0.
  static const uint8_t kNoBytes[1] = {0};
  ScriptValue arg =
      ScriptValue::fromTypedArray(kScriptArrayBuffer, bytes.empty() ? kNoBytes : bytes.data(), bytes.size());
  CoreObject::callInternedMethod(callback_.get(), kScriptNone, kNameOnMsg, 1, &arg);
}

void WebSocket::stepError(const std::string& description) {
  if (state_ == kClosed) return;
  ScriptValue arg = ScriptValue::fromString(description);
  CoreObject::callInternedMethod(callback_.get(), kScriptNone, kNameOnError, 1, &arg);
}

void WebSocket::stepClose(WebSocketBridge* bridge, int code, const std::string& reason, bool clean) {
  if (state_ == kClosed) return;
  // Set before the callback runs, so script code inside onClose already sees the socket closed.
  state_ = kClosed;
  bridge->clearOwner();
  if (impl_ == bridge) {
    impl_ = nullptr;
    bridge->release();  // the step still holds the transport's reference
  }
  // The callback hears the close, then is let go of (a callback set again
  // from inside onClose is kept).
  ScriptRef<CoreObject> callback = std::move(callback_);
  ScriptValue args[3] = {ScriptValue::number(code), ScriptValue::fromString(reason), ScriptValue::boolean(clean)};
  // The local reference keeps the callback object alive during the call, whatever the script does
  // to the socket.
  CoreObject::callInternedMethod(callback.get(), kScriptNone, kNameOnClose, 3, args);
}

}  // namespace vorel
