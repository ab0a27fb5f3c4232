// A Promises/A+ promise that takes the place of the engine's own, so that a
// rejection nobody handles is seen by the runtime: it is recorded when it
// happens, forgotten when a handler arrives, and reported by
// vorel_native.tickPendingReject() once per frame. The engine's own
// promises, which async functions still make, join the record through
// vorel_native.trackRejection.
//
// Reactions run as the engine's own microtasks: the engine runs them as
// soon as the script, timer, event or frame callback that queued them
// returns, before anything else runs. Each run drains the queue, including
// reactions queued while it runs. An engine without a Promise of its own
// runs them from a 1 ms timer.
'use strict';
var native = require('native');
var timers = require('timers');

// The engine's Promise, taken from the global object before the adapter
// puts this one in its place (the name Promise is this module's own).
var global = require('global');
var EnginePromise = typeof global.Promise === 'function' && global.Promise.resolve ? global.Promise : null;

var PENDING = 0;
var FULFILLED = 1;
var REJECTED = 2;

// --- the reaction queue -------------------------------------------------
var jobs = [];
var scheduled = false;

function drain() {
  scheduled = false;
  // Jobs queued while draining run in this same pass, in order.
  for (var i = 0; i < jobs.length; ++i) {
    var job = jobs[i];
    jobs[i] = undefined;
    job();
  }
  jobs.length = 0;
}

// Runs the queued reactions now. The frame's callbacks run from one call
// of the runtime, so the frame runs them after each callback itself.
exports.drainReactions = drain;

function enqueue(job) {
  jobs.push(job);
  if (!scheduled) {
    scheduled = true;
    if (EnginePromise) EnginePromise.resolve().then(drain);
    else timers.setTimeout(drain, 1);
  }
}

// --- unhandled rejections ------------------------------------------------
var unhandled = new Map();

function trackRejection(promise, reason) {
  var stack = reason instanceof Error ? reason : new Error(String(reason));
  unhandled.set(promise, { reason: reason, stack: stack });
}

