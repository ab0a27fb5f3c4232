// setTimeout / setInterval / clearTimeout / clearInterval over the runtime's
// timers (vorel_native.addTimer / removeTimer).
'use strict';
var native = require('native');

function callbackOf(callback, extra) {
  if (typeof callback !== 'function') {
    // A text runs as global code, like the browser's string form.
    var source = String(callback);
    return function () {
      (0, eval)(source);
    };
  }
  if (extra.length === 0) return callback;
  return function () {
    return callback.apply(undefined, extra);
  };
}

// The delay as browsers read it, a 32-bit signed whole number (Infinity,
// NaN and 2^31 become 0 or less, 2^32 + 5 becomes 5); one below 0 is 0.
// The runtime reads it unsigned, so a negative one is never handed on.
function delayOf(delay) {
  var ms = Number(delay) | 0;
  return ms > 0 ? ms : 0;
}

function add(callback, delay, extra, repeat) {
  return native.addTimer(callbackOf(callback, extra), delayOf(delay), repeat);
}

// The engine's own promise jobs, taken before any page script runs: a page
// that puts a promise library of its own on the window (and runs that
// library's reactions through queueMicrotask) must not become the queue.
var enginePromiseThen = Promise.prototype.then;
var engineResolved = Promise.resolve();

// A job run after the current script and the jobs queued before it, as a
// promise reaction runs; what it throws is reported as an uncaught error
// (a timer rethrows it), not as a rejection.
exports.queueMicrotask = function queueMicrotask(callback) {
  if (typeof callback !== 'function') {
    throw new TypeError("Failed to execute 'queueMicrotask': parameter 1 is not of type 'Function'.");
  }
  enginePromiseThen.call(engineResolved, function () {
    try {
      callback();
    } catch (e) {
      add(function () {
        throw e;
      }, 0, [], false);
    }
  });
};

exports.setTimeout = function setTimeout(callback, delay) {
  return add(callback, delay, Array.prototype.slice.call(arguments, 2), false);
};
exports.setInterval = function setInterval(callback, delay) {
  return add(callback, delay, Array.prototype.slice.call(arguments, 2), true);
};
// One function serves both clears, as the runtime's timer ids are shared.
exports.clearTimeout = function clearTimeout(id) {
  native.removeTimer(id);
};
exports.clearInterval = exports.clearTimeout;
