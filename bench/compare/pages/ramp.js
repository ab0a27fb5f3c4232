// Frame-rate ramp shared by the comparison pages.
//
// A page hands benchRamp() a draw function that draws one frame of `n`
// items. The ramp doubles n while the frame rate holds at 60 fps, then
// bisects between the largest count that held and the smallest that did
// not, until the two are close or the time is up. Every count is measured
// over a one-second window after a few settling frames; a count that fails
// is measured once more before it is believed, so one slow frame (a
// collection, a cache filling) does not end the climb.
//
// Results go out as console lines that the runner reads:
//   BENCH first_frame ms=<Date.now() - t0>   (t0 from the URL: the runner's
//                                              stamp taken as it started us)
//   BENCH step n=<count> fps=<rate> ok=<0|1>
//   BENCH result page=<name> items=<count>
//   BENCH done
// With ?start=N&fixed=1 the count stays at N (for profiling).
(function (global) {
  'use strict';

  var params = {};
  var search = (global.location && global.location.search) || '';
  search.replace(/^\?/, '').split('&').forEach(function (pair) {
    var eq = pair.indexOf('=');
    if (eq > 0) params[pair.slice(0, eq)] = decodeURIComponent(pair.slice(eq + 1));
  });

  var GOOD_FPS = 57;           // 60 Hz with room for timer jitter
  var SLOW_FRAME_MS = 250;     // one frame this slow fails the count at once
  var SETTLE_FRAMES = 6;
  var WINDOW_MS = 1000;
  var WARM_UP_MS = 1000;       // first frames load fonts and compile shaders
  var CLOSE_ENOUGH = 1.04;     // stop when hi / lo is below this

  function report(text) {
    console.log('BENCH ' + text);
  }

  global.benchParams = params;
  global.benchReport = report;

  // opts: {name, start, draw(n, frameIndex)}
  global.benchRamp = function (opts) {
    var t0 = Number(params.t0) || 0;
    var limitMs = (Number(params.seconds) || 20) * 1000;
    var n = Number(params.start) || opts.start;
    var lo = 0;
    var hi = Infinity;
    var failedOnce = false;
    var hiRechecked = false;
    var frame = 0;
    var begin = -1;
    var settle = SETTLE_FRAMES;
    var windowStart = 0;
    var windowFrames = 0;
    var last = 0;
    var finished = false;

    function finish() {
      finished = true;
      report('result page=' + opts.name + ' items=' + lo);
      report('done');
    }

    function judge(ok, fps) {
      report('step n=' + n + ' fps=' + fps.toFixed(1) + ' ok=' + (ok ? 1 : 0));
      if (params.fixed) {
        // Profiling mode (?start=N&fixed=1): the count stays, windows repeat.
        if (ok) lo = n;
        settle = SETTLE_FRAMES;
        return;
      }
      if (ok) {
        lo = Math.max(lo, n);
        if (n >= hi) hi = Infinity;  // the earlier failure was a hiccup: climb on
        failedOnce = false;
      } else if (!failedOnce && fps > 30) {
        // Measure the same count once more before believing a near miss.
        failedOnce = true;
        settle = SETTLE_FRAMES;
        return;
      } else {
        hi = Math.min(hi, n);
        failedOnce = false;
      }
      if (hi === Infinity) {
        n = n * 2;
      } else if (lo === 0) {
        n = Math.floor(n / 2);
        if (n < 1) return finish();
      } else if (hi / lo < CLOSE_ENOUGH || hi - lo <= 1) {
        // Once, measure the failed count again: a stall early in the run
        // (the machine busy elsewhere) must not cap the result for good.
        if (hiRechecked) return finish();
        hiRechecked = true;
        n = hi;
      } else {
        n = Math.round((lo + hi) / 2);
      }
      settle = SETTLE_FRAMES;
    }

    function tick() {
      if (finished) return;
      var now = performance.now();
      opts.draw(n, frame++);
      if (begin < 0) {
        begin = now;
        report('first_frame ms=' + (t0 ? Date.now() - t0 : -1));
      }
      var delta = last ? now - last : 0;
      last = now;
      if (now - begin > limitMs) return finish();
      if (settle > 0) {
        // The first frames after a change may build the new items.
        var warm = now - begin >= WARM_UP_MS;
        if (warm && delta > SLOW_FRAME_MS && SETTLE_FRAMES - settle >= 2) {
          failedOnce = true;  // far too slow: no second look needed
          judge(false, 1000 / delta);
        } else if (warm || settle > 1) {
          settle--;
        }
        if (settle === 0) {
          windowStart = now;
          windowFrames = 0;
        }
      } else {
        windowFrames++;
        var elapsed = now - windowStart;
        if (delta > SLOW_FRAME_MS) {
          failedOnce = true;
          judge(false, 1000 / delta);
        } else if (elapsed >= WINDOW_MS) {
          var fps = windowFrames * 1000 / elapsed;
          judge(fps >= GOOD_FPS, fps);
        }
      }
      requestAnimationFrame(tick);
    }
    requestAnimationFrame(tick);
  };

  // A small deterministic generator, so both runners draw the same scene.
  global.benchRandom = function (seed) {
    var s = seed >>> 0 || 1;
    return function () {
      s ^= s << 13;
      s >>>= 0;
      s ^= s >>> 17;
      s ^= s << 5;
      s >>>= 0;
      return s / 4294967296;
    };
  };
})(this);
