// The tracking Promise: the Promises/A+ rules that pages lean on, the
// statics, the error texts, and unhandled rejections reported per frame.
loadAdapter();

function settle() {
  timers.runAll();
}

test('the engine\'s Promise is replaced', function () {
  ok(Promise !== undefined && Promise.prototype.then, 'a Promise');
  eq(Object.prototype.toString.call(Promise.resolve(1)), '[object Promise]');
  ok(!(Promise.resolve(1) instanceof (async function () {})().constructor), 'not the engine\'s own');
});

test('reactions run later, in order, once', function () {
  var order = [];
  var p = new Promise(function (resolve) {
    resolve(1);
    resolve(2);
  });
  p.then(function (v) {
    order.push('a' + v);
  });
  p.then(function (v) {
    order.push('b' + v);
  });
  order.push('sync');
  deepEq(order, ['sync'], 'nothing before the script returns');
  eq(rec.count('addTimer'), 0, 'no timer: reactions are microtasks');
  microtasks.run();
  deepEq(order, ['sync', 'a1', 'b1']);
});

test('chaining passes values and errors through', function () {
  var out = [];
  Promise.resolve(2)
    .then(function (v) {
      return v * 3;
    })
    .then(function (v) {
      throw new Error('e' + v);
    })
    .then(function () {
      out.push('skipped');
    })
    .catch(function (e) {
      out.push(e.message);
      return 'recovered';
    })
    .then(function (v) {
      out.push(v);
    });
  settle();
  deepEq(out, ['e6', 'recovered']);
});

test('non-function handlers pass the state on', function () {
  var out = [];
  Promise.resolve(5).then(null, 7).then(function (v) {
    out.push(v);
  });
  Promise.reject(6).then(3).then(null, function (r) {
    out.push(r);
  });
  settle();
  deepEq(out.sort(), [5, 6]);
});

test('thenables are adopted; a throwing then rejects, a late throw after resolve is ignored', function () {
  var out = [];
  var thenable = {
    then: function (resolve) {
      resolve('from thenable');
      throw new Error('ignored');
    },
  };
  Promise.resolve(thenable).then(function (v) {
    out.push(v);
  });
  var bad = {};
  Object.defineProperty(bad, 'then', { get: function () { throw new Error('getter'); } });
  Promise.resolve(bad).catch(function (e) {
    out.push(e.message);
  });
  var nested = new Promise(function (resolve) {
    resolve(new Promise(function (r) {
      r(Promise.resolve('deep'));
    }));
  });
  nested.then(function (v) {
    out.push(v);
  });
  settle();
  deepEq(out.sort(), ['deep', 'from thenable', 'getter']);
});

test('the error texts', function () {
  var out = [];
  var p = new Promise(function (resolve) {
    setTimeout(function () {
      resolve(p);
    }, 0);
  });
  p.catch(function (e) {
    out.push(e instanceof TypeError ? e.message : 'not a TypeError');
  });
  var q = Promise.resolve().then(function () {
    return q;
  });
  q.catch(function (e) {
    out.push(e.message);
  });
  Promise.race('x').catch(function (e) {
    out.push(e.message);
  });
  Promise.all('x').catch(function (e) {
    out.push(e.message);
  });
  settle();
  deepEq(out.sort(), ['A promises callback cannot return that same promise.', 'Array Methods must be provided an Array',
                      'You cannot resolve a promise with itself', 'You must pass an array to race.']);
  throws(function () {
    new Promise(5);
  }, 'You must pass a resolver function as the first argument to the promise constructor');
  throws(function () {
    Promise(function () {});
  }, "Failed to construct 'Promise': Please use the 'new' operator");
});

test('an executor that throws rejects, unless it resolved first', function () {
  var out = [];
  new Promise(function () {
    throw new Error('thrown');
  }).catch(function (e) {
    out.push(e.message);
  });
  new Promise(function (resolve) {
    resolve('kept');
    throw new Error('late');
  }).then(function (v) {
    out.push(v);
  });
  settle();
  deepEq(out.sort(), ['kept', 'thrown']);
});

test('all, race and finally', function () {
  var out = {};
  var slow = new Promise(function (resolve) {
    setTimeout(function () {
      resolve('slow');
    }, 50);
  });
  Promise.all([1, Promise.resolve(2), slow]).then(function (v) {
    out.all = v;
  });
  Promise.all([]).then(function (v) {
    out.empty = v;
  });
  Promise.all([Promise.reject('no'), slow]).catch(function (r) {
    out.allFail = r;
  });
  Promise.race([slow, Promise.resolve('fast')]).then(function (v) {
    out.race = v;
  });
  Promise.resolve('value').finally(function () {
    out.finallyRan = true;
    return 'ignored';
  }).then(function (v) {
    out.afterFinally = v;
  });
  Promise.reject('r').finally(function () {}).catch(function (r) {
    out.finallyReject = r;
  });
  settle();
  deepEq(out, { empty: [], allFail: 'no', race: 'fast', finallyRan: true, afterFinally: 'value',
                finallyReject: 'r', all: [1, 2, 'slow'] });
});

test('subclasses keep their class through then', function () {
  class MyPromise extends Promise {}
  var p = new MyPromise(function (r) {
    r(1);
  });
  ok(p.then(function () {}) instanceof MyPromise, 'then gives the subclass');
  settle();
});

test('an unhandled rejection is reported once per frame through the runtime and the window', function () {
  var events = [];
  window.addEventListener('unhandledrejection', function (e) {
    events.push(e.reason);
  });
  var p = Promise.reject('lost');
  settle();
  vorel_native.tickPendingReject();
  eq(rec.count('uncaughtPromise'), 1);
  eq(rec.last('uncaughtPromise')[0], p);
  ok(rec.last('uncaughtPromise')[1] instanceof Error, 'the stack is an error made from the reason');
  eq(rec.last('uncaughtPromise')[1].message, 'lost');
  deepEq(events, ['lost']);
  vorel_native.tickPendingReject();
  eq(rec.count('uncaughtPromise'), 1, 'reported once');
});

test('an error reason is its own stack', function () {
  var error = new Error('own');
  Promise.reject(error);
  vorel_native.tickPendingReject();
  eq(rec.last('uncaughtPromise')[1], error);
});

test('a rejection handled before the frame ends is never reported', function () {
  var p = Promise.reject('handled later');
  settle();
  p.catch(function () {});
  vorel_native.tickPendingReject();
  eq(rec.count('uncaughtPromise'), 0);
  settle();
});

test('a rejection carried on by a then without a handler is reported at the end of the chain', function () {
  var last = Promise.reject('chain').then(function () {});
  settle();
  vorel_native.tickPendingReject();
  eq(rec.count('uncaughtPromise'), 1);
  eq(rec.last('uncaughtPromise')[0], last);
});
