// Small game pages served over HTTP on 127.0.0.1 and run in vorel-player, as
// a page author would try them: requests of every kind through the real
// network and disk cache, a canvas sized in the markup, web storage and
// indexedDB reading back what was stored, a sound played before it arrived
// and a silent video, and touch listeners. Each page writes what it saw
// with console.log; the test reads standard output.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/player/page_server.h"

namespace vorel {
namespace {

using test::linesStartingWith;
using test::PageServer;
using test::runPage;

// Each case logs "xhr <name> <what it got>"; "xhr done" after the last.
const char* kXhrPage = R"(<html><body><script>
var pending = 0;
function log(name, text) { console.log('xhr ' + name + ' ' + text); if (--pending === 0) console.log('xhr done'); }
function get(name, url, type, show) {
  ++pending;
  var x = new XMLHttpRequest();
  x.open('GET', url);
  if (type) x.responseType = type;
  x.onload = function () { log(name, x.status + ' ' + show(x)); };
  x.onerror = function () { log(name, 'error ' + x.status); };
  x.send();
}
function bytes(buffer) { return Array.prototype.join.call(new Uint8Array(buffer), ','); }
get('relative', 'data/a.json', '', function (x) { return x.responseText; });
get('root', '/game/data/a.json', 'json', function (x) { return x.response.n + x.response.s; });
get('absolute', '@ORIGIN@/game/data/a.json', 'text', function (x) { return x.response; });
get('bytes', 'b.dat', 'arraybuffer', function (x) { return bytes(x.response); });
get('blob', 'b.dat', 'blob', function (x) { return x.response.size + ' ' + x.response.type + ' ' + bytes(x.response.data); });
get('missing', 'none.json', '', function (x) { return x.responseText; });
++pending;
var s = new XMLHttpRequest();
s.open('GET', 'data/a.json', false);
s.send();
log('sync', s.status + ' ' + s.responseText);
++pending;
var m = new XMLHttpRequest();
m.open('GET', 'none.json', false);
m.send();
log('sync-missing', m.status);
++pending;
var p = new XMLHttpRequest();
p.open('POST', 'echo');
p.onload = function () { log('post', p.status + ' ' + p.responseText); };
p.send('abc');
// Many at once: distinct URLs and one URL shared.
++pending;
var many = 0, left = 400;
function one(url) {
  var x = new XMLHttpRequest();
  x.open('GET', url);
  x.onload = function () { if (x.responseText === '{"n":1,"s":"中"}') ++many; if (--left === 0) log('many', many); };
  x.onerror = function () { if (--left === 0) log('many', many); };
  x.send();
}
for (var i = 0; i < 200; ++i) one('data/a.json?' + i);
for (var j = 0; j < 200; ++j) one('data/a.json?same');
</script></body></html>)";

// The page counts its open cases in pending, and the call of log that brings it to 0 prints "xhr
// done". The synchronous cases log at once, but the asynchronous ones started before them are
// still counted, so the end is not announced early. A case whose reply never comes leaves out both
// its own line and the last one.
TEST(ServedXhrPage, EveryRequestKindDeliversItsBody) {
  test::TempDir dir;
  // The length 4 is given with the bytes of b.dat because the first one is zero: built from the
  // literal alone, the string would end there and be empty.
  PageServer pages({{"index.html", kXhrPage},
                    {"data/a.json", "{\"n\":1,\"s\":\"中\"}"},
                    {"b.dat", std::string("\x00\x01\xfe\xff", 4)}});
  // The frame count is also the time limit for the requests: a reply that comes after frame 120
  // has no line in the output.
  test::PlayerRun run = runPage(pages.entry(), dir, 120);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = linesStartingWith(run.out, "xhr ");
  // Replies may arrive in a different order from run to run, so the lines are sorted before they
  // are compared. The comparison still finds a line that is missing, extra or printed twice.
  std::sort(lines.begin(), lines.end());
  // This list must stay in byte order to match the sorted lines: "sync 200" stands before
  // "sync-missing" because a space sorts before a hyphen. The 400 is made of 200 distinct URLs and
  // 200 requests for a shared one, each with the right body. "1中" is the number n joined to the
  // string s, which needs a parsed JSON object. The 404 arrives through onload with its body, as a
  // missing file is an answer and not a network error.
  const std::vector<std::string> expected = {
      "xhr absolute 200 {\"n\":1,\"s\":\"中\"}",
      "xhr blob 200 4 application/octet-stream 0,1,254,255",
      "xhr bytes 200 0,1,254,255",
      "xhr done",
      "xhr many 400",
      "xhr missing 404 not here",
      "xhr post 200 echo abc",
      "xhr relative 200 {\"n\":1,\"s\":\"中\"}",
      "xhr root 200 1中",
      "xhr sync 200 {\"n\":1,\"s\":\"中\"}",
      "xhr sync-missing 404",
  };
  EXPECT_EQ(lines, expected) << run.out << run.err;
}

// The page fills the canvas by its reported size and then reads the last pixel, at 199,119. The
// green byte is 255 only if the drawing surface is really as large as the width and height say; a
// pixel beyond a smaller surface would read as 0.
const char* kCanvasPage = R"(<html><body><canvas id="stage" width="200" height="120"></canvas><script>
var c = document.getElementById('stage');
var g = c.getContext('2d');
g.fillStyle = '#00ff00';
g.fillRect(0, 0, c.width, c.height);
var corner = g.getImageData(c.width - 1, c.height - 1, 1, 1).data;
console.log('canvas ' + c.width + 'x' + c.height + ' corner ' + corner[1]);
</script></body></html>)";

