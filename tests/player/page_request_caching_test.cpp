// Requests as games make them to their own servers, in vorel-player
// against a server on 127.0.0.1: match polling that must reach the server
// each time unless HTTP caching allows a stored answer, two players'
// requests of one address at once, login cookies, compressed answers and
// binary bodies in every form a page has them.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/player/page_server.h"

namespace vorel {
namespace {

using test::HttpTestReply;
using test::HttpTestRequest;
using test::PageServer;
using test::runPage;

// gzip (windowBits 31) or zlib (15) stream of text.
std::string compressed(const std::string& text, int windowBits) {
  // Zeroing the struct leaves zalloc, zfree and opaque null, which tells zlib to use its own
  // allocator; deflateInit2 reads these fields.
  z_stream stream{};
  // Adding 16 to a window size of 15 is how zlib is asked for a gzip header and trailer, hence 31.
  // The plain 15 gives the zlib wrapper, which is what HTTP means by the "deflate" encoding.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the settings given to deflateInit2, so it is taken after that call. With
  // room for the worst case, the single deflate call with Z_FINISH below can write the whole
  // stream without a loop.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  // zlib declares next_in without const by default, though deflate only reads from it, so the cast
  // does not lead to a write into text.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // total_out is the number of bytes really produced. Cutting the string to it keeps the unused
  // tail of the buffer out of the reply body.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The server of a match: /game/match/<mode>/<form> answers "state N" for
// its Nth request, with the caching headers of the mode;
// /game/hits/<mode>/<form> says how many requests that address saw.
class MatchServer {
 public:
  // Returns true once it has filled the reply and false for a path it does not serve; the test's
  // handler passes that result straight on to PageServer. The query is cut off first, so requests
  // that differ only after the '?' share one counter.
  bool reply(const HttpTestRequest& request, HttpTestReply& reply) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (path.rfind("/game/hits/", 0) == 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      // Maps the hits address back to the counter's key: "/game/hits/" is 11 characters, so
      // "/game/hits/fresh/text" reads the count of "/game/match/fresh/text". An address that was
      // never polled gets a new entry and reads as 0. Asking for the count does not raise it.
      reply.body = std::to_string(hits_["/game/match/" + path.substr(11)]);
      reply.header("Cache-Control", "no-store");
      return true;
    }
    if (path.rfind("/game/match/", 0) != 0) return false;
    // The mode is what stands between the 12 characters of "/game/match/" and the next slash: in
    // "/game/match/etag-stable/sync" that slash is at 23, which gives the 11 characters
    // "etag-stable".
    const std::string mode = path.substr(12, path.find('/', 12) - 12);
    int n = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The number is copied while the lock is held, so the body and the ETag made from it below
      // agree even if another request raises the counter in between. The key is the whole path, so
      // the text, bytes and sync forms of a mode count separately.
      n = ++hits_[path];
    }
    reply.body = "state " + std::to_string(n);
    // The mode "none" matches none of these tests and so goes out without a caching header.
    if (mode == "no-store") reply.header("Cache-Control", "no-store");
    if (mode == "no-cache") reply.header("Cache-Control", "no-cache");
    if (mode == "max-age-0") reply.header("Cache-Control", "max-age=0");
    if (mode == "must-revalidate") reply.header("Cache-Control", "must-revalidate");
    if (mode == "expires-past") reply.header("Expires", "Thu, 01 Jan 1970 00:00:00 GMT");
    // The tag changes with the count ("v1", "v2", "v3"), so a tag the client kept never names the
    // current answer, and this mode replies with a full body each time.
    if (mode == "etag-changing") reply.header("ETag", "\"v" + std::to_string(n) + "\"");
    // Both modes send the same ten-minute lifetime. They differ in the request: the page adds
    // Cache-Control: no-cache for asked-fresh, which must reach the server despite the stored
    // answer.
    if (mode == "fresh" || mode == "asked-fresh") reply.header("Cache-Control", "max-age=600");
    // The first poll carries no If-None-Match and gets the full body; the next two bring the tag
    // back and get an empty 304. The counter was raised before this point, so they still count as
    // hits. The body has a fixed text because the page must see the stored answer three times, not
    // a number or an empty string.
    if (mode == "etag-stable") {
      reply.header("Cache-Control", "no-cache");
      reply.header("ETag", "\"same\"");
      if (request.header("If-None-Match") == "\"same\"") {
        reply.status = 304;
        reply.body.clear();
      } else {
        reply.body = "state stored";
      }
    }
    return true;
  }

