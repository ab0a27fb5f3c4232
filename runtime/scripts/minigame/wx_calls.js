// The conventions of every wx entry. An asynchronous call takes one object
// with success, fail and complete callbacks and answers in a later timer
// tick, never inside the call: success(result) or fail(result), then
// complete(result), where result.errMsg is "<name>:ok" or
// "<name>:fail <reason>". A callback that throws does not stop the ones
// after it; its error reaches the runtime's error report from a timer of
// its own.
'use strict';
var timers = require('timers');

function later(fn) {
  timers.setTimeout(fn, 0);
}
exports.later = later;

function call(fn, value) {
  if (typeof fn !== 'function') return;
  try {
    fn(value);
  } catch (e) {
    later(function () {
      throw e;
    });
  }
}
exports.callSafely = call;

function optionsOf(options) {
  return options && typeof options === 'object' ? options : {};
}
exports.optionsOf = optionsOf;

// The script type as the published errors name it: String, Number,
// Boolean, Object, Array, Function, Undefined, Null.
function typeName(value) {
  if (value === null) return 'Null';
  if (Array.isArray(value)) return 'Array';
  var t = typeof value;
  return t.charAt(0).toUpperCase() + t.slice(1);
}
exports.typeName = typeName;

// "parameter.<key> should be <Type> instead of <its type>", or '' when the
// value has the type (a number that is NaN has none).
function parameterError(key, value, type) {
  if (typeName(value) === type && !(type === 'Number' && isNaN(value))) return '';
  return 'parameter.' + key + ' should be ' + type + ' instead of ' + typeName(value);
}
exports.parameterError = parameterError;

function stringParameterError(key, value) {
  return parameterError(key, value, 'String');
}
exports.stringParameterError = stringParameterError;

function ok(name, options, result) {
  var o = optionsOf(options);
  var r = result && typeof result === 'object' ? result : {};
  r.errMsg = name + ':ok';
  later(function () {
    call(o.success, r);
    call(o.complete, r);
  });
}
exports.ok = ok;

function fail(name, options, reason, extra) {
  var o = optionsOf(options);
  var r = extra && typeof extra === 'object' ? extra : {};
  r.errMsg = name + ':fail' + (reason ? ' ' + reason : '');
  later(function () {
    call(o.fail, r);
    call(o.complete, r);
  });
}
exports.fail = fail;

// Fails with the parameter text when options[key] is not of the type;
// answers whether it was.
function checkType(name, options, key, type) {
  var error = parameterError(key, optionsOf(options)[key], type);
  if (error) fail(name, options, 'parameter error: ' + error + ';');
  return !error;
}
exports.checkType = checkType;

// The same for string options, every one of `keys`.
exports.checkStrings = function (name, options, keys) {
  for (var i = 0; i < keys.length; ++i) {
    if (!checkType(name, options, keys[i], 'String')) return false;
  }
  return true;
};

// The synchronous form throws the same text.
exports.requireString = function (name, key, value) {
  var error = stringParameterError(key, value);
  if (error) throw new TypeError(name + ':fail parameter error: ' + error + ';');
};

// An entry that cannot work here: it fails, with the reason, every time.
exports.unsupported = function (name, reason) {
  return function (options) {
    fail(name, options, reason || 'not supported on this platform');
  };
};

// A list of listeners behind an on<Event>/off<Event> pair. off with a
// function removes that one; off without one removes all.
function Listeners() {
  this.list = [];
}
Listeners.prototype.on = function (fn) {
  if (typeof fn === 'function' && this.list.indexOf(fn) < 0) this.list.push(fn);
};
Listeners.prototype.off = function (fn) {
  if (fn === undefined) {
    this.list = [];
    return;
  }
  var i = this.list.indexOf(fn);
  if (i >= 0) this.list.splice(i, 1);
};
Listeners.prototype.emit = function (value) {
  var copy = this.list.slice();
  for (var i = 0; i < copy.length; ++i) call(copy[i], value);
  return copy.length;
};
Listeners.prototype.count = function () {
  return this.list.length;
};
exports.Listeners = Listeners;

// Puts on<Name> and off<Name> on target for the listeners.
exports.pair = function (target, name, listeners) {
  target['on' + name] = function (fn) {
    listeners.on(fn);
  };
  target['off' + name] = function (fn) {
    listeners.off(fn);
  };
  return listeners;
};
