// Requests as pages and mini-games make them, in vorel-player against a
// server on 127.0.0.1: XMLHttpRequest's abort, HEAD, response headers in
// any case and the methods it may send; wx.request with every method of
// the mini-game interface, and failures that say what went wrong.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/player/page_server.h"

namespace vorel {
namespace {

using test::HttpTestReply;
using test::HttpTestRequest;
using test::linesStartingWith;
using test::PageServer;
using test::runPage;

// /game/method answers "<METHOD> <body>"; /game/slow answers after three
// seconds; /game/head has headers of its own.
bool requestReplies(const HttpTestRequest& request, HttpTestReply& reply) {
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (path == "/game/method") {
    reply.body = request.method + " " + request.body;
  } else if (path == "/game/slow") {
    reply.stallMs = 3000;
    reply.body = "late";
  } else if (path == "/game/head") {
    reply.header("Content-Type", "text/plain");
    reply.header("X-Count", "3");
  } else {
    return false;
  }
  return true;
}

// Each case logs "xhr <name> <result>"; the test sorts the lines.
const char* kXhrPage = R"(<html><body><script>
function log(name, result) { console.log('xhr ' + name + ' ' + result); }

// abort(): readyState 4 with an abort event, then 0; no load, no error.
var a = new XMLHttpRequest();
var seen = [];
a.onreadystatechange = function () { seen.push('rs' + a.readyState); };
['load', 'error', 'abort', 'timeout'].forEach(function (type) {
  a.addEventListener(type, function () { seen.push(type + '@' + a.readyState); });
});
a.open('GET', 'slow');
a.send();
setTimeout(function () {
  seen.length = 0;
  a.abort();
  seen.push('after@' + a.readyState + '/' + a.status);
}, 200);
setTimeout(function () { log('abort', seen.join(',')); }, 4500);

// HEAD: the status and headers, no body.
var h = new XMLHttpRequest();
h.open('HEAD', 'head');
h.onload = function () {
  log('head', h.status + ' ' + h.getResponseHeader('X-Count') + ' ' + JSON.stringify(h.responseText));
};
h.onerror = function () { log('head', 'error ' + h.status); };
h.send();

// Header names in any case.
var c = new XMLHttpRequest();
c.open('GET', 'a.json');
c.onload = function () {
  var all = c.getAllResponseHeaders();
  log('header-case', [c.getResponseHeader('content-type'), c.getResponseHeader('CONTENT-TYPE'),
                      c.getResponseHeader('x-none'), all.indexOf('content-type: application/json') >= 0].join('|'));
};
c.send();

// The methods a page may send, each with its body where it has one.
['GET', 'POST', 'PUT', 'DELETE', 'OPTIONS', 'delete'].forEach(function (method, i) {
  var m = new XMLHttpRequest();
  m.open(method, 'method?' + i);
  m.onload = function () { log('method-' + method, m.status + ' ' + m.responseText); };
  m.onerror = function () { log('method-' + method, 'error ' + m.status); };
  m.send(method === 'GET' ? null : 'b' + i);
});
// PATCH is not sent: the request fails, and the log names the method.
var patch = new XMLHttpRequest();
patch.open('PATCH', 'method?patch');
patch.onload = function () { log('method-PATCH', patch.status + ' ' + patch.responseText); };
patch.onerror = function () { log('method-PATCH', 'error ' + patch.status); };
patch.send('p');
// ... and the ones it may not.
['TRACE', 'CONNECT'].forEach(function (method) {
  var r = new XMLHttpRequest();
  try {
    r.open(method, 'method');
    log('method-' + method, 'opened');
  } catch (e) {
    log('method-' + method, e.name);
  }
});
</script></body></html>)";

TEST(PageRequests, XhrAbortsSendsHeadAndEveryMethodAndReadsHeadersInAnyCase) {
  test::TempDir dir;
  PageServer pages({{"index.html", kXhrPage}, {"a.json", "{}"}}, requestReplies);
  test::PlayerRun run = runPage(pages.entry(), dir, 330);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = linesStartingWith(run.out, "xhr ");
  std::sort(lines.begin(), lines.end());
  const std::vector<std::string> expected = {
      "xhr abort rs4,abort@4,after@0/0",
      "xhr head 200 3 \"\"",
      "xhr header-case application/json; charset=utf-8|application/json; charset=utf-8||true",
      "xhr method-CONNECT SecurityError",
      "xhr method-DELETE 200 DELETE b3",
      "xhr method-GET 200 GET ",
      "xhr method-OPTIONS 200 OPTIONS b4",
      "xhr method-PATCH error 0",
      "xhr method-POST 200 POST b1",
      "xhr method-PUT 200 PUT b2",
      "xhr method-TRACE SecurityError",
      "xhr method-delete 200 DELETE b5",
  };
  EXPECT_EQ(lines, expected) << run.out << run.err;
  const std::string said = "/game/method?patch: the method PATCH is not one that can be sent";
  EXPECT_NE((run.out + run.err).find(said), std::string::npos) << run.out << run.err;
}

// A mini-game: every method of wx.request, and failures that name their
// cause. "@ORIGIN@" is the server's origin.
const char* kWxRequestGame = R"(
function log(name, result) { console.log('wx ' + name + ' ' + result); }
['OPTIONS', 'GET', 'HEAD', 'POST', 'PUT', 'DELETE', 'TRACE', 'CONNECT'].forEach(function (method) {
  wx.request({
    url: '@ORIGIN@/game/method', method: method, data: method === 'GET' || method === 'HEAD' ? undefined : 'x',
    dataType: 'text',
    success: function (r) { log('method-' + method, r.statusCode + ' ' + JSON.stringify(r.data)); },
    fail: function (r) { log('method-' + method, r.errMsg); },
  });
});
function failure(name, url) {
  wx.request({
    url: url,
    success: function (r) { log(name, 'success ' + r.statusCode); },
    fail: function (r) { log(name, r.errMsg); },
  });
}
failure('refused', 'http://127.0.0.1:1/x');
failure('bad-url', 'no scheme here');
wx.request({
  url: '@ORIGIN@/game/slow', timeout: 300,
  success: function (r) { log('timeout', 'success ' + r.statusCode); },
  fail: function (r) { log('timeout', r.errMsg); },
});
wx.loadSubpackage({
  name: 'nosuch',
  success: function () { log('subpackage', 'success'); },
  fail: function (r) { log('subpackage', r.errMsg); },
});
)";

