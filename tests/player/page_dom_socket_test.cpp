// The document and sockets as a page uses them in vorel-player: queries by
// the simple selectors engines use, ids set as properties, the parsed main
// canvas's rectangle, and a WebSocket's states and closes against a peer on
// 127.0.0.1.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/player/page_server.h"
#include "tests/player/player_process.h"
#include "tests/support/websocket_peer.h"

namespace vorel {
namespace {

using test::linesStartingWith;
using test::PageServer;
using test::runPage;

// Each case logs "dom <name> <result>"; the test sorts the lines.
const char* kDomPage = R"(<html><body>
<canvas id="GameCanvas" class="stage main" width="200" height="120"></canvas>
<div id="box" class="bx big"></div><div class="bx"></div><span id="s1" class="bx"></span>
<script>
function log(name, result) { console.log('dom ' + name + ' ' + result); }
var canvas = document.getElementById('GameCanvas');
var box = document.getElementById('box');
var second = document.getElementsByTagName('div')[1];
var span = document.getElementById('s1');
function who(element) {
  if (element === null) return 'null';
  if (element === undefined) return 'undefined';
  if (element === canvas) return 'canvas';
  if (element === box) return 'box';
  if (element === second) return 'second';
  if (element === span) return 'span';
  return 'other';
}
[['#GameCanvas', 'canvas'], ['canvas', 'canvas'], ['canvas#GameCanvas', 'canvas'], ['.stage', 'canvas'],
 ['.main', 'canvas'], ['canvas.main', 'canvas'], ['#box', 'box'], ['div#box', 'box'], ['.bx', 'box'],
 ['.big', 'box'], ['div.bx', 'box'], ['div.bx.big', 'box'], ['span.bx', 'span'], ['span#box', 'null'],
 ['#nosuch', 'null'], ['.nosuch', 'null'], ['section', 'null'], ['div > span', 'null']].forEach(function (c) {
  var got = who(document.querySelector(c[0]));
  log('query ' + c[0], got === c[1] ? 'ok' : got);
});
[['.bx', 'box,second,span'], ['div', 'box,second'], ['#box', 'box'], ['.nosuch', ''], ['canvas', 'canvas']]
    .forEach(function (c) {
  var got = Array.prototype.map.call(document.querySelectorAll(c[0]), who).join(',');
  log('queryAll ' + c[0], got === c[1] ? 'ok' : got);
});
var made = document.createElement('div');
made.id = 'p1';
document.body.appendChild(made);
log('id-property', [who(document.getElementById('p1')) === 'other' && document.getElementById('p1') === made,
                    made.getAttribute('id'), box.id, second.id === ''].join(','));
log('byId-missing', who(document.getElementById('nosuch')));
var r = canvas.getBoundingClientRect();
log('rect', [r.left, r.top, r.width, r.height, r.right, r.bottom].join(','));
</script></body></html>)";

TEST(PageDom, SimpleSelectorsIdPropertiesAndTheMainCanvasRectangle) {
  test::TempDir dir;
  PageServer pages(PageServer::Files{{"index.html", kDomPage}});
  test::PlayerRun run = runPage(pages.entry(), dir, 10);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = linesStartingWith(run.out, "dom ");
  std::vector<std::string> wrong;
  for (const std::string& line : lines) {
    if (line.rfind("dom query", 0) == 0 && !line.ends_with(" ok")) wrong.push_back(line);
  }
  EXPECT_EQ(wrong, std::vector<std::string>{}) << run.out << run.err;
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("dom query", 0) == 0; }),
            23);
  std::vector<std::string> rest;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(rest),
               [](const std::string& l) { return l.rfind("dom query", 0) != 0; });
  const std::vector<std::string> expected = {
      "dom id-property true,p1,box,true",
      "dom byId-missing null",
      "dom rect 0,0,64,64,64,64",
  };
  EXPECT_EQ(rest, expected) << run.out << run.err;
}

// Runs a page whose "@PEER@" stands for the peer's ws:// address.
test::PlayerRun runSocketPage(const test::WebSocketPeer& peer, std::string page, int frames) {
  test::TempDir dir;
  page.replace(page.find("@PEER@"), 6, peer.url("ws", ""));
  PageServer pages(PageServer::Files{{"index.html", page}});
  return runPage(pages.entry(), dir, frames);
}

