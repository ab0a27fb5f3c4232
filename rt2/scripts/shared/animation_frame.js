// requestAnimationFrame / cancelAnimationFrame and the frame's call into the
// script, vorel_native.onTick(ms).
'use strict';
var native = require('native');
var timers = require('timers');
var promise = require('promise');

var queued = [];
// The callbacks of the frame being run: one cancelled by an earlier
// callback of the same frame is marked and skipped.
var running = [];
var nextId = 1;
// Set by the GL batch writer: flushes its command array at frame end.
var flushBatch = null;

exports.requestAnimationFrame = function requestAnimationFrame(callback) {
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

// Runs the callbacks queued before this tick (ones queued meanwhile wait
// for the next), each followed by the promise reactions it queued, flushes
// the GL batch, and answers whether any ran: the frame counts as drawn only
// then. A callback that throws does not take the frame's other callbacks
// with it; its error is reported after them.
native.onTick = function onTick(ms) {
  var ran = false;
  if (queued.length > 0) {
    var list = queued;
    queued = [];
    running = list;
    ran = true;
    for (var i = 0; i < list.length; ++i) {
      var callback = list[i].callback;
      if (list[i].cancelled || typeof callback !== 'function') continue;
      try {
        callback(ms);
      } catch (e) {
        timers.setTimeout(function (error) {
          throw error;
        }, 0, e);
      }
      promise.drainReactions();
    }
    running = [];
  }
  if (native.nativeGLBatch && flushBatch) flushBatch();
  return ran;
};

exports.pendingCount = function () {
  return queued.length;
};
