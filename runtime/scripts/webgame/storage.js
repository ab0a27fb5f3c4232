// localStorage and sessionStorage over the runtime's storage functions.
'use strict';
var native = require('native');
var support = require('class_support');

// A change the storage could not keep (a full disk) throws as the browser
// does when a change passes the quota; the storage is as it was.
function kept(answer, method, what) {
  if (answer === false) {
    throw new support.DOMException("Failed to execute '" + method + "' on 'Storage': " + what +
                                   ' exceeded the quota.', 'QuotaExceededError');
  }
}

function Storage(prefix) {
  Object.defineProperty(this, '_prefix', { value: prefix });
}
support.define(Storage.prototype, {
  getItem: function (key) {
    return native[this._prefix + 'GetItem'](key);
  },
  setItem: function (key, value) {
    kept(native[this._prefix + 'SetItem'](key, value), 'setItem', "Setting the value of '" + key + "'");
  },
  removeItem: function (key) {
    kept(native[this._prefix + 'RemoveItem'](key), 'removeItem', "Removing '" + key + "'");
  },
  clear: function () {
    kept(native[this._prefix + 'Clear'](), 'clear', 'Clearing the storage');
  },
});

exports.Storage = Storage;
exports.localStorage = function () {
  return new Storage('localStorage');
};
exports.sessionStorage = function () {
  return new Storage('sessionStorage');
};
