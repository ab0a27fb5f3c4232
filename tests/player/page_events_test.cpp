// Events and frames as a page uses them in vorel-player, served on
// 127.0.0.1: a listener added twice is one listener on every kind of
// target, one removed by an earlier listener of the same dispatch is not
// called, a frame callback cancelled by an earlier one of the same frame
// does not run, and deferred scripts run after the parse, in order, before
// DOMContentLoaded. Each page prints "events <case> <what it saw>"; the
// browser prints the same lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/page_server.h"

namespace vorel {
namespace {

using test::PageServer;
using test::runPage;
using test::sortedLinesStartingWith;

const char* kListenersPage = R"(<html><body><script>
function log(name, result) { console.log('events ' + name + ' ' + result); }
var counts = {};
function counter(name) { return function () { counts[name] = (counts[name] || 0) + 1; }; }
function seen(name) { return counts[name] || 0; }

// Added twice, dispatched, removed once, dispatched again: "1,0".
var targets = {window: window, document: document, element: document.createElement('div'),
               xhr: new XMLHttpRequest(), image: new Image()};
Object.keys(targets).forEach(function (name) {
  var t = targets[name], f = counter(name);
  t.addEventListener('ping', f);
  t.addEventListener('ping', f);
  t.dispatchEvent(new Event('ping'));
  var first = seen(name);
  t.removeEventListener('ping', f);
  t.dispatchEvent(new Event('ping'));
  log('added-twice ' + name, first + ',' + (seen(name) - first));
});

// A listener removed by an earlier one, and one added meanwhile, are not
// called by that dispatch.
var box = document.createElement('div'), calls = [];
function second() { calls.push('second'); }
function third() { calls.push('third'); }
box.addEventListener('ping', function () { calls.push('first'); box.removeEventListener('ping', second);
                                           box.addEventListener('ping', third); });
box.addEventListener('ping', second);
box.dispatchEvent(new Event('ping'));
log('removed-during-dispatch', calls.join(','));

// The events the runtime fires itself: one load each.
var request = new XMLHttpRequest(), onLoad = counter('xhr-load');
request.addEventListener('load', onLoad);
request.addEventListener('load', onLoad);
request.open('GET', 'data.txt');
var picture = new Image(), onPicture = counter('image-load');
picture.addEventListener('load', onPicture);
picture.addEventListener('load', onPicture);
var pending = 2;
function done() {
  if (--pending > 0) return;
  setTimeout(function () { log('loads', seen('xhr-load') + ',' + seen('image-load')); }, 0);
}
request.addEventListener('load', done);
picture.addEventListener('load', done);
request.send();
picture.src = 'coin.png';

// The second callback is cancelled by the first of the same frame.
var frameCalls = [], cancelled = 0;
requestAnimationFrame(function () { frameCalls.push('a'); cancelAnimationFrame(cancelled); });
cancelled = requestAnimationFrame(function () { frameCalls.push('b'); });
requestAnimationFrame(function () {
  frameCalls.push('c');
  requestAnimationFrame(function () { log('frame', frameCalls.join(',')); });
});
</script></body></html>)";

TEST(PageEvents, AListenerAddedTwiceIsOneAndARemovedOneIsNotCalledAndACancelledFrameDoesNotRun) {
  test::TempDir dir;
  PageServer pages(PageServer::Files{{"index.html", kListenersPage}, {"data.txt", "data"}, {"coin.png", test::readFile(test::sourceDir() + "/samples/game/img/coin.png")}});
  test::PlayerRun run = runPage(pages.entry(), dir, 60);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> expected = {
      "events added-twice document 1,0", "events added-twice element 1,0", "events added-twice image 1,0",
      "events added-twice window 1,0",   "events added-twice xhr 1,0",     "events frame a,c",
      "events loads 1,1",                "events removed-during-dispatch first",
  };
  EXPECT_EQ(sortedLinesStartingWith(run.out, "events "), expected) << run.out << run.err;
}

// Deferred scripts wait for the end of the parse (they see the body) and run
// in their order, before DOMContentLoaded; a plain script runs in place.
const char* kDeferPage = R"(<html><head>
<script defer src="first.js"></script>
<script>
window.order = window.order || [];
document.addEventListener('DOMContentLoaded', function () { order.push('DOMContentLoaded'); });
window.addEventListener('load', function () { console.log('events defer ' + order.join(',')); });
</script>
<script defer src="second.js"></script>
<script src="plain.js"></script>
</head><body><div id="late"></div>
<script>order.push('inline-end');</script>
</body></html>)";

TEST(PageEvents, DeferredScriptsRunAfterTheParseInOrderBeforeDOMContentLoaded) {
  test::TempDir dir;
  auto script = [](const std::string& name) {
    return "window.order = window.order || []; order.push('" + name + " ' + !!document.getElementById('late'));";
  };
  PageServer pages(PageServer::Files{{"index.html", kDeferPage},
                                     {"first.js", script("first")},
                                     {"second.js", script("second")},
                                     {"plain.js", script("plain")}});
  test::PlayerRun run = runPage(pages.entry(), dir, 30);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(sortedLinesStartingWith(run.out, "events "),
            std::vector<std::string>{"events defer plain false,inline-end,first true,second true,DOMContentLoaded"})
      << run.out << run.err;
}

}  // namespace
}  // namespace vorel