 private:
  // Held around each use of hits_ in reply().
  std::mutex mutex_;
  std::map<std::string, int> hits_;
};

// Each mode is polled three times in each form, one request after the
// other, as a game polls; a line per mode and form.
const char* kPollPage = R"(<html><body><script>
function get(url, form) {
  return new Promise(function (resolve) {
    var x = new XMLHttpRequest();
    x.open('GET', url, form !== 'sync');
    if (form === 'bytes') x.responseType = 'arraybuffer';
    if (url.indexOf('asked-fresh') >= 0) x.setRequestHeader('Cache-Control', 'no-cache');
    function done() {
      resolve(form === 'bytes' ? String.fromCharCode.apply(null, new Uint8Array(x.response)) : x.responseText);
    }
    if (form === 'sync') { x.send(); done(); return; }
    x.onload = done;
    x.onerror = function () { resolve('error'); };
    x.send();
  });
}
var modes = ['no-store', 'none', 'no-cache', 'max-age-0', 'must-revalidate', 'expires-past', 'etag-changing',
             'asked-fresh', 'fresh', 'etag-stable'];
(async function () {
  for (var mode of modes) {
    for (var form of ['text', 'bytes', 'sync']) {
      var seen = [];
      for (var i = 0; i < 3; i++) seen.push(await get('match/' + mode + '/' + form, form));
      var hits = await get('hits/' + mode + '/' + form, 'text');
      console.log('poll ' + mode + ' ' + form + ' ' + seen.join(',') + ' hits ' + hits);
    }
  }
  console.log('poll end');
})();
</script></body></html>)";

TEST(PageRequestCaching, RepeatedGetsReachTheServerUnlessHttpCachingAllowsAStoredAnswer) {
  test::TempDir dir;
  // Declared before pages because the handler holds a reference to it: locals are destroyed in
  // reverse order, so the server goes away before the counters it uses.
  MatchServer match;
  PageServer pages({{"index.html", kPollPage}},
                   [&](const HttpTestRequest& request, HttpTestReply& reply) { return match.reply(request, reply); });
  // The page awaits each request before the next: 10 modes in 3 forms, each with 3 polls and 1
  // hits query, make 120 requests in a row. That is why this run is given more frames than the
  // others here.
  test::PlayerRun run = runPage(pages.entry(), dir, 900);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> expected;
  // The lines are compared unsorted, so these loops must follow the order of the page's own modes
  // list, with fresh and etag-stable last. A mode added to the page needs its place here too.
  for (const char* mode : {"no-store", "none", "no-cache", "max-age-0", "must-revalidate", "expires-past",
                           "etag-changing", "asked-fresh"}) {
    for (const char* form : {"text", "bytes", "sync"}) {
      expected.push_back(std::string("poll ") + mode + " " + form + " state 1,state 2,state 3 hits 3");
    }
  }
  for (const char* form : {"text", "bytes", "sync"}) {
    // Kept ten minutes: asked once.
    expected.push_back(std::string("poll fresh ") + form + " state 1,state 1,state 1 hits 1");
  }
  for (const char* form : {"text", "bytes", "sync"}) {
    // Checked each time; the server's 304 keeps the stored answer.
    expected.push_back(std::string("poll etag-stable ") + form + " state stored,state stored,state stored hits 3");
  }
  // Logged after the last mode, so its presence shows that the page got through the whole list
  // within the frames given.
  expected.push_back("poll end");
  EXPECT_EQ(test::linesStartingWith(run.out, "poll "), expected) << run.out << run.err;
}