TEST(PageRequests, WxRequestSendsEveryMethodAndFailuresSayWhatHappened) {
  test::TempDir dir;
  PageServer pages(PageServer::Files{}, requestReplies);
  std::string game = kWxRequestGame;
  const std::string origin = pages.server().url("");
  for (size_t at; (at = game.find("@ORIGIN@")) != std::string::npos;) game.replace(at, 8, origin);
  test::writeFile(dir.file("game/game.js"), game);
  test::PlayerRun run = test::runPlayer({"--headless", "--size", "64x64", "--frames", "120", "--console",
                                         dir.file("game")},
                                        dir.file("home"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = linesStartingWith(run.out, "wx ");
  std::sort(lines.begin(), lines.end());
  const std::vector<std::string> expected = {
      "wx bad-url request:fail bad URL",
      "wx method-CONNECT 200 \"CONNECT x\"",
      "wx method-DELETE 200 \"DELETE x\"",
      "wx method-GET 200 \"GET \"",
      "wx method-HEAD 200 \"\"",
      "wx method-OPTIONS 200 \"OPTIONS x\"",
      "wx method-POST 200 \"POST x\"",
      "wx method-PUT 200 \"PUT x\"",
      "wx method-TRACE 200 \"TRACE x\"",
      "wx refused request:fail connection refused",
      "wx subpackage loadSubpackage:fail sub-package nosuch not found",
      "wx timeout request:fail timeout",
  };
  EXPECT_EQ(lines, expected) << run.out << run.err;
}

}  // namespace
}  // namespace vorel
