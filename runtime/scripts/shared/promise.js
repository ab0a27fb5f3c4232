// Promises are the engine's own: its Promise stays in place, so an async
// function's promise is a Promise and await and then chains take turns as
// the engine runs them. This module adds only what the engine lacks
// (completeStatics), and reports the rejections nobody handled: the engine
// hands each of its promises still rejected without a handler once its
// reactions have run to vorel_native.trackRejection, and
// vorel_native.tickPendingReject(), called once per frame, reports them.
'use strict';
var native = require('native');

// --- unhandled rejections ------------------------------------------------
var unhandled = new Map();

native.trackRejection = function trackRejection(promise, reason) {
  if (unhandled.has(promise)) return;
  var stack = reason instanceof Error ? reason : new Error(String(reason));
  unhandled.set(promise, { reason: reason, stack: stack });
};

native.tickPendingReject = function tickPendingReject() {
  if (unhandled.size === 0) return;
  var copy = Array.from(unhandled.keys());
  for (var i = 0; i < copy.length; ++i) {
    var promise = copy[i];
    var entry = unhandled.get(promise);
    if (!entry) continue;
    unhandled.delete(promise);
    if (typeof native.uncaughtPromise === 'function') native.uncaughtPromise(promise, entry.stack);
    if (typeof native.onUncaughtReject === 'function') native.onUncaughtReject(promise, entry.reason);
  }
};

exports.pendingRejections = function () {
  return unhandled.size;
};

// --- statics an older engine lacks ----------------------------------------
function toArray(entries) {
  if (entries === null || entries === undefined || typeof entries[Symbol.iterator] !== 'function') {
    throw new TypeError('The argument is not iterable');
  }
  return Array.from(entries);
}

function allSettled(entries) {
  var C = this;
  return new C(function (resolve) {
    var list = toArray(entries);
    var results = new Array(list.length);
    var remaining = list.length;
    if (remaining === 0) resolve(results);
    list.forEach(function (entry, i) {
      function settle(result) {
        results[i] = result;
        if (--remaining === 0) resolve(results);
      }
      C.resolve(entry).then(function (value) {
        settle({ status: 'fulfilled', value: value });
      }, function (reason) {
        settle({ status: 'rejected', reason: reason });
      });
    });
  });
}

function makeAggregateError(errors) {
  if (typeof AggregateError === 'function') return new AggregateError(errors, 'All promises were rejected');
  var error = new Error('All promises were rejected');
  error.name = 'AggregateError';
  error.errors = errors;
  return error;
}

function any(entries) {
  var C = this;
  return new C(function (resolve, reject) {
    var list = toArray(entries);
    var errors = new Array(list.length);
    var remaining = list.length;
    if (remaining === 0) reject(makeAggregateError(errors));
    list.forEach(function (entry, i) {
      C.resolve(entry).then(resolve, function (reason) {
        errors[i] = reason;
        if (--remaining === 0) reject(makeAggregateError(errors));
      });
    });
  });
}

var STATICS = { allSettled: allSettled, any: any };

// Puts on the engine's Promise the statics it does not have; those it has
// stay its own.
exports.completeStatics = function (Promise) {
  if (typeof Promise !== 'function') return;
  Object.keys(STATICS).forEach(function (name) {
    if (typeof Promise[name] === 'function') return;
    Object.defineProperty(Promise, name, { value: STATICS[name], writable: true, configurable: true });
  });
};
