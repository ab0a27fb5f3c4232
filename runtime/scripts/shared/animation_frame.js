// requestAnimationFrame / cancelAnimationFrame and the frame's calls into the
// script, vorel_native.onTickStep(ms) and onTick(ms).
'use strict';
var native = require('native');
var timers = require('timers');

var queued = [];
// The callbacks of the frame being run: one cancelled by an earlier
// callback of the same frame is marked and skipped.
var running = [];
var nextId = 1;
// Set by the GL batch writer: flushes its command array at frame end.
var flushBatch = null;

exports.requestAnimationFrame = function requestAnimationFrame(callback) {
  // As browsers do: a misspelt callback shows where it was asked for.
  if (typeof callback !== 'function') {
    throw new TypeError("Failed to execute 'requestAnimationFrame' on 'Window': " +
                        (arguments.length ? 'The callback provided as parameter 1 is not a function.'
                                          : '1 argument required, but only 0 present.'));
  }
  var id = nextId++;
  queued.push({ id: id, callback: callback });
  return id;
};

exports.cancelAnimationFrame = function cancelAnimationFrame(id) {
  for (var i = 0; i < queued.length; ++i) {
    if (queued[i].id === id) {
      queued.splice(i, 1);
      return;
    }
  }
  for (var j = 0; j < running.length; ++j) {
    if (running[j].id === id) {
      running[j].cancelled = true;
      return;
    }
  }
};

exports.setBatchFlush = function (fn) {
  flushBatch = typeof fn === 'function' ? fn : null;
};

// The frame being run: the callbacks queued before it (ones queued
// meanwhile wait for the next frame), the next one to call, the time it
// was given and whether any ran.
var frame = null;

function beginFrame(ms) {
  frame = { list: queued, next: 0, ms: ms, ran: queued.length > 0 };
  queued = [];
  running = frame.list;
}

// Calls the frame's next callback that was not cancelled, if any. A
// callback that throws does not take the frame's other callbacks with it;
// its error is reported after them.
function runNext() {
  while (frame.next < frame.list.length) {
    var entry = frame.list[frame.next++];
    if (entry.cancelled || typeof entry.callback !== 'function') continue;
    try {
      // Called as a function, not as a method of the entry: sloppy code
      // sees the window as this, strict code undefined.
      var callback = entry.callback;
      callback(frame.ms);
    } catch (e) {
      timers.setTimeout(function (error) {
        throw error;
      }, 0, e);
    }
    return;
  }
}

// Flushes the GL batch and answers whether callbacks ran: the frame counts
// as drawn only then.
function endFrame() {
  var ran = frame.ran;
  frame = null;
  running = [];
  if (native.nativeGLBatch && flushBatch) flushBatch();
  return ran;
}

// vorel_native.onTick(ms): the whole frame in one call.
native.onTick = function onTick(ms) {
  beginFrame(ms);
  while (frame.next < frame.list.length) runNext();
  return endFrame();
};

// vorel_native.onTickStep(ms): the frame one callback per call, as the
// runtime's frame runs it, so that the engine runs the promise reactions
// of each callback before the next, as browsers do. Answers 2 while more
// callbacks wait (call again), then 1 when the frame ran callbacks, 0
// when it ran none.
native.onTickStep = function onTickStep(ms) {
  if (!frame) beginFrame(ms);
  runNext();
  if (frame.next < frame.list.length) return 2;
  return endFrame() ? 1 : 0;
};

exports.pendingCount = function () {
  return queued.length;
};