// The size and the pixel stand in one line, so the exact comparison covers both the properties and
// the surface behind them.
TEST(ServedCanvasPage, AMarkupCanvasHasItsAttributesSize) {
  test::TempDir dir;
  PageServer pages(PageServer::Files{{"index.html", kCanvasPage}});
  test::PlayerRun run = runPage(pages.entry(), dir, 10);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(linesStartingWith(run.out, "canvas "), std::vector<std::string>{"canvas 200x120 corner 255"}) << run.out;
}

// This canvas has no id and the page never asks for a context, so the selector is the only way to
// it and its size must come from the markup alone.
TEST(ServedCanvasPage, AMarkupCanvasFoundByASelectorKeepsItsAttributesSize) {
  test::TempDir dir;
  PageServer pages(PageServer::Files{
      {"index.html", "<html><body><canvas width=\"120\" height=\"80\"></canvas><script>"
                     "var c = document.querySelector('canvas');"
                     "console.log('canvas ' + c.width + 'x' + c.height);"
                     "</script></body></html>"}});
  test::PlayerRun run = runPage(pages.entry(), dir, 5);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(linesStartingWith(run.out, "canvas "), std::vector<std::string>{"canvas 120x80"}) << run.out;
}

// Load handlers set as properties run in the order they were set among the
// listeners, on the window and on a request, as in browsers.
const char* kLoadOrderPage = R"(<html><body><script>
var order = [];
window.addEventListener('load', function () { order.push('listener before'); });
window.onload = function () { order.push('onload'); };
window.addEventListener('load', function () {
  order.push('listener after');
  setTimeout(function () { console.log('order window: ' + order.join(', ')); }, 0);
});
var x = new XMLHttpRequest(), xhrOrder = [];
x.open('GET', 'data.txt');
x.addEventListener('load', function () {
  xhrOrder.push('listener');
  setTimeout(function () { console.log('order xhr: ' + xhrOrder.join(', ')); }, 0);
});
x.onload = function () { xhrOrder.push('onload'); };
x.send();
</script></body></html>)";

// Both logs wait in a timer of 0 ms, so they are written after all the load handlers have run. The
// request needs this most: its log is set up by the first listener, before onload has had its
// turn. An engine that ran onload ahead of the listeners would print "onload, listener" for the
// request.
TEST(ServedLoadPage, HandlerPropertiesRunInTheOrderTheyWereSet) {
  test::TempDir dir;
  PageServer pages(PageServer::Files{{"index.html", kLoadOrderPage}, {"data.txt", "x"}});
  test::PlayerRun run = runPage(pages.entry(), dir, 30);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The window's load and the request's load are independent of each other and may end in either
  // order, hence the sorted lines. The order inside each line is what is tested.
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "order "),
            (std::vector<std::string>{"order window: listener before, onload, listener after",
                                      "order xhr: listener, onload"}))
      << run.out;
}

