// Console hooks and vorel_native.encodeArgs, the encoder of console
// arguments that the engine sends to the host's console list.
'use strict';
var native = require('native');
var global = require('global');

// --- encodeArgs ------------------------------------------------------------
var MAX_OBJECTS = 100;

var typedArrayTypes = [
  ['Int8Array', 31], ['Uint8Array', 32], ['Uint8ClampedArray', 33], ['Int16Array', 34],
  ['Uint16Array', 35], ['Int32Array', 36], ['Uint32Array', 37], ['Float32Array', 38],
  ['Float64Array', 39],
];

function constructorName(object) {
  try {
    var c = object.constructor;
    if (typeof c === 'function' && typeof c.name === 'string') return c.name;
  } catch (e) {
    // Reading the constructor threw: no name.
  }
  return '';
}

function Encoder() {
  this.objects = [];
  this.records = [];
}

Encoder.prototype.value = function (v) {
  switch (typeof v) {
    case 'undefined':
      return { t: 0 };
    case 'boolean':
    case 'number':
    case 'string':
      return v;
    case 'function':
      return { t: 4, v: v.name };
    case 'bigint':
      return { t: 7, v: String(v) };
    case 'symbol':
      return { t: 8, v: Symbol.keyFor(v) };
    case 'object':
      if (v === null) return null;
      return { t: 6, v: this.reference(v) };
    default:
      return { t: -1, v: String(v) };
  }
};

// The same object always gives the same reference; past the limit -1.
Encoder.prototype.reference = function (object) {
  var i = this.objects.indexOf(object);
  if (i >= 0) return i;
  if (this.objects.length >= MAX_OBJECTS) return -1;
  i = this.objects.length;
  this.objects.push(object);
  this.records.push(null);
  this.records[i] = this.record(object);
  return i;
};

Encoder.prototype.properties = function (object, ownWritableOnly) {
  var p = {};
  var names = [];
  if (ownWritableOnly) {
    Object.getOwnPropertyNames(object).forEach(function (name) {
      var d = Object.getOwnPropertyDescriptor(object, name);
      if (d && d.writable) names.push(name);
    });
  } else {
    for (var name in object) names.push(name);
  }
  for (var i = 0; i < names.length; ++i) {
    var value;
    try {
      value = this.value(object[names[i]]);
    } catch (e) {
      value = '[Exception: ' + (e && e.message !== undefined ? e.message : e) + ']';
    }
    p[names[i]] = value;
  }
  return p;
};

Encoder.prototype.record = function (o) {
  var r;
  if (o instanceof String) return { t: 3, v: String(o), p: this.properties(o, true) };
  if (o instanceof Number) r = { t: 2, v: o.valueOf() };
  else if (o instanceof Boolean) r = { t: 1, v: o.valueOf() };
  else if (o instanceof Error) r = { t: 20, n: constructorName(o), m: o.message, s: o.stack };
  else if (o instanceof Date) r = { t: 4, v: o.getTime() };
  else if (o instanceof RegExp) r = { t: 5, s: o.source, f: o.flags };
  else if (Array.isArray(o)) r = { t: 10, l: o.length };
  else if (o instanceof ArrayBuffer) r = { t: 30, l: o.byteLength };
  else if (o instanceof DataView) r = { t: 40 };
  else if (o instanceof Set) r = { t: 11, s: o.size };
  else if (o instanceof Map) r = { t: 12, s: o.size };
  else if (o instanceof WeakSet) r = { t: 13 };
  else if (o instanceof WeakMap) r = { t: 14 };
  else {
    for (var i = 0; i < typedArrayTypes.length; ++i) {
      var cls = global[typedArrayTypes[i][0]];
      if (typeof cls === 'function' && o instanceof cls) {
        r = { t: typedArrayTypes[i][1], l: o.length };
        break;
      }
    }
    if (!r) {
      r = {};
      var name = constructorName(o);
      if (name !== 'Object') r.n = name;
    }
  }
  r.p = this.properties(o, false);
  return r;
};

native.encodeArgs = function encodeArgs() {
  var encoder = new Encoder();
  var a = [];
  for (var i = 0; i < arguments.length; ++i) a.push(encoder.value(arguments[i]));
  var result = { a: a };
  if (encoder.records.length > 0) result.o = encoder.records;
  return result;
};

// --- console hooks ---------------------------------------------------------
function text(args, from) {
  var parts = [];
  for (var i = from; i < args.length; ++i) parts.push(String(args[i]));
  return parts.join(' ');
}

exports.hookConsole = function () {
  if (native.nativeConsole || native.jsinspector) return false;
  var console = global.console;
  if (!console) {
    console = {};
    global.console = console;
  }
  var levels = { debug: 0, info: 1, log: 1, warn: 2, error: 3 };
  Object.keys(levels).forEach(function (name) {
    var own = console[name];
    console[name] = function () {
      native.log(levels[name], text(arguments, 0));
      if (typeof own === 'function') return own.apply(console, arguments);
    };
  });
  var ownAssert = console.assert;
  console.assert = function (condition) {
    if (!condition) {
      var line = 'Assertion failed:';
      for (var i = 1; i < arguments.length; ++i) line += ' ' + String(arguments[i]);
      native.log(3, line);
    }
    if (typeof ownAssert === 'function') return ownAssert.apply(console, arguments);
  };
  return true;
};
