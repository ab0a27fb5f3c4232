// A stand-in for the engine's Promise in script tests. The engine runs
// promise reactions when the outermost script call returns, and a test
// file runs in one long call, so its reactions would never run while the
// file's cases look. This Promise queues them where the test controls
// them (enqueue), and, like the engine's rejection tracker, tells
// vorel_native.trackRejection of each promise still rejected without a
// handler once the queue has been run (afterRun). It has the ES2015
// statics only (all, race, resolve, reject): what an engine adds later,
// the adapter must add itself.
(function (g) {
  'use strict';

  g.makeModelPromise = function (enqueue) {
    var PENDING = 0;
    var FULFILLED = 1;
    var REJECTED = 2;
    // Rejected while nobody handled them, until the next afterRun.
    var rejectedUnhandled = [];

    function noop() {}

    function Promise(resolver) {
      if (!(this instanceof Promise)) throw new TypeError('Promise constructor cannot be invoked without new');
      if (typeof resolver !== 'function') throw new TypeError('Promise resolver is not a function');
      this._state = PENDING;
      this._value = undefined;
      this._reactions = [];
      this._handled = false;
      if (resolver !== noop) run(this, resolver);
    }

    function run(promise, resolver) {
      var called = false;
      try {
        resolver(function (value) {
          if (called) return;
          called = true;
          resolve(promise, value);
        }, function (reason) {
          if (called) return;
          called = true;
          settle(promise, REJECTED, reason);
        });
      } catch (e) {
        if (!called) {
          called = true;
          settle(promise, REJECTED, e);
        }
      }
    }

    function settle(promise, state, value) {
      if (promise._state !== PENDING) return;
      promise._state = state;
      promise._value = value;
      var reactions = promise._reactions;
      promise._reactions = null;
      if (state === REJECTED && !promise._handled) rejectedUnhandled.push(promise);
      for (var i = 0; i < reactions.length; ++i) schedule(promise, reactions[i]);
    }

    function resolve(promise, x) {
      if (promise._state !== PENDING) return;
      if (x === promise) {
        settle(promise, REJECTED, new TypeError('Chaining cycle detected for promise'));
        return;
      }
      if (x === null || (typeof x !== 'object' && typeof x !== 'function')) {
        settle(promise, FULFILLED, x);
        return;
      }
      var then;
      try {
        then = x.then;
      } catch (e) {
        settle(promise, REJECTED, e);
        return;
      }
      if (typeof then !== 'function') {
        settle(promise, FULFILLED, x);
        return;
      }
      var called = false;
      enqueue(function () {
        try {
          then.call(x, function (y) {
            if (called) return;
            called = true;
            resolve(promise, y);
          }, function (r) {
            if (called) return;
            called = true;
            settle(promise, REJECTED, r);
          });
        } catch (e) {
          if (!called) {
            called = true;
            settle(promise, REJECTED, e);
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
          settle(child, promise._state, promise._value);
          return;
        }
        var result;
        try {
          result = handler(promise._value);
        } catch (e) {
          settle(child, REJECTED, e);
          return;
        }
        resolve(child, result);
      });
    }

    Promise.prototype.then = function (onFulfilled, onRejected) {
      var child = new this.constructor(noop);
      this._handled = true;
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
      return this.then(function (value) {
        return C.resolve(onFinally()).then(function () { return value; });
      }, function (reason) {
        return C.resolve(onFinally()).then(function () { throw reason; });
      });
    };
    Promise.resolve = function (value) {
      if (value && typeof value === 'object' && value.constructor === this) return value;
      var promise = new this(noop);
      resolve(promise, value);
      return promise;
    };
    Promise.reject = function (reason) {
      var promise = new this(noop);
      settle(promise, REJECTED, reason);
      return promise;
    };
    Promise.all = function (entries) {
      var C = this;
      return new C(function (done, fail) {
        var list = Array.from(entries);
        var values = new Array(list.length);
        var remaining = list.length;
        if (remaining === 0) done(values);
        list.forEach(function (entry, i) {
          C.resolve(entry).then(function (value) {
            values[i] = value;
            if (--remaining === 0) done(values);
          }, fail);
        });
      });
    };
    Promise.race = function (entries) {
      var C = this;
      return new C(function (done, fail) {
        Array.from(entries).forEach(function (entry) {
          C.resolve(entry).then(done, fail);
        });
      });
    };
    Object.defineProperty(Promise.prototype, Symbol.toStringTag, { value: 'Promise', configurable: true });

    // After the queue ran: the rejections still unhandled go to the
    // runtime, as the engine's tracker hands them on.
    Promise.afterRun = function () {
      var list = rejectedUnhandled;
      rejectedUnhandled = [];
      list.forEach(function (promise) {
        var vn = g.vorel_native;
        if (!promise._handled && vn && typeof vn.trackRejection === 'function') {
          vn.trackRejection(promise, promise._value);
        }
      });
    };
    return Promise;
  };
})(this);