// Two players' requests of one address at the same time each get the
// answer to their own headers; the server answers both after both asked.
const char* kPlayersPage = R"(<html><body><script>
var answers = {};
function ask(name, header) {
  var x = new XMLHttpRequest();
  x.open('GET', 'whoami');
  if (header) x.setRequestHeader('X-Player', header);
  x.onload = function () {
    answers[name] = x.responseText;
    if (Object.keys(answers).length === 4) {
      Object.keys(answers).sort().forEach(function (n) { console.log('player ' + n + ' ' + answers[n]); });
    }
  };
  x.send();
}
ask('alice', 'alice');
ask('bob', 'bob');
ask('bob-again', 'bob');
ask('nobody', null);
</script></body></html>)";

// The page sends four requests but the server is to see three: alice, bob and the one without a
// header. The two from bob have the same address and headers and share one download, yet both
// callbacks must run, since the page logs nothing until four answers are in.
TEST(PageRequestCaching, ConcurrentGetsWithOtherHeadersGetTheirOwnAnswers) {
  test::TempDir dir;
  std::mutex mutex;
  int asked = 0;
  // The handler refers to pages inside its own initialiser. It touches it only when a whoami
  // request arrives, and the page that sends those is started by runPage further down.
  PageServer pages({{"index.html", kPlayersPage}}, [&](const HttpTestRequest& request, HttpTestReply& reply) {
    if (request.target != "/game/whoami") return false;
    std::lock_guard<std::mutex> lock(mutex);
    ++asked;
    // Held until every distinct request is in, so their downloads overlap.
    reply.holdAfterBytes = 1;
    // The part that tells the players apart comes after the first byte, so an answer such as
    // "+alice" is not complete until the hold ends.
    reply.body = "+" + (request.hasHeader("X-Player") ? request.header("X-Player") : std::string("none"));
    // The count is raised and tested under one lock, so exactly one request sees 3 and releases
    // the others. If the player merged requests with different headers, the count would stay below
    // 3, this release would not happen and the expected lines would be missing.
    if (asked == 3) pages.releaseHeld();
    return true;
  });
  test::PlayerRun run = runPage(pages.entry(), dir, 300);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> expected = {
      "player alice +alice",
      "player bob +bob",
      "player bob-again +bob",
      "player nobody +none",
  };
  EXPECT_EQ(test::linesStartingWith(run.out, "player "), expected) << run.out << run.err;
  EXPECT_EQ(asked, 3) << "the two requests of bob share one";
}

// A login answer's cookies go back with the next requests to that server,
// HttpOnly ones too, a path-scoped one only under its path; a logout's
// expired cookie is gone.
const char* kLoginPage = R"(<html><body><script>
function get(method, url, sync) {
  return new Promise(function (resolve) {
    var x = new XMLHttpRequest();
    x.open(method, url, !sync);
    if (sync) { x.send('x'); resolve(x.responseText); return; }
    x.onload = function () { resolve(x.responseText); };
    x.onerror = function () { resolve('error'); };
    x.send('x');
  });
}
(async function () {
  for (var [name, method, url, sync] of [['before', 'GET', 'cookies'], ['login', 'POST', 'login'],
      ['after', 'GET', 'cookies'], ['area', 'GET', 'area/cookies'], ['post', 'POST', 'cookies'],
      ['sync', 'GET', 'cookies', true], ['logout', 'GET', 'logout'], ['gone', 'GET', 'cookies']]) {
    console.log('cookie ' + name + ' ' + await get(method, url, sync));
  }
})();
</script></body></html>)";