// Stores, then reads back in the same run: web storage and indexedDB
// (plain, nested and typed values; number keys; generated keys).
const char* kStoragePage = R"(<html><body><script>
var odd = 'ab\ud800cd';
localStorage.setItem('odd', odd);
console.log('storage local ' + (localStorage.getItem('odd') === odd));
var record = {id: 7, text: 'a,"b":c', code: '007', done: false, none: null, nested: {list: [1, 'two', {three: true}]},
              when: new Date(86400000), big: -1.5e300};
var open = indexedDB.open('served', 1);
open.onupgradeneeded = function (e) {
  var db = e.target.result;
  db.createObjectStore('things', {keyPath: 'id'});
  db.createObjectStore('counted', {keyPath: 'n', autoIncrement: true});
};
open.onsuccess = function (e) {
  var db = e.target.result;
  var tx = db.transaction(['things', 'counted'], 'readwrite');
  var things = tx.objectStore('things');
  things.add(record);
  things.add({id: 'x', other: 1});
  var counted = tx.objectStore('counted');
  var keys = [];
  ['a', 'b', 'c'].forEach(function (v) { counted.add({v: v}).onsuccess = function (ev) { keys.push(ev.target.result); }; });
  things.get(7).onsuccess = function (ev) {
    var got = ev.target.result;
    var same = JSON.stringify(got) === JSON.stringify(record) && got.when instanceof Date && !('other' in got);
    console.log('storage idb-record ' + same + ' ' + JSON.stringify(got));
  };
  things.get('x').onsuccess = function (ev) { console.log('storage idb-string-key ' + JSON.stringify(ev.target.result)); };
  tx.oncomplete = function () {
    console.log('storage idb-keys ' + keys.join(','));
    db.transaction('counted').objectStore('counted').get(2).onsuccess = function (ev) {
      console.log('storage idb-generated ' + JSON.stringify(ev.target.result));
    };
  };
};
</script></body></html>)";

// The local string holds half of a surrogate pair, which has no valid UTF-8 form, so it reads back
// equal only if storage keeps the raw UTF-16 units. The record is compared as JSON and the date
// also by its type, because JSON turns a Date into plain text. The check for 'other' makes sure
// that a field of the second record does not show up in the first.
TEST(ServedStoragePage, StoredValuesReadBackEqual) {
  test::TempDir dir;
  PageServer pages(PageServer::Files{{"index.html", kStoragePage}});
  test::PlayerRun run = runPage(pages.entry(), dir, 30);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = linesStartingWith(run.out, "storage ");
  // The reads end in callbacks of their own, so the lines are sorted rather than tied to the order
  // in which the callbacks ran.
  std::sort(lines.begin(), lines.end());
  // The date is 86400000 ms, one day after the epoch, hence 1970-01-02. "007" stays a string and
  // is not turned into 7. The keys 1,2,3 are printed once the transaction is complete, when all
  // three adds have reported, and record 2 is then read in a second transaction, which finds "b".
  const std::vector<std::string> expected = {
      "storage idb-generated {\"n\":2,\"v\":\"b\"}",
      "storage idb-keys 1,2,3",
      "storage idb-record true {\"id\":7,\"text\":\"a,\\\"b\\\":c\",\"code\":\"007\",\"done\":false,\"none\":null,"
      "\"nested\":{\"list\":[1,\"two\",{\"three\":true}]},\"when\":\"1970-01-02T00:00:00.000Z\",\"big\":-1.5e+300}",
      "storage idb-string-key {\"id\":\"x\",\"other\":1}",
      "storage local true",
  };
  EXPECT_EQ(lines, expected) << run.out << run.err;
}

