// localStorage and sessionStorage over the runtime's storage functions.
// Each storage object answers its items as properties too, as the browser
// does (`localStorage.best = 120`, `'best' in localStorage`, `delete`,
// `Object.keys(localStorage)`): a name the object or its prototypes hold
// (the methods, `toString`) stays that property, every other string name
// is an item.
'use strict';
var native = require('native');
var support = require('class_support');

// A change the storage could not keep (a full disk, past the quota) throws
// as the browser does; the storage is as it was.
function kept(answer, method, what) {
  if (answer === false) {
    throw new support.DOMException("Failed to execute '" + method + "' on 'Storage': " + what +
                                   ' exceeded the quota.', 'QuotaExceededError');
  }
}

// The native function prefix of each storage object (the objects pages
// see, which are proxies).
var prefixes = new WeakMap();

function prefixOf(storage) {
  var prefix = prefixes.get(storage);
  if (prefix === undefined) throw new TypeError('Illegal invocation');
  return prefix;
}

function Storage() {
  throw new TypeError('Illegal constructor');
}
support.define(Storage.prototype, {
  getItem: function (key) {
    var prefix = prefixOf(this);
    support.needArguments(arguments.length, 1, 'getItem', 'Storage');
    return native[prefix + 'GetItem'](key);
  },
  setItem: function (key, value) {
    var prefix = prefixOf(this);
    support.needArguments(arguments.length, 2, 'setItem', 'Storage');
    kept(native[prefix + 'SetItem'](key, value), 'setItem', "Setting the value of '" + key + "'");
  },
  removeItem: function (key) {
    var prefix = prefixOf(this);
    support.needArguments(arguments.length, 1, 'removeItem', 'Storage');
    kept(native[prefix + 'RemoveItem'](key), 'removeItem', "Removing '" + key + "'");
  },
  clear: function () {
    kept(native[prefixOf(this) + 'Clear'](), 'clear', 'Clearing the storage');
  },
});
// Items set and removed through properties go this way whatever a page
// puts on the object or the prototype under these names.
var setItem = Storage.prototype.setItem;
var removeItem = Storage.prototype.removeItem;
Object.defineProperty(Storage.prototype, Symbol.toStringTag, { value: 'Storage', configurable: true });

// The keys of the storage, from the key-list text ({"keys": [...]}; "" when
// the back end cannot list).
function keysOf(prefix) {
  var text = native[prefix + 'GetItemKeyList']();
  if (!text) return [];
  var list = JSON.parse(text);
  return Array.isArray(list.keys) ? list.keys : [];
}

// Whether a property name is an item's: a string the object and its
// prototypes do not hold.
function isItemName(target, name) {
  return typeof name === 'string' && !(name in target);
}

function itemOf(prefix, name) {
  return native[prefix + 'GetItem'](name);
}

function makeStorage(prefix) {
  var target = Object.create(Storage.prototype);
  var items = {
    get: function (target, name, receiver) {
      if (!isItemName(target, name)) return Reflect.get(target, name, receiver);
      var value = itemOf(prefix, name);
      return value === null ? undefined : value;
    },
    set: function (target, name, value) {
      if (!isItemName(target, name)) return Reflect.set(target, name, value);
      setItem.call(storage, name, value);
      return true;
    },
    has: function (target, name) {
      return isItemName(target, name) ? itemOf(prefix, name) !== null : Reflect.has(target, name);
    },
    deleteProperty: function (target, name) {
      if (!isItemName(target, name)) return Reflect.deleteProperty(target, name);
      if (itemOf(prefix, name) !== null) removeItem.call(storage, name);
      return true;
    },
    ownKeys: function (target) {
      // Items under a name the object holds are not its properties.
      return keysOf(prefix).filter(function (key) { return isItemName(target, key); }).concat(Reflect.ownKeys(target));
    },
    getOwnPropertyDescriptor: function (target, name) {
      if (!isItemName(target, name)) return Reflect.getOwnPropertyDescriptor(target, name);
      var value = itemOf(prefix, name);
      if (value === null) return undefined;
      return { value: value, writable: true, enumerable: true, configurable: true };
    },
    defineProperty: function (target, name, desc) {
      if (!isItemName(target, name)) return Reflect.defineProperty(target, name, desc);
      setItem.call(storage, name, desc.value);
      return true;
    },
  };
  var storage = new Proxy(target, items);
  prefixes.set(storage, prefix);
  return storage;
}

exports.Storage = Storage;
exports.localStorage = function () {
  return makeStorage('localStorage');
};
exports.sessionStorage = function () {
  return makeStorage('sessionStorage');
};
