// Requests as pages and mini-games make them, in vorel-player against a
// server on 127.0.0.1: XMLHttpRequest's abort, HEAD, response headers in
// any case and the methods it may send, the types of the bodies it sends,
// redirects, data: URLs, text that is no well-formed UTF-8, its time-out
// and package entries it may not read; wx.request with every method of
// the mini-game interface, and failures that say what went wrong.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/player/page_server.h"
#include "tests/support/zip_writer.h"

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
  // The query is cut off before the comparison, so "/game/method?3" and "/game/method?patch" both
  // count as /game/method. The page numbers its requests that way to give each one its own URL.
  // Without a '?', find returns npos and substr keeps the whole target.
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (path == "/game/method") {
    // The space is written even when the body is empty, so a GET with no body reads "GET " and the
    // expected lines keep that trailing space. The same text is set for HEAD, where the client
    // must report an empty body all the same.
    reply.body = request.method + " " + request.body;
  } else if (path == "/game/slow") {
    // Three seconds is far longer than the two waits that meet it: the page calls abort() at 200
    // ms, and the mini-game's request has a timeout of 300 ms. A reply that still got through
    // would show up as a load or a success.
    reply.stallMs = 3000;
    reply.body = "late";
  } else if (path == "/game/head") {
    // No body is set here. The page reads X-Count back to show that a HEAD request delivers its
    // headers although responseText stays empty.
    reply.header("Content-Type", "text/plain");
    reply.header("X-Count", "3");
  } else if (path == "/game/type") {
    // Echoes the type the client sent, with "none" for a missing header, so that a body sent
    // without a type can be told from one sent with a wrong type. The size shows whether the body
    // survived: "hello" posted as text gives "POST text/plain;charset=UTF-8 5".
    const std::string type = request.hasHeader("Content-Type") ? request.header("Content-Type") : "none";
    reply.body = request.method + " " + type + " " + std::to_string(request.body.size());
  } else if (path.rfind("/game/to-type-", 0) == 0) {
    // The prefix "/game/to-type-" is 14 characters long, so "/game/to-type-307" leaves "307" and
    // the reply gets status 307. The rest of the path must start with a number, since std::stoi
    // throws otherwise.
    reply.status = std::stoi(path.substr(14));
    // A relative address: resolved against /game/to-type-307 it leads to /game/type, whose reply
    // then tells which method, type and body size came through the redirect.
    reply.header("Location", "type");
  } else if (path == "/game/bad-utf8") {
    reply.header("Content-Type", "text/plain; charset=utf-8");
    // The literal is split because a \x escape takes in as many hex digits as follow: "\xFFb"
    // would be one escape, not a byte and the letter b. The letters separate the cases. A lone FF
    // gives one U+FFFD, the cut-off sequence E2 82 gives one, the well-formed four bytes give
    // U+1F600, ED A0 80 gives three and C0 AF gives two.
    static const char kIllFormed[] = "a\xFF" "b\xE2\x82" "c\xF0\x9F\x98\x80" "d\xED\xA0\x80" "e\xC0\xAF" "n\0\xFF" "z";
    // The length is passed because the text has a NUL after the n, where assigning from the bare
    // pointer would stop. Taking one off sizeof leaves out the literal's own terminator.
    reply.body.assign(kIllFormed, sizeof kIllFormed - 1);
  } else if (path == "/game/drip") {
    // Eight bytes at one a second take about eight seconds. Each gap is shorter than the page's
    // timeout of 2000 ms, so a time-out that started again with each byte would not fire.
    reply.body = "12345678";
    reply.dripBytes = 1;
    reply.dripIntervalMs = 1000;
  } else {
    // False hands the request back to PageServer::reply, which goes on to its echo and release
    // paths, its files and at last the 404.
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

// Runs the cases of kXhrPage in one player. They share no state and finish in any order, so each
// line carries its case's name and the lines are sorted before they are compared.
TEST(PageRequests, XhrAbortsSendsHeadAndEveryMethodAndReadsHeadersInAnyCase) {
  test::TempDir dir;
  PageServer pages({{"index.html", kXhrPage}, {"a.json", "{}"}}, requestReplies);
  // 330 frames are about 5.5 seconds at 60 frames a second. The abort case logs only at 4500 ms,
  // after the slow reply's three seconds, so that a load arriving after the abort would still be
  // recorded.
  test::PlayerRun run = runPage(pages.entry(), dir, 330);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = linesStartingWith(run.out, "xhr ");
  // The sort goes by byte value, which puts capitals before small letters: method-TRACE comes
  // before method-delete, and the expected list must keep that order.
  std::sort(lines.begin(), lines.end());
  // The abort line starts at rs4 because the page empties its record just before calling abort().
  // In header-case the missing x-none header is null, which join turns into nothing between two
  // bars. The lower-case 'delete' is the sixth method, so it sends b5, and it reaches the server
  // as DELETE. TRACE and CONNECT already throw in open(), while PATCH opens and then fails with
  // status 0.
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
  // Comparing whole vectors also catches a line that is missing, extra or logged twice, such as a
  // request that reports both load and error.
  EXPECT_EQ(lines, expected) << run.out << run.err;
  // Only the end of the URL is matched, because the origin before it belongs to the running
  // server. Both output streams are searched, so the test does not depend on which one carries the
  // message.
  const std::string said = "/game/method?patch: the method PATCH is not one that can be sent";
  EXPECT_NE((run.out + run.err).find(said), std::string::npos) << run.out << run.err;
}

// Each case logs "send <name> <result>"; the test sorts the lines.
const char* kXhrSendPage = R"(<html><body><script>
function log(name, result) { console.log('send ' + name + ' ' + result); }
function send(name, method, url, body, setup) {
  var x = new XMLHttpRequest();
  x.open(method, url);
  if (setup) setup(x);
  x.onload = function () { log(name, x.status + ' ' + (x.responseType === 'arraybuffer'
      ? Array.prototype.join.call(new Uint8Array(x.response), ',') : x.responseText)); };
  x.onerror = function () { log(name, 'error ' + x.status); };
  x.send(body);
  return x;
}
// The type of the body: text is UTF-8 text, bytes have none, the page's own wins.
send('type-text', 'POST', 'type', 'hello');
send('type-text-put', 'PUT', 'type', 'hi');
send('type-page', 'POST', 'type', '{}', function (x) { x.setRequestHeader('Content-Type', 'application/json'); });
send('type-arraybuffer', 'POST', 'type', new Uint8Array([1, 2, 3]).buffer);
send('type-bytes', 'POST', 'type', new Uint8Array([1, 2]));
// Redirects: 307 and 308 keep the method and body, a POST answered 301, 302
// or 303 goes on as a GET, and so does anything answered 303.
[['POST', 301], ['POST', 302], ['POST', 303], ['PUT', 303], ['POST', 307], ['PUT', 308], ['PUT', 302],
 ['GET', 307]].forEach(function (c) {
  send('redirect-' + c[0] + '-' + c[1], c[0], 'to-type-' + c[1], c[0] === 'GET' ? null : 'b1');
});
// data: URLs, as text and as bytes.
var d = send('data-text', 'GET', 'data:,Hello%20World');
d.addEventListener('load', function () { log('data-type', d.getResponseHeader('content-type')); });
send('data-base64', 'GET', 'data:text/plain;base64,SGVsbG8sIHdvcmxk');
send('data-bytes', 'GET', 'data:application/octet-stream;base64,AAEC/w==', null,
     function (x) { x.responseType = 'arraybuffer'; });
// Text that is no well-formed UTF-8: one U+FFFD for each bad sequence,
// whether the reply is kept in a file (GET) or in memory (POST).
function codes(text) {
  var out = [];
  for (var i = 0; i < text.length; ++i) {
    var c = text.codePointAt(i);
    if (c > 0xFFFF) ++i;
    out.push(c.toString(16));
  }
  return out.join(' ');
}
['GET', 'POST'].forEach(function (method) {
  var u = new XMLHttpRequest();
  u.open(method, 'bad-utf8');
  u.onload = function () { log('utf8-' + method, u.status + ' ' + codes(u.responseText)); };
  u.onerror = function () { log('utf8-' + method, 'error ' + u.status); };
  u.send(method === 'GET' ? null : 'x');
});
</script></body></html>)";

