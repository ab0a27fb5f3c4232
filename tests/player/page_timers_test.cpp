// Timers and promises as a page sees them in vorel-player: delays measured
// with performance.now() from wherever the timer was set (the page's own
// script, a frame callback, a request's event), intervals against the time
// they ran, and when promise reactions run against timers and frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/player/page_server.h"

namespace vorel {
namespace {

using test::linesStartingWith;
using test::PageServer;
using test::runPage;

// Each case logs "timers <name> <result>" once.
const char* kTimersPage = R"(<html><body><script>
function log(name, result) { console.log('timers ' + name + ' ' + result); }
function busy(ms) { var end = performance.now() + ms; while (performance.now() < end) {} }

// Delays: each timer checks that its delay had passed when it ran.
var early = [];
function after(name, delay) {
  var start = performance.now();
  setTimeout(function () {
    var waited = performance.now() - start;
    if (waited < delay) early.push(name + ':' + Math.round(waited) + '<' + delay);
  }, delay);
}
after('load-1000', 1000);
after('load-100', 100);
after('load-20', 20);
requestAnimationFrame(function () { after('frame-40', 40); });
var x = new XMLHttpRequest();
x.open('GET', 'a.json');
x.onload = function () { after('event-30', 30); after('event-5', 5); };
x.send();
busy(300);  // a slow load: the page's script runs on after setting its timers
setTimeout(function () { log('never-early', early.length ? early.join(',') : 'ok'); }, 1600);

// Order: due times first, ties in the order added.
var order = [];
setTimeout(function () { order.push('a10'); }, 10);
setTimeout(function () { order.push('b0'); }, 0);
setTimeout(function () { order.push('c5'); }, 5);
setTimeout(function () { order.push('d5'); }, 5);
setTimeout(function () { log('due-order', order.join(',')); }, 200);

// An interval keeps its phase: no run comes before its due time, and the
// due times a stall or a busy machine spanned are skipped, not made up in a
// burst. Run k is due k periods after the interval was set (just after
// `start`) or later, so k periods at least have passed when it runs (1 ms
// spared for the clock's rounding); a late run may be followed at once by
// the next due one, as in the browser, but the stall's four periods leave
// three due times at least that never run.
requestAnimationFrame(function () {
  var runs = 0, start = performance.now(), wrong = [];
  var every = setInterval(function () {
    var periods = Math.floor((performance.now() - start + 1) / 50);
    ++runs;
    if (runs > periods) wrong.push('run ' + runs + ' after ' + periods + ' periods');
    if (runs === 10) busy(230);  // a stall over four periods or more
    if (runs < 30) return;
    clearInterval(every);
    if (runs > periods - 3) wrong.push(runs + ' runs in ' + periods + ' periods');
    log('interval-50', wrong.length ? wrong.join(',') : 'ok');
  }, 50);
});

// Promise reactions run as soon as the script, timer, event or frame
// callback that queued them returns.
var seq = [];
setTimeout(function () { seq.push('timeout0'); }, 0);
Promise.resolve().then(function () { seq.push('script-micro'); });
setTimeout(function () {
  seq.push('A');
  Promise.resolve().then(function () { seq.push('A-micro'); });
}, 100);
setTimeout(function () { seq.push('B'); }, 100);
requestAnimationFrame(function () {
  requestAnimationFrame(function () {
    seq.push('raf1');
    Promise.resolve().then(function () { seq.push('raf1-micro'); });
  });
  requestAnimationFrame(function () { seq.push('raf2'); });
});
var y = new XMLHttpRequest();
y.open('GET', 'a.json');
y.onload = function () {
  setTimeout(function () { seq.push('event-timeout0'); }, 0);
  Promise.resolve().then(function () { seq.push('event-micro'); });
};
y.send();
// Checked once every entry is in: the request's answer comes when a busy
// machine gets to it, and an entry that never comes leaves the line out.
var entries = ['script-micro', 'timeout0', 'A', 'A-micro', 'B', 'raf1', 'raf1-micro', 'raf2', 'event-micro',
  'event-timeout0'];
var settled = setInterval(function () {
  if (entries.some(function (name) { return seq.indexOf(name) < 0; })) return;
  clearInterval(settled);
  function at(name) { return seq.indexOf(name); }
  var wrong = [];
  if (!(at('script-micro') >= 0 && at('script-micro') < at('timeout0'))) wrong.push('script');
  if (!(at('A-micro') === at('A') + 1 && at('B') > at('A-micro'))) wrong.push('timer');
  if (!(at('raf1-micro') === at('raf1') + 1 && at('raf2') > at('raf1-micro'))) wrong.push('frame');
  if (!(at('event-micro') >= 0 && at('event-micro') < at('event-timeout0'))) wrong.push('event');
  log('microtasks', wrong.length ? wrong.join(',') + ' ' + seq.join(',') : 'ok');
}, 10);
</script></body></html>)";

// The page blocks for 300 ms after setting its first timers, so the 20 and 100 ms ones are overdue
// when its script ends; they may run late but not early. Four timers added as 10, 0, 5 and 5 ms
// must run as b0, c5, d5, a10, the tie going to the one added first. For the interval, 30 runs
// with at least three skipped periods need 33 periods of 50 ms, about 1650 ms, which is why its
// line can come after the check at 1600 ms.
TEST(PageTimers, TimersNeverFireEarlyKeepTheirOrderAndPeriodAndPromisesRunFirst) {
  test::TempDir dir;
  // No handler is given, so PageServer answers from its two files alone. The page asks for a.json
  // twice: one load event sets the event-30 and event-5 timers, the other queues a promise
  // reaction and a zero timer to see which runs first. If a.json were missing, the 404 would still
  // be an answer, but the requests are meant to be ordinary loads.
  PageServer pages({{"index.html", kTimersPage}, {"a.json", "{}"}});
  // About two and a half seconds at 60 frames a second.
  test::PlayerRun run = runPage(pages.entry(), dir, 150);
  // Checked before the lines, because a player that crashed or was killed would also leave lines
  // out, and its error output explains more than a failed comparison.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The cases are independent: on a slow machine the interval's thirty runs
  // may end after the 1.6 s check, so the lines are compared in any order.
  std::vector<std::string> expected = {
      "timers due-order b0,c5,d5,a10",
      "timers interval-50 ok",
      "timers microtasks ok",
      "timers never-early ok",
  };
  // Each case logs a single line, and only at its end. The microtasks case polls every 10 ms and
  // logs once its ten entries are in, so an event or reaction that never comes shows as a missing
  // line and not as a wrong order.
  std::vector<std::string> lines = linesStartingWith(run.out, "timers ");
  std::sort(lines.begin(), lines.end());
  // A failing case puts its details in place of "ok", for instance "run 11 after 10 periods" for
  // an interval that ran too soon, so the printed difference already names the rule that was
  // broken.
  EXPECT_EQ(lines, expected) << run.out << run.err;
}

}  // namespace
}  // namespace vorel
