// Module 1: class-extension support shared by the adapter's classes.
'use strict';

// Makes child's instances inherit from parent's prototype and child itself
// inherit parent's statics (function-style classes, which old pages may
// still call with Parent.call(this)).
exports.inherit = function (child, parent) {
  child.prototype = Object.create(parent.prototype, {
    constructor: { value: child, writable: true, configurable: true },
  });
  Object.setPrototypeOf(child, parent);
  return child;
};

// Defines getters/setters (and plain methods) on a prototype without
// making them enumerable, the way built-in classes have them.
exports.define = function (target, members) {
  Object.getOwnPropertyNames(members).forEach(function (name) {
    var d = Object.getOwnPropertyDescriptor(members, name);
    var desc = { configurable: true, enumerable: false };
    if (d.get || d.set) {
      desc.get = d.get;
      desc.set = d.set;
    } else {
      desc.value = d.value;
      desc.writable = true;
    }
    Object.defineProperty(target, name, desc);
  });
  return target;
};

// Whether c is a class: a function or object with a prototype object.
exports.isClass = function (c) {
  return !!c && (typeof c === 'function' || typeof c === 'object') && !!c.prototype &&
    typeof c.prototype === 'object';
};

// Whether value is an instance of the class c (false when c is no class).
exports.isInstance = function (value, c) {
  return exports.isClass(c) && value instanceof c;
};

// Read-only constants on a class and its prototype.
exports.constants = function (cls, table) {
  Object.keys(table).forEach(function (name) {
    var desc = { value: table[name], enumerable: true, configurable: false, writable: false };
    Object.defineProperty(cls, name, desc);
    if (cls.prototype) Object.defineProperty(cls.prototype, name, desc);
  });
};

// The web platform's exception for calls it refuses, such as a send on a
// socket still connecting ("InvalidStateError"): pages test its name.
var LEGACY_CODES = {
  IndexSizeError: 1, InvalidCharacterError: 5, NotFoundError: 8, NotSupportedError: 9, InvalidStateError: 11,
  SyntaxError: 12, InvalidAccessError: 15, SecurityError: 18, NetworkError: 19, QuotaExceededError: 22, TimeoutError: 23,
};
function DOMException(message, name) {
  var error = new Error(message === undefined ? '' : String(message));
  Object.setPrototypeOf(error, DOMException.prototype);
  Object.defineProperty(error, 'name', { value: name === undefined ? 'Error' : String(name), configurable: true });
  Object.defineProperty(error, 'code', { value: LEGACY_CODES[error.name] || 0, configurable: true });
  return error;
}
DOMException.prototype = Object.create(Error.prototype, {
  constructor: { value: DOMException, writable: true, configurable: true },
});
exports.DOMException = DOMException;

// A call given fewer arguments than the method needs throws, as the browser
// words it; owner is the class name, when the message carries one.
exports.needArguments = function (given, count, method, owner) {
  if (given >= count) return;
  throw new TypeError("Failed to execute '" + method + "'" + (owner ? " on '" + owner + "'" : '') + ': ' + count +
                      (count === 1 ? ' argument' : ' arguments') + ' required, but only ' + given + ' present.');
};