// The engine's own promises (an async function's) that were rejected and
// still had no handler once the engine's reactions ran: the engine tells
// of them, and they are reported as this Promise's own are.
native.trackRejection = function trackRejection_(promise, reason) {
  if (!unhandled.has(promise)) trackRejection(promise, reason);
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

// --- the promise -----------------------------------------------------------
function noop() {}

function Promise(resolver) {
  if (!(this instanceof Promise)) {
    throw new TypeError(
      "Failed to construct 'Promise': Please use the 'new' operator, this object constructor cannot be called as a function.");
  }
  if (typeof resolver !== 'function') {
    throw new TypeError('You must pass a resolver function as the first argument to the promise constructor');
  }
  this._state = PENDING;
  this._value = undefined;
  this._reactions = [];
  this._handled = false;
  if (resolver !== noop) run(this, resolver);
}

function run(promise, resolver) {
  var called = false;
  try {
    resolver(
      function (value) {
        if (called) return;
        called = true;
        resolve(promise, value);
      },
      function (reason) {
        if (called) return;
        called = true;
        reject(promise, reason);
      });
  } catch (e) {
    if (!called) {
      called = true;
      reject(promise, e);
    }
  }
}

function settle(promise, state, value) {
  if (promise._state !== PENDING) return;
  promise._state = state;
  promise._value = value;
  var reactions = promise._reactions;
  promise._reactions = null;
  if (state === REJECTED && !promise._handled) trackRejection(promise, value);
  for (var i = 0; i < reactions.length; ++i) schedule(promise, reactions[i]);
}

function fulfill(promise, value) {
  settle(promise, FULFILLED, value);
}

function reject(promise, reason) {
  settle(promise, REJECTED, reason);
}

// The promise resolution procedure.
function resolve(promise, x) {
  if (promise._state !== PENDING) return;
  if (x === promise) {
    reject(promise, new TypeError('You cannot resolve a promise with itself'));
    return;
  }
  if (x === null || (typeof x !== 'object' && typeof x !== 'function')) {
    fulfill(promise, x);
    return;
  }
  var then;
  try {
    then = x.then;
  } catch (e) {
    reject(promise, e);
    return;
  }
  if (typeof then !== 'function') {
    fulfill(promise, x);
    return;
  }
  if (x instanceof Promise && then === Promise.prototype.then) {
    // One of ours: adopt its state without another round of thenable calls.
    x._handled = true;
    unhandled.delete(x);
  }
  var called = false;
  enqueue(function () {
    try {
      then.call(
        x,
        function (y) {
          if (called) return;
          called = true;
          resolve(promise, y);
        },
        function (r) {
          if (called) return;
          called = true;
          reject(promise, r);
        });
    } catch (e) {
      if (!called) {
        called = true;
        reject(promise, e);
      }
    }
  });
}

function schedule(promise, reaction) {
  enqueue(function () {
    var fulfilled = promise._state === FULFILLED;
    var handler = fulfilled ? reaction.onFulfilled : reaction.onRejected;
    var child = reaction.child;
    if (typeof handler !== 'function') {
      if (fulfilled) fulfill(child, promise._value);
      else reject(child, promise._value);
      return;
    }
    var result;
    try {
      result = handler(promise._value);
    } catch (e) {
      reject(child, e);
      return;
    }
    if (result === child) {
      reject(child, new TypeError('A promises callback cannot return that same promise.'));
      return;
    }
    resolve(child, result);
  });
}

Promise.prototype.then = function then(onFulfilled, onRejected) {
  var child = new this.constructor(noop);
  if (!(child instanceof Promise)) child = new Promise(noop);
  // Any then takes the rejection on: the derived promise carries it on
  // and is reported itself when nothing handles it there.
  this._handled = true;
  unhandled.delete(this);
  var reaction = { onFulfilled: onFulfilled, onRejected: onRejected, child: child };
  if (this._state === PENDING) this._reactions.push(reaction);
  else schedule(this, reaction);
  return child;
};

Promise.prototype['catch'] = function (onRejected) {
  return this.then(null, onRejected);
};

Promise.prototype['finally'] = function (onFinally) {
  var C = this.constructor;
  if (typeof onFinally !== 'function') return this.then(onFinally, onFinally);
  return this.then(
    function (value) {
      return C.resolve(onFinally()).then(function () {
        return value;
      });
    },
    function (reason) {
      return C.resolve(onFinally()).then(function () {
        throw reason;
      });
    });
};

Promise.resolve = function (value) {
  var C = this;
  if (value && typeof value === 'object' && value.constructor === C) return value;
  var promise = new C(noop);
  resolve(promise, value);
  return promise;
};

Promise.reject = function (reason) {
  var promise = new this(noop);
  reject(promise, reason);
  return promise;
};

Promise.all = function (entries) {
  var C = this;
  var result = new C(noop);
  if (!Array.isArray(entries)) {
    reject(result, new Error('Array Methods must be provided an Array'));
    return result;
  }
  var remaining = entries.length;
  var values = new Array(remaining);
  if (remaining === 0) {
    fulfill(result, values);
    return result;
  }
  entries.forEach(function (entry, i) {
    C.resolve(entry).then(
      function (value) {
        values[i] = value;
        if (--remaining === 0) fulfill(result, values);
      },
      function (reason) {
        reject(result, reason);
      });
  });
  return result;
};

Promise.race = function (entries) {
  var C = this;
  var result = new C(noop);
  if (!Array.isArray(entries)) {
    reject(result, new TypeError('You must pass an array to race.'));
    return result;
  }
  entries.forEach(function (entry) {
    C.resolve(entry).then(
      function (value) {
        resolve(result, value);
      },
      function (reason) {
        reject(result, reason);
      });
  });
  return result;
};

Object.defineProperty(Promise.prototype, Symbol.toStringTag, { value: 'Promise', configurable: true });

exports.Promise = Promise;