// Runs the cases of kXhrSendPage. Most of them lean on /game/type, which describes the request as
// it arrived; the data: cases need no reply from the server, and the ill-formed text is logged as
// code points so that it can be compared as plain ASCII.
TEST(PageRequests, XhrBodyTypesRedirectsDataUrlsAndIllFormedText) {
  test::TempDir dir;
  PageServer pages({{"index.html", kXhrSendPage}}, requestReplies);
  // No reply used by this page is stalled or dripped, so 150 frames, about 2.5 seconds, are
  // enough.
  test::PlayerRun run = runPage(pages.entry(), dir, 150);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // A redirect that turns into a GET loses its body and its type with it, hence "GET none 0"; one
  // that keeps the method still carries the two bytes of b1. Status 302 changes POST to GET but
  // leaves PUT alone, while 303 changes both. A data: URL that names no type reports
  // text/plain;charset=US-ASCII. The two utf8 lines must agree, as the way a reply is kept may not
  // alter how it is decoded.
  const std::vector<std::string> expected = {
      "send data-base64 200 Hello, world",
      "send data-bytes 200 0,1,2,255",
      "send data-text 200 Hello World",
      "send data-type text/plain;charset=US-ASCII",
      "send redirect-GET-307 200 GET none 0",
      "send redirect-POST-301 200 GET none 0",
      "send redirect-POST-302 200 GET none 0",
      "send redirect-POST-303 200 GET none 0",
      "send redirect-POST-307 200 POST text/plain;charset=UTF-8 2",
      "send redirect-PUT-302 200 PUT text/plain;charset=UTF-8 2",
      "send redirect-PUT-303 200 GET none 0",
      "send redirect-PUT-308 200 PUT text/plain;charset=UTF-8 2",
      "send type-arraybuffer 200 POST none 3",
      "send type-bytes 200 POST none 2",
      "send type-page 200 POST application/json 2",
      "send type-text 200 POST text/plain;charset=UTF-8 5",
      "send type-text-put 200 PUT text/plain;charset=UTF-8 2",
      "send utf8-GET 200 61 fffd 62 fffd 63 1f600 64 fffd fffd fffd 65 fffd fffd 6e 0 fffd 7a",
      "send utf8-POST 200 61 fffd 62 fffd 63 1f600 64 fffd fffd fffd 65 fffd fffd 6e 0 fffd 7a",
  };
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "send "), expected) << run.out << run.err;
}