// Logs "ws <name> <result>" as the socket goes through its states.
const char* kSocketPage = R"(<html><body><script>
function log(name, result) { console.log('ws ' + name + ' ' + result); }
var ws = new WebSocket('@PEER@/echo');
try {
  ws.send('too early');
  log('send-connecting', 'sent');
} catch (e) {
  log('send-connecting', e.name + ' ' + (e instanceof DOMException) + ' ' + ws.readyState);
}
ws.onopen = function () { ws.send('hello'); };
ws.onmessage = function (e) {
  ws.close(1000, 'done');
  log('after-close', e.data + ' ' + ws.readyState);
  ws.send('too late');
};
ws.onclose = function (e) { log('close', e.code + ' ' + ws.readyState); };
</script></body></html>)";

TEST(PageSocket, ClosingWhileTheHandshakeRunsAndSendWhileConnectingThrows) {
  test::WebSocketPeer peer;
  ASSERT_GT(peer.port(), 0);
  test::PlayerRun run = runSocketPage(peer, kSocketPage, 90);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> expected = {
      "ws send-connecting InvalidStateError true 0",
      "ws after-close hello 2",
      "ws close 1000 3",
  };
  EXPECT_EQ(linesStartingWith(run.out, "ws "), expected) << run.out << run.err;
}

// Each socket logs "wsclose <name> <result>" at its close event.
const char* kSocketClosesPage = R"(<html><body><script>
function log(name, result) { console.log('wsclose ' + name + ' ' + result); }
function watch(name, path, opened) {
  var ws = new WebSocket('@PEER@' + path);
  var errors = 0;
  ws.onopen = function () { opened(ws); };
  ws.onerror = function () { ++errors; };
  ws.onclose = function (e) {
    log(name, e.code + ' "' + e.reason + '" ' + e.wasClean + ' errors ' + errors + ' ' + (ws.onmessageCount || ''));
  };
  return ws;
}
// The peer closes with a code and reason and drops the connection at once.
watch('peer-gone', '/gone', function () {});
// close() without a code: the close frame carries none.
watch('no-code', '/echo', function (ws) { ws.close(); });
// A peer that floods: no message event after close().
var afterClose = 0;
var flood = watch('flood', '/flood', function (ws) { ws.send('go'); });
flood.onmessage = function () {
  if (flood.readyState !== WebSocket.OPEN) ++afterClose;
  if (flood.readyState === WebSocket.OPEN) flood.close(1000, 'enough');
  flood.onmessageCount = 'after-close ' + afterClose;
};
</script></body></html>)";

TEST(PageSocket, ThePeersCloseNoCodeAndNoMessagesAfterClose) {
  test::WebSocketPeer peer;
  ASSERT_GT(peer.port(), 0);
  test::PlayerRun run = runSocketPage(peer, kSocketClosesPage, 120);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> expected = {
      "wsclose flood 1000 \"enough\" true errors 0 after-close 0",
      "wsclose no-code 1005 \"\" true errors 0 ",
      "wsclose peer-gone 4003 \"gone\" true errors 0 ",
  };
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "wsclose "), expected) << run.out << run.err;
}

// A page that sends to a peer that reads nothing: once more than the
// bound waits to be sent, the socket fails (error, then close 1006)
// instead of holding ever more.
const char* kSocketFullPage = R"(<html><body><script>
var ws = new WebSocket('@PEER@/deaf');
var events = [];
var megabyte = new Uint8Array(1 << 20);
ws.onopen = function () {
  for (var i = 0; i < 200; i++) ws.send(megabyte);
  events.push('sent');
};
ws.onerror = function () { events.push('error ' + ws.readyState); };
ws.onclose = function (e) {
  events.push('close ' + e.code + ' ' + e.wasClean);
  console.log('wsfull ' + events.join(','));
};
</script></body></html>)";

TEST(PageSocket, SendsPastTheBoundFailTheSocket) {
  test::WebSocketPeer peer;
  ASSERT_GT(peer.port(), 0);
  test::PlayerRun run = runSocketPage(peer, kSocketFullPage, 120);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(linesStartingWith(run.out, "wsfull "), std::vector<std::string>{"wsfull sent,error 3,close 1006 false"})
      << run.out << run.err;
}

