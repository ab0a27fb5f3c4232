// Event plumbing: listeners, handler properties and attributes, the copy of
// the list taken before a dispatch, "error" without a listener, and the
// event classes.
loadAdapter();

function emitter() {
  var o = new XMLHttpRequest();  // any adapter object carries the plumbing
  return o;
}

test('listeners run in the order of registration, after the handler property', function () {
  var o = emitter();
  var order = [];
  o.onprogress = function (e) {
    order.push('handler:' + (this === o) + ':' + e.type);
  };
  o.addEventListener('progress', function (e) {
    order.push('first:' + (this === o));
  });
  o.addEventListener('progress', { handleEvent: function (e) { order.push('object:' + (e.target === o)); } });
  o.addEventListener('progress', function () {
    order.push('third');
  });
  eq(o.dispatchEvent(new Event('progress')), true);
  deepEq(order, ['handler:true:progress', 'first:true', 'object:true', 'third']);
});

test('the handler property runs in the order it was set among the listeners', function () {
  var table = [
    ['listener, handler, listener', ['L1', 'H', 'L2']],
    ['listener, listener, handler', ['L1', 'L2', 'H']],
    ['handler, listener, listener', ['H', 'L1', 'L2']],
  ];
  table.forEach(function (row) {
    var o = emitter();
    var order = [];
    var steps = row[0].split(', ');
    var n = 0;
    steps.forEach(function (step) {
      if (step === 'handler') {
        o.onprogress = function () { order.push('H'); };
      } else {
        var name = 'L' + ++n;
        o.addEventListener('progress', function () { order.push(name); });
      }
    });
    o.dispatchEvent(new Event('progress'));
    deepEq(order, row[1], row[0]);
  });
  // Replaced, the handler keeps its place; cleared, it is skipped.
  var o = emitter();
  var order = [];
  o.addEventListener('progress', function () { order.push('L1'); });
  o.onprogress = function () { order.push('H'); };
  o.addEventListener('progress', function () { order.push('L2'); });
  o.onprogress = function () { order.push('H2'); };
  o.dispatchEvent(new Event('progress'));
  o.onprogress = null;
  o.dispatchEvent(new Event('progress'));
  deepEq(order, ['L1', 'H2', 'L2', 'L1', 'L2']);
});

test('handleEvent runs with the listener object as this', function () {
  var o = emitter();
  var listener = { seen: null, handleEvent: function () { this.seen = this; } };
  o.addEventListener('x', listener);
  o.dispatchEvent(new Event('x'));
  eq(listener.seen, listener);
});

test('a listener removed during a dispatch by an earlier one is not called', function () {
  var o = emitter();
  var calls = [];
  function second() {
    calls.push('second');
  }
  o.addEventListener('x', function () {
    calls.push('first');
    o.removeEventListener('x', second);
  });
  o.addEventListener('x', second);
  o.dispatchEvent(new Event('x'));
  o.dispatchEvent(new Event('x'));
  deepEq(calls, ['first', 'first']);
});

test('a listener added twice is one listener, which one remove takes out', function () {
  var o = emitter();
  var n = 0;
  function f() {
    ++n;
  }
  o.addEventListener('x', f);
  o.addEventListener('x', f);
  o.dispatchEvent(new Event('x'));
  eq(n, 1);
  o.removeEventListener('x', f);
  o.dispatchEvent(new Event('x'));
  eq(n, 1);
  o.removeEventListener('nothing', f);  // no list: nothing happens
});

test('addEventListener refuses what is no listener with a TypeError and ignores null and undefined', function () {
  var o = emitter();
  [1, 'text', true].forEach(function (bad) {
    var thrown = null;
    try {
      o.addEventListener('x', bad);
    } catch (e) {
      thrown = e;
    }
    ok(thrown instanceof TypeError, String(bad) + ' throws a TypeError');
  });
  o.addEventListener('x', null);
  o.addEventListener('x', undefined);
  eq(o.dispatchEvent(new Event('x')), true);
});

test('an error event with listeners of other types only is reported as unhandled', function () {
  var o = emitter();
  o.dispatchEvent(new Event('error'));
  ok(!logged('error', 'unhandled error event'), 'an object that never had a listener writes nothing');
  o.addEventListener('load', function () {});
  o.dispatchEvent(new Event('error'));
  ok(logged('error', 'unhandled error event'), 'written once a listener table exists');
  var failed = new Event('error');
  failed.error = new Error('the boss sprite is missing');
  o.dispatchEvent(failed);
  ok(logged('error', 'unhandled error event: Error: the boss sprite is missing'), 'with what went wrong');
});

test('a throwing listener does not stop the others; its error is thrown from a timer', function () {
  var o = emitter();
  var after = false;
  o.addEventListener('x', function () {
    throw new Error('boom');
  });
  o.addEventListener('x', function () {
    after = true;
  });
  eq(o.dispatchEvent(new Event('x')), true);
  ok(after, 'the second listener ran');
  throws(function () {
    timers.runAll();
  }, 'boom');
});

