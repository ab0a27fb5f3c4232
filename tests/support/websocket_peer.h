#pragma once
// WebSocket peers on 127.0.0.1 for tests: tests/runtime/websocket/websocket_test_server.py
// run with the system's python3 as a child process. It ends when its
// standard input closes, which the destructor does.
//
// Paths: /echo answers every message with itself ("close-me" closes with
// 4001 "bye", "drop" ends the connection without a close), /closing sends
// "hello" and closes with 4002, /drop ends the connection after the
// handshake, /gone sends a close frame (4003 "gone") and ends the
// connection at once, /flood answers a message with messages without end,
// /deaf reads nothing.
// The raw port serves peers that break the rules: a frame too large to
// hold, frames no server may send, a flood of pings, a chosen sub-protocol
// (see websocket_test_server.py).

#include <sys/types.h>

#include <string>
#include <vector>

namespace vorel::test {

class WebSocketPeer {
 public:
  // With a certificate and key file the peer speaks wss.
  explicit WebSocketPeer(const std::vector<std::string>& extraArgs = {});
  ~WebSocketPeer();
  WebSocketPeer(const WebSocketPeer&) = delete;
  WebSocketPeer& operator=(const WebSocketPeer&) = delete;

  // 0 when the peer did not start.
  int port() const { return port_; }
  int rawPort() const { return rawPort_; }
  // scheme + "://127.0.0.1:<port>" + path
  std::string url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int port_ = 0;
  int rawPort_ = 0;
};

}  // namespace vorel::test