// A time-out counts from send() however steadily the bytes come: a server
// sending one byte a second does not keep a 2-second request alive, and
// the transfer ends there (its load would come at eight seconds).
const char* kXhrDripPage = R"(<html><body><script>
function log(name, result) { console.log('drip ' + name + ' ' + result); }
function watch(name, url) {
  var x = new XMLHttpRequest();
  x.open('GET', url);
  x.timeout = 2000;
  ['load', 'error', 'timeout', 'abort'].forEach(function (type) {
    x.addEventListener(type, function () { log(name, type + ' ' + x.readyState + ' ' + x.status); });
  });
  x.send();
}
watch('slow', 'drip');
watch('quick', 'a.json');
</script></body></html>)";

// Two requests with the same limit of 2000 ms run side by side: one whose reply drips past it and
// one that is answered at once. The second shows that a finished request gets no timeout event
// later on.
TEST(PageRequests, XhrTimeOutHoldsWhileTheServerDrips) {
  test::TempDir dir;
  PageServer pages({{"index.html", kXhrDripPage}, {"a.json", "{}"}}, requestReplies);
  // About twelve seconds at the player's frame rate: past the eight the
  // dripping reply takes.
  test::PlayerRun run = runPage(pages.entry(), dir, 720);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Exactly one line for each request. If the transfer went on after its time-out, a load for slow
  // would add a third line at about eight seconds, which is within the run.
  const std::vector<std::string> expected = {
      "drip quick load 4 200",
      "drip slow timeout 4 0",
  };
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "drip "), expected) << run.out << run.err;
}