test('an element attribute handler is compiled when there is no handler property', function () {
  var e = document.createElement('div');
  e.setAttribute('onclick', 'window.__attr = [event.type, this === e2];');
  window.e2 = e;
  e.dispatchEvent(new Event('click'));
  deepEq(window.__attr, ['click', true]);
  e.onclick = function () {
    window.__attr = 'property';
  };
  e.dispatchEvent(new Event('click'));
  eq(window.__attr, 'property');
});

test('an attribute that does not compile is logged and skipped', function () {
  var e = document.createElement('div');
  e.setAttribute('onclick', 'this is not ( script');
  var n = 0;
  e.addEventListener('click', function () {
    ++n;
  });
  e.dispatchEvent(new Event('click'));
  eq(n, 1);
  ok(logged('error', 'cannot compile the onclick attribute'));
});

test('an on-property named for an event of the page\'s own is no handler, in markup or set', function () {
  var e = document.createElement('div');
  e.setAttribute('onping', 'window.__attr = "attribute";');
  window.__attr = undefined;
  var heard = [];
  e.onping = function () { heard.push('property'); };
  e.addEventListener('ping', function () { heard.push('listener'); });
  e.dispatchEvent(new Event('ping'));
  deepEq(heard, ['listener']);
  eq(window.__attr, undefined);
  eq(typeof e.onping, 'function');
});

test('Event and CustomEvent carry their fields and the initialiser', function () {
  var e = new Event('load', { loaded: 3, total: 4 });
  deepEq([e.type, e.bubbles, e.cancelBubble, e.cancelable, e.target, typeof e.timeStamp, e.isTrusted, e.loaded, e.total],
         ['load', false, false, false, null, 'number', false, 3, 4]);
  e.preventDefault();
  e.stopPropagation();
  e.stopImmediatePropagation();
  e.initEvent('other');
  eq(e.type, 'other');
  var c = new CustomEvent('a', { detail: 5 });
  ok(c instanceof Event, 'CustomEvent extends Event');
  eq(c.detail, 5);
  c.initCustomEvent();
  eq(c.type, 'a', 'no type keeps the type');
  c.initCustomEvent('b');
  eq(c.type, 'b');
});

test('once, the capture flag, currentTarget, a cancelled dispatch and stopImmediatePropagation', function () {
  var o = emitter();
  var calls = [];
  o.addEventListener('x', function (e) {
    calls.push('once ' + (e.currentTarget === o) + ' ' + e.eventPhase);
  }, { once: true });
  function both() { calls.push('both'); }
  o.addEventListener('x', both, true);
  o.addEventListener('x', both);
  o.addEventListener('x', function (e) { e.preventDefault(); e.stopImmediatePropagation(); });
  o.addEventListener('x', function () { calls.push('never'); });
  var plain = new Event('x');
  eq(o.dispatchEvent(plain), true, 'not cancelable');
  deepEq([plain.currentTarget, plain.eventPhase, plain.target === o], [null, 0, true]);
  var cancelable = new Event('x', { cancelable: true });
  eq(o.dispatchEvent(cancelable), false, 'cancelled');
  o.removeEventListener('x', both, { capture: true });
  o.dispatchEvent(new Event('x'));
  deepEq(calls, ['once true 2', 'both', 'both', 'both', 'both', 'both']);
  // The stop holds for one dispatch: the same event reaches another object.
  var other = emitter();
  var reached = 0;
  other.addEventListener('x', function () { ++reached; });
  other.dispatchEvent(cancelable);
  eq(reached, 1);
});

test('initCustomEvent keeps its detail; initEvent its flags', function () {
  var c = document.createEvent('CustomEvent');
  eq(c.detail, null);
  c.initCustomEvent('score', true, true, { points: 7 });
  deepEq([c.type, c.bubbles, c.cancelable, c.detail.points], ['score', true, true, 7]);
  var e = document.createEvent('Event');
  e.initEvent('go', false, true);
  deepEq([e.type, e.bubbles, e.cancelable], ['go', false, true]);
});

test('document.createEvent by name', function () {
  var table = [['CustomEvent', true], ['customevent', true], ['CUSTOMEVENT', true], ['MouseEvents', false],
               ['Event', false]];
  table.forEach(function (row) {
    var e = document.createEvent(row[0]);
    eq(e instanceof CustomEvent, row[1], row[0]);
    ok(e instanceof Event, row[0] + ' is an Event');
    eq(e.type, '', row[0] + ' type');
  });
});

test('Node.hasAttribute and the scroll helpers', function () {
  var e = document.createElement('div');
  eq(e.hasAttribute('id'), false);
  e.setAttribute('id', 'x');
  eq(e.hasAttribute('id'), true);
  e.scrollIntoView();
  e.scrollIntoViewIfNeeded();
});

test('the window carries the plumbing too', function () {
  var got = null;
  window.addEventListener('custom', function (e) {
    got = e.target;
  });
  window.dispatchEvent(new Event('custom'));
  eq(got, window);
});