// Run twice on one data folder: the first run stores values under keys of
// their own and three numbered records, the second reads them back, counts
// a text key beside the number it looks like, and numbers on from 4.
const char* kReopenPage = R"(<html><body><script>
var values = [[42, 'k'], ['text', 7], [[1, 'a', {b: [true, null]}], 'arr'], [null, 'nul'], [true, '7']];
var open = indexedDB.open('runs', 1);
open.onupgradeneeded = function (e) {
  e.target.result.createObjectStore('kv');
  e.target.result.createObjectStore('made', {autoIncrement: true});
};
open.onsuccess = function (e) {
  var db = e.target.result;
  db.transaction('made').objectStore('made').count().onsuccess = function (ev) {
    var tx = db.transaction(['kv', 'made'], 'readwrite');
    var kv = tx.objectStore('kv'), made = tx.objectStore('made');
    if (ev.target.result === 0) {
      values.forEach(function (p) { kv.put(p[0], p[1]); });
      ['a', 'b', 'c'].forEach(function (v) { made.add(v).onsuccess = function (r) { console.log('reopen made ' + r.target.result); }; });
      made.delete(3);
      return;
    }
    values.forEach(function (p) {
      kv.get(p[1]).onsuccess = function (r) {
        console.log('reopen equal ' + JSON.stringify(p[1]) + ' ' + (JSON.stringify(r.target.result) === JSON.stringify(p[0])));
      };
    });
    kv.count('7').onsuccess = function (r) { console.log('reopen count "7" ' + r.target.result); };
    kv.count(7).onsuccess = function (r) { console.log('reopen count 7 ' + r.target.result); };
    console.log('reopen autoIncrement ' + made.autoIncrement);
    made.add('d').onsuccess = function (r) { console.log('reopen next ' + r.target.result); };
  };
};
</script></body></html>)";

// The page decides by the count of 'made' which run it is in: 0 means store, anything else means
// read back. The first run adds three records and deletes number 3, so the second run counts 2 and
// reads. The deletion is there for the key numbers: a counter worked out from the largest key
// left, 2, would give 3 again, while a stored one gives 4.
TEST(ServedStoragePage, RecordsAndKeyNumbersLastIntoTheNextRun) {
  test::TempDir dir;
  PageServer pages(PageServer::Files{{"index.html", kReopenPage}});
  test::PlayerRun first = runPage(pages.entry(), dir, 20);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // These lines are compared unsorted, because requests placed in one transaction succeed in the
  // order they were made.
  EXPECT_EQ(linesStartingWith(first.out, "reopen "), (std::vector<std::string>{"reopen made 1", "reopen made 2", "reopen made 3"}))
      << first.out << first.err;
  // The second run must get the same dir, or it would find an empty database and print the "made"
  // lines again. The server is kept as well: indexedDB belongs to an origin, the port is part of
  // that, and a new server could have another one.
  test::PlayerRun second = runPage(pages.entry(), dir, 20);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  std::vector<std::string> lines = linesStartingWith(second.out, "reopen ");
  std::sort(lines.begin(), lines.end());
  // Sorted by bytes, the keys in quotes come before the bare 7. The key 7 holds 'text' and the key
  // "7" holds true; if the two were treated as one, the later put would overwrite the earlier, and
  // "equal 7" would be false.
  const std::vector<std::string> expected = {
      "reopen autoIncrement true", "reopen count \"7\" 1",   "reopen count 7 1",      "reopen equal \"7\" true",
      "reopen equal \"arr\" true", "reopen equal \"k\" true", "reopen equal \"nul\" true", "reopen equal 7 true",
      "reopen next 4",
  };
  EXPECT_EQ(lines, expected) << second.out << second.err;
}

// A sound played before its file arrived, and a video without a sound track.
const char* kMediaPage = R"(<html><body><script>
var a = new Audio('tone.wav');
a.play();
a.addEventListener('canplaythrough', function () {
  setTimeout(function () { console.log('media audio playing ' + !a.paused); }, 100);
});
var v = document.createElement('video');
v.src = 'silent.avi';
v.load();
</script></body></html>)";

// play() is called right after the element is made, when no data can be there yet. The page looks
// at paused 100 ms after canplaythrough, so the tone has to last beyond that moment; a shorter
// fixture could have ended by then.
TEST(ServedMediaPage, APlayBeforeTheLoadPlaysAndASilentVideoIsNoError) {
  test::TempDir dir;
  PageServer pages({{"index.html", kMediaPage},
                    {"tone.wav", test::readFile(test::fixture("media/tone_mono_44100.wav"))},
                    {"silent.avi", test::readFile(test::fixture("media/green_64.avi"))}});
  test::PlayerRun run = runPage(pages.entry(), dir, 40);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(linesStartingWith(run.out, "media "), std::vector<std::string>{"media audio playing true"}) << run.out << run.err;
  // The page sets no error handler on the video, so neither its console lines nor the exit code
  // would tell of a failed sound track. The player's error output is the place where it would
  // show.
  EXPECT_EQ(run.err.find("AC Open FAILED"), std::string::npos) << run.err;
  // One request each for the page, the tone and the video. This also proves that the video was
  // fetched; without it, the missing error message would mean little.
  EXPECT_EQ(pages.server().requestCount(), 3u);
}

