// A small test harness for script tests: test(name, fn) registers a case;
// the runner calls __runTests() after the file and reads its JSON summary.
// Every case starts with the recorder emptied (rec.reset()).
(function (g) {
  'use strict';
  var cases = [];

  function show(v) {
    try {
      if (typeof v === 'string') return JSON.stringify(v);
      if (v instanceof ArrayBuffer) return 'ArrayBuffer(' + v.byteLength + ')';
      if (ArrayBuffer.isView(v)) return v.constructor.name + '[' + Array.prototype.join.call(v, ',') + ']';
      var text = JSON.stringify(v);
      return text === undefined ? String(v) : text;
    } catch (e) {
      return String(v);
    }
  }

  function fail(message) {
    throw new Error(message);
  }

  function deepEqual(a, b) {
    if (a === b) return true;
    if (typeof a === 'number' && typeof b === 'number' && isNaN(a) && isNaN(b)) return true;
    if (!a || !b || typeof a !== 'object' || typeof b !== 'object') return false;
    if (ArrayBuffer.isView(a) || ArrayBuffer.isView(b)) {
      if (!ArrayBuffer.isView(a) || !ArrayBuffer.isView(b) || a.length !== b.length) return false;
      for (var i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
      return true;
    }
    if (Array.isArray(a) !== Array.isArray(b)) return false;
    var ka = Object.keys(a);
    var kb = Object.keys(b);
    if (ka.length !== kb.length) return false;
    for (var j = 0; j < ka.length; ++j) {
      if (!Object.prototype.hasOwnProperty.call(b, ka[j])) return false;
      if (!deepEqual(a[ka[j]], b[ka[j]])) return false;
    }
    return true;
  }

  g.test = function (name, fn) {
    cases.push({ name: name, fn: fn });
  };
  g.eq = function (actual, expected, what) {
    if (actual !== expected && !(typeof actual === 'number' && isNaN(actual) && typeof expected === 'number' && isNaN(expected))) {
      fail((what ? what + ': ' : '') + 'expected ' + show(expected) + ' but got ' + show(actual));
    }
  };
  g.deepEq = function (actual, expected, what) {
    if (!deepEqual(actual, expected)) {
      fail((what ? what + ': ' : '') + 'expected ' + show(expected) + ' but got ' + show(actual));
    }
  };
  g.ok = function (value, what) {
    if (!value) fail((what || 'expected a true value') + ' (got ' + show(value) + ')');
  };
  g.throws = function (fn, pattern, what) {
    var threw = false;
    try {
      fn();
    } catch (e) {
      threw = true;
      var text = String(e && e.message !== undefined ? e.message : e);
      if (pattern && !(pattern instanceof RegExp ? pattern.test(text) : text.indexOf(pattern) >= 0)) {
        fail((what ? what + ': ' : '') + 'threw ' + show(text) + ', expected ' + String(pattern));
      }
    }
    if (!threw) fail((what ? what + ': ' : '') + 'expected an exception');
  };

  g.__runTests = function () {
    var passed = 0;
    var failures = [];
    for (var i = 0; i < cases.length; ++i) {
      if (g.rec) g.rec.reset();
      try {
        cases[i].fn();
        ++passed;
      } catch (e) {
        failures.push(cases[i].name + ': ' + (e && e.message !== undefined ? e.message : String(e)) +
                      (e && e.stack ? '\n' + e.stack : ''));
      }
    }
    return JSON.stringify({ passed: passed, failed: failures.length, failures: failures });
  };
})(this);
