// localStorage and sessionStorage over the runtime's storage functions.
'use strict';
var native = require('native');
var support = require('class_support');

function Storage(prefix) {
  Object.defineProperty(this, '_prefix', { value: prefix });
}
support.define(Storage.prototype, {
  getItem: function (key) {
    return native[this._prefix + 'GetItem'](key);
  },
  setItem: function (key, value) {
    native[this._prefix + 'SetItem'](key, value);
  },
  removeItem: function (key) {
    native[this._prefix + 'RemoveItem'](key);
  },
  clear: function () {
    native[this._prefix + 'Clear']();
  },
});

exports.Storage = Storage;
exports.localStorage = function () {
  return new Storage('localStorage');
};
exports.sessionStorage = function () {
  return new Storage('sessionStorage');
};
