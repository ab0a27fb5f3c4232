// Timers over addTimer/removeTimer, animation frames and the frame's onTick.
loadAdapter();

test('setTimeout and setInterval reach the runtime timers with their repeat flag', function () {
  var id = setTimeout(function () {}, 25);
  deepEq(rec.last('addTimer').slice(1), [25, false]);
  var id2 = setInterval(function () {}, 10);
  deepEq(rec.last('addTimer').slice(1), [10, true]);
  ok(id2 !== id, 'ids differ');
  clearTimeout(id);
  clearInterval(id2);
  deepEq(rec.of('removeTimer'), [[id], [id2]]);
});

test('delays are read as 32-bit whole numbers; those below 1 become 0', function () {
  var table = [[-5, 0], [NaN, 0], ['abc', 0], [undefined, 0], [null, 0], ['12', 12], [7.5, 7],
               [Infinity, 0], [-Infinity, 0], [2147483647, 2147483647], [2147483648, 0], [4294967301, 5],
               ['1e10', 1410065408]];
  table.forEach(function (row) {
    setTimeout(function () {}, row[0]);
    eq(rec.last('addTimer')[1], row[1], String(row[0]));
  });
  timers.runAll();
});

test('queueMicrotask runs after the script, with the promise jobs, in order', function () {
  var seen = [];
  queueMicrotask(function () { seen.push('first'); });
  Promise.resolve().then(function () { seen.push('promise'); });
  queueMicrotask(function () { seen.push('second'); });
  seen.push('script');
  throws(function () { queueMicrotask('text'); }, "parameter 1 is not of type 'Function'");
  timers.runAll();
  deepEq(seen, ['script', 'first', 'promise', 'second']);
});

test('extra arguments are passed to the callback', function () {
  var got;
  setTimeout(function (a, b) {
    got = [a, b];
  }, 0, 'x', 2);
  timers.runAll();
  deepEq(got, ['x', 2]);
});

test('a text callback runs as global code', function () {
  setTimeout('window.__fromText = 1 + 1;', 0);
  timers.runAll();
  eq(window.__fromText, 2);
});

test('an interval repeats until cleared', function () {
  var n = 0;
  var id = setInterval(function () {
    ++n;
  }, 10);
  timers.run(35);
  eq(n, 3);
  clearInterval(id);
  timers.run(50);
  eq(n, 3);
});

test('requestAnimationFrame ids grow and onTick runs the queued callbacks with the time', function () {
  var seen = [];
  var a = requestAnimationFrame(function (t) {
    seen.push(['a', t]);
  });
  var b = requestAnimationFrame(function (t) {
    seen.push(['b', t]);
  });
  ok(b > a && a >= 1, 'increasing ids from 1');
  eq(vorel_native.onTick(16.5), true);
  deepEq(seen, [['a', 16.5], ['b', 16.5]]);
  eq(vorel_native.onTick(33), false, 'a tick without callbacks');
});

test('onTickStep runs the frame one callback per call, with the reactions each queued before the next', function () {
  var seen = [];
  var cancelled = 0;
  requestAnimationFrame(function () { cancelAnimationFrame(cancelled); });
  requestAnimationFrame(function (t) {
    seen.push('a ' + t);
    Promise.resolve().then(function () { seen.push('reaction of a'); });
    requestAnimationFrame(function () { seen.push('next frame'); });
  });
  cancelled = requestAnimationFrame(function () { seen.push('cancelled'); });
  requestAnimationFrame(function (t) {
    seen.push('c ' + t);
  });
  // The runtime calls each step on its own; the engine runs the reactions
  // in between (microtasks.run here).
  var answers = [];
  for (var i = 0; i < 6; ++i) {
    var answer = vorel_native.onTickStep(16);
    microtasks.run();
    answers.push(answer);
    if (answer !== 2) break;
  }
  deepEq(answers, [2, 2, 1], 'a callback cancelled by an earlier one of the frame is skipped');
  deepEq(seen, ['a 16', 'reaction of a', 'c 16']);
  eq(vorel_native.onTickStep(32), 1, 'the callback queued during the frame runs in the next one');
  deepEq(seen.slice(3), ['next frame']);
  eq(vorel_native.onTickStep(48), 0, 'a frame without callbacks');
});

test('a callback queued during a tick waits for the next tick', function () {
  var n = 0;
  requestAnimationFrame(function loop() {
    ++n;
    requestAnimationFrame(loop);
  });
  vorel_native.onTick(1);
  eq(n, 1);
  vorel_native.onTick(2);
  eq(n, 2);
});

test('cancelAnimationFrame removes the callback of that id', function () {
  var ran = [];
  var a = requestAnimationFrame(function () {
    ran.push('a');
  });
  requestAnimationFrame(function () {
    ran.push('b');
  });
  cancelAnimationFrame(a);
  cancelAnimationFrame(12345);
  vorel_native.onTick(1);
  deepEq(ran, ['b']);
});

test('a throwing frame callback does not drop the rest of the frame', function () {
  var ran = false;
  requestAnimationFrame(function () {
    throw new Error('frame failure');
  });
  requestAnimationFrame(function () {
    ran = true;
  });
  eq(vorel_native.onTick(1), true);
  ok(ran, 'second callback ran');
  throws(function () {
    timers.runAll();
  }, 'frame failure');
});