// A package entry its bounds refuse (it would inflate more than they
// allow) is an error to the page, not an empty file; an entry that is
// empty is an empty text.
TEST(PageRequests, XhrOfAPackageEntryItsBoundsRefuseFails) {
  // The page is read from a zip package here, so there is no PageServer and the requests resolve
  // to entries of that package.
  test::TempDir dir;
  const char* page = R"(<html><body><script>
['huge.bin', 'small.txt', 'empty.txt'].forEach(function (name) {
  var x = new XMLHttpRequest();
  x.open('GET', name);
  x.onload = function () { console.log('pkg ' + name + ' load ' + x.status + ' ' + x.responseText.length); };
  x.onerror = function () { console.log('pkg ' + name + ' error ' + x.status); };
  x.send();
});
</script></body></html>)";
  // huge.bin holds 4u << 20, or 4,194,304, zero bytes. The other two entries are the controls: one
  // ordinary text and one that is truly empty. Without a written package the rest of the test
  // would mean nothing, so a failure stops it here.
  ASSERT_TRUE(test::writeZip(dir.file("game.zip"), {{"index.html", page},
                                                    {"huge.bin", std::string(4u << 20, '\0')},
                                                    {"small.txt", "hello"},
                                                    {"empty.txt", ""}}));
  // Called directly instead of through runPage, since what is opened is a path on disk and not a
  // served address.
  test::PlayerRun run = test::runPlayer({"--headless", "--size", "64x64", "--frames", "40", "--console",
                                         dir.file("game.zip")},
                                        dir.file("home"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // empty.txt and huge.bin must differ: the first loads with status 200 and length 0, the second
  // reports an error with status 0. Treating a refused entry as empty would give both the same
  // line.
  const std::vector<std::string> expected = {
      "pkg empty.txt load 200 0",
      "pkg huge.bin error 0",
      "pkg small.txt load 200 5",
  };
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "pkg "), expected) << run.out << run.err;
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

// Runs a mini-game from a folder, with the server there only to answer wx.request. The failures
// each have a different cause, so that a single message used for all of them would not pass.
TEST(PageRequests, WxRequestSendsEveryMethodAndFailuresSayWhatHappened) {
  test::TempDir dir;
  // The file map is empty on purpose: the game itself is read from disk, and the paths it asks for
  // are answered by requestReplies.
  PageServer pages(PageServer::Files{}, requestReplies);
  std::string game = kWxRequestGame;
  const std::string origin = pages.server().url("");
  // The marker is eight characters long and is replaced wherever it occurs, here in two URLs. The
  // loop ends because the origin put in its place does not contain the marker. PageServer does the
  // same for served files, but this one is not served.
  for (size_t at; (at = game.find("@ORIGIN@")) != std::string::npos;) game.replace(at, 8, origin);
  test::writeFile(dir.file("game/game.js"), game);
  // 120 frames are about two seconds, well past the 300 ms after which the slow request must fail,
  // yet short of the three seconds its reply would take.
  test::PlayerRun run = test::runPlayer({"--headless", "--size", "64x64", "--frames", "120", "--console",
                                         dir.file("game")},
                                        dir.file("home"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = linesStartingWith(run.out, "wx ");
  std::sort(lines.begin(), lines.end());
  // TRACE and CONNECT go through here, unlike in XMLHttpRequest, where open() refuses them. HEAD
  // yields an empty string although the handler fills in a body. The quotes come from
  // JSON.stringify, which makes the trailing space of "GET " visible.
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