// The steps run one after the other, and each depends on the cookies left by those before it, so
// the order of the expected lines is the order of the page's list.
TEST(PageRequestCaching, LoginCookiesGoBackToTheirServer) {
  test::TempDir dir;
  PageServer pages({{"index.html", kLoginPage}}, [](const HttpTestRequest& request, HttpTestReply& reply) {
    const std::string& path = request.target;
    // The same cookies address is asked repeatedly while the cookies change. A stored answer would
    // show the page an earlier state instead of what was sent this time.
    reply.header("Cache-Control", "no-store");
    if (path == "/game/login") {
      reply.header("Set-Cookie", "session=s1; Path=/");
      reply.header("Set-Cookie", "secret=h1; Path=/; HttpOnly");
      // Matches /game/area/cookies but not /game/cookies, so of the expected lines only "area"
      // lists it.
      reply.header("Set-Cookie", "scoped=p1; Path=/game/area");
      reply.body = "signed in";
    } else if (path == "/game/logout") {
      // A cookie is identified by its name, domain and path, so Path=/ has to repeat the login's
      // value for Max-Age=0 to remove that cookie. The secret cookie is not named here and is
      // still sent afterwards.
      reply.header("Set-Cookie", "session=; Path=/; Max-Age=0");
      reply.body = "signed out";
    } else if (path == "/game/cookies" || path == "/game/area/cookies") {
      std::string sent = request.header("Cookie");
      std::vector<std::string> cookies;
      // Splits the Cookie header at the semicolons. For "session=s1; secret=h1" the first end is
      // 10 and the next search starts at 11; the second piece has no semicolon after it, so at
      // becomes the size and the loop ends.
      for (size_t at = 0; at < sent.size();) {
        size_t end = sent.find(';', at);
        std::string one = sent.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Drops the space that follows a semicolon. For a piece of nothing but spaces
        // find_first_not_of gives npos, erase then empties the string, and the next line skips it.
        one.erase(0, one.find_first_not_of(' '));
        if (!one.empty()) cookies.push_back(one);
        at = end == std::string::npos ? sent.size() : end + 1;
      }
      // Sorting makes the reply independent of the order in which the player sends its cookies.
      std::sort(cookies.begin(), cookies.end());
      reply.body = "[";
      // A size above 1 means that something already follows the opening bracket, so the space goes
      // only between cookies and an empty list comes out as "[]".
      for (const auto& c : cookies) reply.body += (reply.body.size() > 1 ? " " : "") + c;
      reply.body += "]";
    } else {
      return false;
    }
    return true;
  });
  test::PlayerRun run = runPage(pages.entry(), dir, 300);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> expected = {
      "cookie before []",
      "cookie login signed in",
      "cookie after [secret=h1 session=s1]",
      "cookie area [scoped=p1 secret=h1 session=s1]",
      "cookie post [secret=h1 session=s1]",
      "cookie sync [secret=h1 session=s1]",
      "cookie logout signed out",
      "cookie gone [secret=h1]",
  };
  EXPECT_EQ(test::linesStartingWith(run.out, "cookie "), expected) << run.out << run.err;
}

// Servers compress JSON and level data; the page reads it decoded, as
// text and as bytes, from GET and POST, and the request says which
// encodings it takes.
const char* kCompressedPage = R"(<html><body><script>
function get(method, url, type) {
  return new Promise(function (resolve) {
    var x = new XMLHttpRequest();
    x.open(method, url);
    if (type) x.responseType = type;
    x.onload = function () {
      resolve(type ? String.fromCharCode.apply(null, new Uint8Array(x.response)) : x.responseText);
    };
    x.onerror = function () { resolve('error'); };
    x.send(method === 'POST' ? 'x' : null);
  });
}
(async function () {
  for (var kind of ['gzip', 'deflate']) {
    console.log('packed ' + kind + ' text ' + await get('GET', 'packed-' + kind));
    console.log('packed ' + kind + ' bytes ' + await get('GET', 'packed-' + kind + '?b', 'arraybuffer'));
    console.log('packed ' + kind + ' post ' + await get('POST', 'packed-' + kind));
  }
  console.log('packed accepts ' + await get('GET', 'accepts'));
})();
</script></body></html>)";