// Two listeners, one removed after the first touch.
const char* kTouchPage = R"(<html><body><script>
var c = document.createElement('canvas');
document.body.appendChild(c);
c.getContext('2d');
var a = 0, b = 0;
function countA() { ++a; c.removeEventListener('touchstart', countA); }
function countB() { ++b; console.log('touch ' + a + ' ' + b); }
c.addEventListener('touchstart', countA);
c.addEventListener('touchstart', countB);
</script></body></html>)";

// countA removes itself while the first touch is still being delivered. The first touch makes a =
// 1 and b = 1 and logs "touch 1 1"; the second reaches only countB and logs "touch 1 2". If the
// removal made the engine skip the next listener, the first line would be missing, and if it had
// no effect, the second would read "touch 2 2".
TEST(ServedTouchPage, EachListenerHearsATouchOnceAndRemovalLeavesTheOthers) {
  test::TempDir dir;
  PageServer pages(PageServer::Files{{"index.html", kTouchPage}});
  // Each touch is lifted before the next begins, and the last one ends at frame 15, well within
  // the 25 frames of the run.
  test::writeFile(dir.file("touches.txt"), "f10 down 0 5 5\nf11 up 0 5 5\nf14 down 0 6 6\nf15 up 0 6 6\n");
  test::PlayerRun run = runPage(pages.entry(), dir, 25, {"--touches", dir.file("touches.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(linesStartingWith(run.out, "touch "), (std::vector<std::string>{"touch 1 1", "touch 1 2"})) << run.out;
}

// The replay starts once the page has loaded: a page whose script arrives
// only after the player has run past the touches' frames still hears them.
TEST(ServedTouchPage, ATouchReplayWaitsForAPageThatLoadsLate) {
  test::TempDir dir;
  PageServer pages(PageServer::Files{
      {"index.html", "<html><body><script src=\"game.js\"></script></body></html>"},
      {"game.js", "var c = document.createElement('canvas'); document.body.appendChild(c); c.getContext('2d');\n"
                  "c.addEventListener('touchstart', function (e) {\n"
                  "  console.log('touch at ' + e.changedTouches[0].clientX + ',' + e.changedTouches[0].clientY);\n"
                  "});\n"}});
  // The hold is set before the player starts, so the script cannot slip through first. Until it is
  // released the page has no canvas and no listener, and a touch replayed then would be lost.
  pages.holdUntilReleased("game.js");
  test::writeFile(dir.file("touches.txt"), "f2 down 0 5 6\nf3 up 0 5 6\n");
  // The folder lies in the fresh temporary directory, so no frame of an earlier run can be
  // mistaken for this one's tenth.
  const std::string frames = dir.file("frames");
  // The script goes on once the player has presented its tenth frame: the
  // touches' frames (counted from the start) are long past by then.
  std::thread release([&] {
    // The deadline lets the thread end even if the frame never appears, for instance when the
    // player fails to start. Otherwise the join below would wait for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(frames + "/frame_00010.png") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reached by either way out of the loop, so the script is let go after the deadline too and
    // the player is not left waiting for it.
    pages.releaseHeld();
  });
  // This call returns only when the player has ended, which is why the release has to come from
  // another thread. The picture files it asks for are what that thread watches.
  test::PlayerRun run = runPage(pages.entry(), dir, 40, {"--touches", dir.file("touches.txt"), "--frames-dir", frames});
  // The join stands before the first ASSERT, which leaves the function when it fails: destroying a
  // thread that was not joined would end the whole test program. The thread also uses pages and
  // frames by reference, so it has to finish before they go.
  release.join();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The position is the one in the touches file, 5 and 6. The single line shows that the touch was
  // replayed once; lifting it prints nothing, as the page listens only for touchstart.
  EXPECT_EQ(linesStartingWith(run.out, "touch "), std::vector<std::string>{"touch at 5,6"}) << run.out << run.err;
}

}  // namespace
}  // namespace vorel
