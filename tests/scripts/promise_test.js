// Promises: the engine's own Promise stays, the adapter adds only the
// statics it lacks, and rejections the engine reports unhandled reach the
// runtime and the window once per frame. (The page's Promise here is the
// model of the engine's, model_promise.js, which lacks allSettled and any.)
var enginePromise = Promise;
var engineAll = Promise.all;
loadAdapter();

function settle() {
  timers.runAll();
}

test('the engine\'s Promise stays in place with its own statics', function () {
  eq(Promise, enginePromise);
  eq(Promise.all, engineAll);
  eq(typeof Promise.allSettled, 'function');
  eq(typeof Promise.any, 'function');
  ok(!Object.getOwnPropertyDescriptor(Promise, 'any').enumerable, 'added as the engine\'s statics are');
});

test('statics the engine has are not replaced', function () {
  var module = { exports: {} };
  __moduleFactory('promise')(module, module.exports, function () { return {}; });
  function Own() {}
  function ownAny() {}
  Own.any = ownAny;
  module.exports.completeStatics(Own);
  eq(Own.any, ownAny);
  eq(typeof Own.allSettled, 'function');
  module.exports.completeStatics(undefined);
});

test('allSettled reports every entry in order, whatever order they settle in', function () {
  var out = null;
  var late = new Promise(function (resolve) {
    setTimeout(resolve, 20, 'late');
  });
  Promise.allSettled([late, Promise.reject('no'), 3]).then(function (results) {
    out = results;
  });
  var empty = null;
  Promise.allSettled([]).then(function (results) {
    empty = results;
  });
  var notIterable = null;
  Promise.allSettled(5).catch(function (e) {
    notIterable = e instanceof TypeError;
  });
  settle();
  deepEq(out, [{ status: 'fulfilled', value: 'late' }, { status: 'rejected', reason: 'no' },
               { status: 'fulfilled', value: 3 }]);
  deepEq(empty, []);
  eq(notIterable, true);
});

test('any takes the first fulfilment; all rejected gives an AggregateError of the reasons in order', function () {
  var first = null;
  Promise.any([Promise.reject('a'), new Promise(function (r) { setTimeout(r, 5, 'slow'); }), Promise.resolve('fast')])
    .then(function (v) {
      first = v;
    });
  var failure = null;
  var late = new Promise(function (resolve, reject) {
    setTimeout(reject, 10, 'p');
  });
  Promise.any([late, Promise.reject('q')]).catch(function (e) {
    failure = e;
  });
  var none = null;
  Promise.any([]).catch(function (e) {
    none = e;
  });
  settle();
  eq(first, 'fast');
  eq(failure.name, 'AggregateError');
  deepEq(failure.errors, ['p', 'q']);
  eq(none.name, 'AggregateError');
  deepEq(none.errors, []);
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

test('an error reason is its own stack; one promise reported twice by the engine counts once', function () {
  var error = new Error('own');
  var p = Promise.reject(error);
  settle();
  vorel_native.trackRejection(p, error);
  vorel_native.tickPendingReject();
  eq(rec.count('uncaughtPromise'), 1);
  eq(rec.last('uncaughtPromise')[1], error);
});

test('a rejection handled before the engine\'s reactions ran is never reported', function () {
  var p = Promise.reject('handled at once');
  p.catch(function () {});
  settle();
  vorel_native.tickPendingReject();
  eq(rec.count('uncaughtPromise'), 0);
});

test('a rejection carried on by a then without a handler is reported at the end of the chain', function () {
  var last = Promise.reject('chain').then(function () {});
  settle();
  vorel_native.tickPendingReject();
  eq(rec.count('uncaughtPromise'), 1);
  eq(rec.last('uncaughtPromise')[0], last);
});