TEST(PageRequestCaching, CompressedAnswersReachThePageDecoded) {
  test::TempDir dir;
  // Plain ASCII, so the page's byte-by-byte String.fromCharCode yields the same string as
  // responseText, and one expected value serves all three forms.
  const std::string level = "{\"level\":3,\"tiles\":[1,1,2,3,5,8,13,21]}";
  PageServer pages({{"index.html", kCompressedPage}}, [&](const HttpTestRequest& request, HttpTestReply& reply) {
    // The bytes form asks for "packed-gzip?b", an address of its own for the client; without the
    // query it gets the same reply as the text form.
    const std::string path = request.target.substr(0, request.target.find('?'));
    reply.header("Cache-Control", "no-store");
    if (path == "/game/packed-gzip" || path == "/game/packed-deflate") {
      const bool gzip = path == "/game/packed-gzip";
      reply.header("Content-Encoding", gzip ? "gzip" : "deflate");
      reply.body = compressed(level, gzip ? 31 : 15);
    } else if (path == "/game/accepts") {
      // Looks for the names anywhere in the header, so their order, any weights and further
      // encodings do not affect the result.
      std::string said = request.header("Accept-Encoding");
      reply.body = std::string(said.find("gzip") != std::string::npos ? "gzip" : "-") + " " +
                   (said.find("deflate") != std::string::npos ? "deflate" : "-");
    } else {
      return false;
    }
    return true;
  });
  test::PlayerRun run = runPage(pages.entry(), dir, 300);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> expected;
  for (const char* kind : {"gzip", "deflate"}) {
    for (const char* form : {"text", "bytes", "post"}) expected.push_back(std::string("packed ") + kind + " " + form + " " + level);
  }
  expected.push_back("packed accepts gzip deflate");
  EXPECT_EQ(test::linesStartingWith(run.out, "packed "), expected) << run.out << run.err;
}

// A save posted in every binary form a page has it sends the bytes the
// form views: a DataView as much as an ArrayBuffer or a typed array.
const char* kBodiesPage = R"(<html><body><script>
var buffer = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]).buffer;
var bodies = [['buffer', buffer], ['bytes', new Uint8Array(buffer)], ['bytes-part', new Uint8Array(buffer, 2, 3)],
              ['int16', new Int16Array([258, -2])], ['view', new DataView(buffer)],
              ['view-part', new DataView(buffer, 1, 4)], ['view-tail', new DataView(buffer, 6)]];
bodies.forEach(function (pair) {
  var x = new XMLHttpRequest();
  x.open(pair[0] === 'view-tail' ? 'PUT' : 'POST', 'bytes');
  x.onload = function () { console.log('body ' + pair[0] + ' ' + x.responseText); };
  x.send(pair[1]);
});
</script></body></html>)";

// Each reply spells out the method, the length and the bytes received, so a view sent with its
// whole buffer shows up at once: bytes-part starts at offset 2 and is 3 long, which must arrive as
// 030405 and not as all 8 bytes.
TEST(PageRequestCaching, BinaryBodiesSendTheBytesTheyView) {
  test::TempDir dir;
  PageServer pages({{"index.html", kBodiesPage}}, [](const HttpTestRequest& request, HttpTestReply& reply) {
    if (request.target != "/game/bytes") return false;
    static const char kHex[] = "0123456789abcdef";
    reply.body = request.method + " " + std::to_string(request.body.size()) + " ";
    // The loop variable is unsigned so that bytes from 0x80 up give valid indexes: 0xfe becomes 15
    // and 14, written "fe". The int16 case has such bytes: 258 is 0x0102 and -2 is 0xfffe, which
    // lie in little-endian memory as 02 01 fe ff.
    for (unsigned char c : request.body) reply.body += std::string{kHex[c >> 4], kHex[c & 15]};
    return true;
  });
  test::PlayerRun run = runPage(pages.entry(), dir, 300);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> expected = {
      "body buffer POST 8 0102030405060708",
      "body bytes POST 8 0102030405060708",
      "body bytes-part POST 3 030405",
      "body int16 POST 4 0201feff",
      "body view POST 8 0102030405060708",
      "body view-part POST 4 02030405",
      "body view-tail PUT 2 0708",
  };
  // The page sends all seven requests without waiting, so their answers may come in any order; the
  // lines are sorted before the comparison, and the expected list is kept in sorted order.
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "body "), expected) << run.out << run.err;
}

}  // namespace
}  // namespace vorel
