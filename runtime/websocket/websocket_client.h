#pragma once
// One WebSocket client connection (ws:// and wss://): the handshake, the
// framing and TLS live behind this small interface, in one source file.
//
// Every connection has its own thread; the listener hears its events there,
// one at a time and in order. After onFailed or onClosed nothing more is
// heard. wss peers must present a certificate that the system's trust
// store (or the file named by SSL_CERT_FILE) vouches for, issued for the
// URL's host. A message from the peer larger than kMaxMessageBytes fails
// the connection before any memory is taken for it. A peer that breaks the
// protocol (a masked frame, bad UTF-8 in a text, reserved bits, an unknown
// opcode, a control frame over 125 bytes, a stray continuation, a close
// code no endpoint may send) fails the connection at once.
//
// The calls are thread-safe. Destroying the client closes the connection
// (politely when it is open, giving the peer about a second to answer) and
// waits for its thread, unless it happens on that thread itself (from an
// event), in which case the thread finishes on its own; either way no event
// reaches the listener after the destructor returned.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorel {

class WebSocketClientListener {
 public:
  virtual ~WebSocketClientListener() = default;
  // protocol: the sub-protocol the peer chose ("" when none was asked for).
  virtual void onOpened(std::string protocol) = 0;
  virtual void onText(std::string text) = 0;
  virtual void onBinary(std::vector<uint8_t> bytes) = 0;
  // The connection could not be made or broke; description says why.
  virtual void onFailed(std::string description) = 0;
  // The closing handshake finished (clean) or the peer's close arrived.
  virtual void onClosed(int code, std::string reason, bool clean) = 0;
  // Asked after each message: false stops reading until resumeReading.
  virtual bool wantsMoreMessages() { return true; }
  // A message of that many bytes was handed to the network.
  virtual void onSent(size_t /*bytes*/) {}
};

class WebSocketClient {
 public:
  static constexpr size_t kMaxMessageBytes = 16u << 20;
  static constexpr size_t kMaxQueuedSendBytes = size_t{64} << 20;

  // The URL as given (ws or wss scheme); nothing happens before open.
  // protocols: the sub-protocols asked for, in order of preference (each an
  // HTTP token); when there are any the peer must choose one of them, and
  // when there are none it must choose none, or the connection fails.
  static std::unique_ptr<WebSocketClient> create(std::string url, std::vector<std::string> protocols,
                                                 std::shared_ptr<WebSocketClientListener> listener);
  virtual ~WebSocketClient() = default;

  // Connects; only the first call counts. A URL that cannot be used fails
  // through onFailed. When the connection cannot even start (no thread or
  // no resources for it) the answer says why and no event follows: the
  // caller reports it. Empty otherwise.
  [[nodiscard]] virtual std::string open() = 0;
  // The closing handshake when open, with the code (none when 0, 1000
  // when not one an endpoint may send: 1000, 3000-4999) and the reason
  // (dropped beyond 123 bytes or without a code); while connecting, the
  // attempt stops and fails (onFailed), as a browser reports it. Messages that arrive once the close is asked for are not
  // heard. A peer's close without a code is reported as 1005; a peer that
  // drops the connection right after its close frame closed cleanly.
  virtual void close(int code = 0, std::string reason = std::string()) = 0;
  // Sent in order once open; messages sent before the connection opened
  // or after close are dropped.
  // Messages waiting to be written may take kMaxQueuedSendBytes: a send
  // past that fails the connection (onFailed), as the WebSocket standard
  // says of a full buffer, instead of holding ever more.
  virtual void sendText(std::string text) = 0;
  virtual void sendBinary(std::vector<uint8_t> bytes) = 0;
  // Reading goes on after the listener stopped it.
  virtual void resumeReading() = 0;
};

}  // namespace vorel