// A peer that sends without pause: the page's 100 ms interval keeps firing
// while the messages come, a bounded number at a time. The page counts
// the messages at its second tick: a page whose timers wait for the flood
// to pause (it never does) would never end.
const char* kSocketFloodPage = R"(<html><body><script>
var start = Date.now(), ticks = 0, messages = 0, atSecond = -1;
var ws = new WebSocket('@PEER@/flood');
ws.onopen = function () { ws.send('go'); };
ws.onmessage = function () { messages++; };
var timer = setInterval(function () {
  ticks++;
  if (ticks === 2) atSecond = messages;
  var elapsed = Date.now() - start;
  if (elapsed < 3000) return;
  clearInterval(timer);
  ws.close();
  console.log('wsflood ticks ' + ticks + ' elapsed ' + elapsed + ' messages ' + messages + ' at second ' + atSecond);
}, 100);
</script></body></html>)";

TEST(PageSocket, AFloodingPeerLeavesThePageItsTimers) {
  test::WebSocketPeer peer;
  ASSERT_GT(peer.port(), 0);
  test::PlayerRun run = runSocketPage(peer, kSocketFloodPage, 1200);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = linesStartingWith(run.out, "wsflood ");
  ASSERT_EQ(lines.size(), 1u) << run.out << run.err;
  long ticks = 0, elapsed = 0, messages = 0, atSecond = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "wsflood ticks %ld elapsed %ld messages %ld at second %ld", &ticks,
                        &elapsed, &messages, &atSecond),
            4)
      << lines[0];
  EXPECT_GT(messages, 1000) << lines[0];
  // The ticks came while the messages did: several of them, and the flood
  // went on between the second and the last (how many a busy machine fits
  // in the time is not this test's business).
  EXPECT_GE(ticks, 3) << lines[0];
  EXPECT_GT(atSecond, 0) << lines[0];
  EXPECT_GT(messages, atSecond) << lines[0];
}

// A server on 127.0.0.1 that accepts every connection and never answers
// (a game server hung after accepting).
class SilentServer {
 public:
  SilentServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4096) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (!stopping_) {
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) held_.push_back(connection);
      }
    });
  }
  ~SilentServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (int connection : held_) ::close(connection);
    if (listener_ >= 0) ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<int> held_;  // the accept thread's
  std::thread thread_;
};

// A page opening 2,000 sockets at once to a server that never answers: past
// the bound of live connections each further socket fails at once (error,
// then close 1006) instead of a thread each (which ran out and aborted the
// player); the game goes on. Under a bound on memory and on descriptors
// (a desktop's usual 1,024).
TEST(PageSocket, ThousandsOfSocketsAreBoundedAndTheGameGoesOn) {
  SilentServer server;
  ASSERT_GT(server.port(), 0);
  const int refused = 2000 - 255;  // 255 live connections in all, as Chromium
  const std::string body = "<script>\n"
                           "var errors = 0, closes = 0, errorFirst = true, codes = {};\n"
                           "for (var i = 0; i < 2000; i++) (function () {\n"
                           "  var ws = new WebSocket('ws://127.0.0.1:" + std::to_string(server.port()) + "/lobby');\n"
                           "  var failed = false;\n"
                           "  ws.onerror = function () { failed = true; errors++; };\n"
                           "  ws.onclose = function (e) {\n"
                           "    if (!failed) errorFirst = false;\n"
                           "    codes[e.code] = (codes[e.code] || 0) + 1;\n"
                           "    if (++closes !== " + std::to_string(refused) + ") return;\n"
                           "    console.log('sockets refused ' + errors + ' ' + closes + ' ' + JSON.stringify(codes) +\n"
                           "                ' error first ' + errorFirst);\n"
                           "    setTimeout(function () { console.log('sockets the game goes on'); }, 200);\n"
                           "  };\n"
                           "})();\n"
                           "console.log('sockets opened');\n"
                           "</script>";
  std::vector<std::string> launcher = {"/usr/bin/prlimit", "--nofile=1024", "--"};
  for (const std::string& part : test::memoryBoundLauncher(2048)) launcher.push_back(part);
  test::PageRun page = test::runPageBody(body, false, "64x64", 900, launcher);
  ASSERT_EQ(page.run.exitCode, 0) << page.run.err;
  const std::vector<std::string> expected = {
      "sockets opened",
      "sockets refused " + std::to_string(refused) + " " + std::to_string(refused) + " {\"1006\":" +
          std::to_string(refused) + "} error first true",
      "sockets the game goes on",
  };
  EXPECT_EQ(linesStartingWith(page.run.out, "sockets "), expected) << page.run.out << page.run.err;
}

}  // namespace
}  // namespace vorel
