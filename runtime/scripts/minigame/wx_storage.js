// Key-value storage over the runtime's localStorage functions. Values keep
// their type: each is stored as the JSON text of {"type", "data"} (a Date
// as its time), and a stored text that is not such a record (written by
// something else) reads back as it is. A missing key reads as "".
'use strict';
var native = require('native');
var calls = require('wx_calls');

var LIMIT_KB = 10240;

function encode(data) {
  if (data instanceof Date) return JSON.stringify({ type: 'Date', data: data.getTime() });
  var type = data === null ? 'null' : typeof data;
  if (type === 'function' || type === 'symbol' || type === 'bigint') {
    throw new TypeError('data of type ' + type + ' cannot be stored');
  }
  return JSON.stringify({ type: type, data: data === undefined ? null : data });
}

function decode(text) {
  if (text === null || text === undefined) return '';
  var record;
  try {
    record = JSON.parse(text);
  } catch (e) {
    return text;
  }
  if (!record || typeof record !== 'object' || typeof record.type !== 'string' || !('data' in record)) return text;
  if (record.type === 'Date') return new Date(record.data);
  if (record.type === 'undefined') return undefined;
  return record.data;
}

// The runtime's key list is {"limitSize", "currentSize", "keys": [...]}.
function keys() {
  try {
    var list = JSON.parse(native.localStorageGetItemKeyList());
    var names = list && typeof list === 'object' && !Array.isArray(list) ? list.keys : list;
    return Array.isArray(names) ? names.map(String) : [];
  } catch (e) {
    return [];
  }
}

function info() {
  var list = keys();
  var bytes = 0;
  list.forEach(function (k) {
    var v = native.localStorageGetItem(k);
    bytes += k.length + (v === null ? 0 : String(v).length);
  });
  return { keys: list, currentSize: Math.ceil(bytes / 1024), limitSize: LIMIT_KB };
}

// The storage answers false for a change it could not keep (a full disk).
var NOT_STORED = 'the storage could not be written';

function setSync(key, data) {
  calls.requireString('setStorageSync', 'key', key);
  if (native.localStorageSetItem(key, encode(data)) === false) throw new Error('setStorageSync:fail ' + NOT_STORED);
}

function getSync(key) {
  calls.requireString('getStorageSync', 'key', key);
  return decode(native.localStorageGetItem(key));
}

exports.encode = encode;
exports.decode = decode;

exports.install = function (wx) {
  wx.setStorageSync = setSync;
  wx.setStorage = function (options) {
    if (!calls.checkStrings('setStorage', options, ['key'])) return;
    var o = calls.optionsOf(options);
    var text;
    try {
      text = encode(o.data);
    } catch (e) {
      calls.fail('setStorage', options, e.message);
      return;
    }
    if (native.localStorageSetItem(o.key, text) === false) {
      calls.fail('setStorage', options, NOT_STORED);
      return;
    }
    calls.ok('setStorage', options);
  };
  wx.removeStorageSync = function (key) {
    calls.requireString('removeStorageSync', 'key', key);
    native.localStorageRemoveItem(key);
  };
  wx.removeStorage = function (options) {
    if (!calls.checkStrings('removeStorage', options, ['key'])) return;
    native.localStorageRemoveItem(calls.optionsOf(options).key);
    calls.ok('removeStorage', options);
  };
  wx.getStorageSync = getSync;
  wx.getStorage = function (options) {
    if (!calls.checkStrings('getStorage', options, ['key'])) return;
    var text = native.localStorageGetItem(calls.optionsOf(options).key);
    if (text === null || text === undefined) {
      calls.fail('getStorage', options, 'data not found');
      return;
    }
    calls.ok('getStorage', options, { data: decode(text) });
  };
  wx.clearStorageSync = function () {
    native.localStorageClear();
  };
  wx.clearStorage = function (options) {
    native.localStorageClear();
    calls.ok('clearStorage', options);
  };
  wx.getStorageInfoSync = info;
  wx.getStorageInfo = function (options) {
    calls.ok('getStorageInfo', options, info());
  };
};
