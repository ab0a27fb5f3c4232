// indexedDB over the runtime's small SQLite-backed database object: the web
// classes of requests, open requests, databases, transactions, object
// stores, indexes and cursors. The native side runs each operation at once
// and delivers its result in a later frame; transactions here only group
// requests and announce "complete" once none is pending.
'use strict';
var native = require('native');
var support = require('class_support');
var target = require('event_target');
var timers = require('timers');

function IDBError(name, message) {
  this.name = name;
  this.message = message || name;
}

// --- rows ------------------------------------------------------------------
// The native side answers with rows as JSON: {"column":value,...}, one row
// or a [..] list. Strings and numbers are themselves; other values come in
// the forms it stores them in, where an array is always tagged:
// ["a", elements...], ["d", ms] a date, ["n", "NaN"|"Infinity"|"-Infinity"],
// ["u"] undefined; objects hold their members in the same forms.
function decode(value) {
  if (Array.isArray(value)) {
    switch (value[0]) {
      case 'a':
        return value.slice(1).map(decode);
      case 'd':
        return new Date(typeof value[1] === 'number' ? value[1] : NaN);
      case 'n':
        return Number(value[1]);
      default:
        return undefined;
    }
  }
  if (value !== null && typeof value === 'object') {
    var out = {};
    Object.keys(value).forEach(function (name) {
      out[name] = decode(value[name]);
    });
    return out;
  }
  return value;
}

function parseJson(text) {
  if (typeof text !== 'string' || text === '') return undefined;
  try {
    return JSON.parse(text);
  } catch (e) {
    console.error('indexedDB: unreadable answer ' + text);
    return undefined;
  }
}

// A value kept whole (a number, a text, an array, an object stored under
// a key of its own) sits in this column of its row as ["v", value]; any
// other row is an object whose columns are its properties.
var VALUE_COLUMN = 'vorel:value';

// The records of one row or a plain list of rows (the list itself is no
// tagged form): {key, value} with the key from the store's key column.
function parseRecords(text, keyPath) {
  var rows = parseJson(text);
  if (rows === undefined || rows === null) return [];
  return (Array.isArray(rows) ? rows : [rows]).map(function (row) {
    var whole = row[VALUE_COLUMN];
    var value = Array.isArray(whole) && whole[0] === 'v' ? decode(whole[1]) : decode(row);
    return { key: row[keyPath], value: value };
  });
}
exports.parseRecords = parseRecords;

function valuesOf(records) {
  return records.map(function (record) {
    return record.value;
  });
}

function keysOf(records) {
  return records.map(function (record) {
    return record.key;
  });
}

// --- requests --------------------------------------------------------------
function IDBRequest(source, transaction) {
  this.result = undefined;
  this.error = null;
  this.readyState = 'pending';
  this.source = source || null;
  this.transaction = transaction || null;
  this.onsuccess = null;
  this.onerror = null;
}
target.install(IDBRequest.prototype);

function IDBOpenDBRequest() {
  IDBRequest.call(this, null, null);
  this.onupgradeneeded = null;
  this.onblocked = null;
}
support.inherit(IDBOpenDBRequest, IDBRequest);

function succeed(request, result) {
  request.readyState = 'done';
  request.result = result;
  target.fire(request, 'success', { target: request });
}

function failWith(request, error) {
  request.readyState = 'done';
  request.error = error;
  target.fire(request, 'error', { target: request });
}

// A request whose native result arrives through a callback object.
function nativeRequest(store, convert) {
  var tx = store.transaction;
  var request = new IDBRequest(store, tx);
  if (tx) tx._begin();
  var callbacks = {
    onSuccess: function (value) {
      try {
        succeed(request, convert ? convert(value) : value);
      } finally {
        if (tx) tx._end();
      }
    },
    onError: function (error) {
      try {
        failWith(request, new IDBError('DataError', String(error)));
      } finally {
        if (tx) tx._end();
      }
    },
  };
  return { request: request, callbacks: callbacks };
}

// A request answered by the script itself, in a later timer tick.
function laterRequest(source, tx, work) {
  var request = new IDBRequest(source, tx);
  if (tx) tx._begin();
  timers.setTimeout(function () {
    try {
      work(request);
    } finally {
      if (tx) tx._end();
    }
  }, 0);
  return request;
}

// --- cursors ---------------------------------------------------------------
function IDBCursor(request, records, withValue) {
  this.direction = 'next';
  this.source = request.source;
  this._request = request;
  this._rows = records;
  this._index = 0;
  this._withValue = withValue;
  this._position();
}
support.define(IDBCursor.prototype, {
  _position: function () {
    var record = this._rows[this._index];
    this.key = record ? record.key : undefined;
    this.primaryKey = this.key;
    if (this._withValue) this.value = record ? record.value : undefined;
  },
  advance: function (count) {
    var self = this;
    var step = Math.max(1, Math.floor(Number(count)) || 1);
    timers.setTimeout(function () {
      self._index += step;
      if (self._index >= self._rows.length) {
        succeed(self._request, null);
        return;
      }
      self._position();
      succeed(self._request, self);
    }, 0);
  },
  'continue': function () {
    this.advance(1);
  },
});

// --- stores and indexes -----------------------------------------------------
function IDBObjectStore(transaction, name) {
  this.transaction = transaction;
  this.name = name;
  var db = transaction.db._native;
  this.keyPath = typeof db.store_getKeyPath === 'function' ? db.store_getKeyPath(name) : 'id';
  // Read from the database, so a store made in an earlier run tells it too.
  this.autoIncrement = typeof db.store_getAutoIncrement === 'function' ? !!db.store_getAutoIncrement(name) : false;
  this.indexNames = [];
}

function storeNative(store) {
  return store.transaction.db._native;
}

// A record whose key (no column) or whose value's property equals the key;
// every record for an undefined key.
function recordMatches(record, column, key) {
  if (key === undefined) return true;
  if (column === undefined) return record.key === key;
  var value = record.value;
  return value !== null && typeof value === 'object' && value[column] === key;
}

// Every record of the store that passes filter, handed to map.
function allRecords(store, filter, map) {
  var keyPath = store.keyPath;
  var r = nativeRequest(store, function (text) {
    return map(parseRecords(text, keyPath).filter(filter));
  });
  storeNative(store).store_openCursor(store.name, r.callbacks);
  return r.request;
}

// An add or put answers with the key of the row it stored (the one the
// store generated for an autoIncrement store).
function storedKey(keyJson) {
  return decode(parseJson(keyJson));
}

support.define(IDBObjectStore.prototype, {
  // A value given a key of its own is stored as it is under that key.
  add: function (value, key) {
    var r = nativeRequest(this, storedKey);
    storeNative(this).store_add(this.name, r.callbacks, value, key);
    return r.request;
  },
  put: function (value, key) {
    var r = nativeRequest(this, storedKey);
    storeNative(this).store_put(this.name, r.callbacks, this.keyPath, value, key);
    return r.request;
  },
  get: function (key) {
    var keyPath = this.keyPath;
    var r = nativeRequest(this, function (text) {
      var records = parseRecords(text, keyPath);
      return records.length > 0 ? records[0].value : undefined;
    });
    storeNative(this).store_get(this.name, r.callbacks, this.keyPath, key);
    return r.request;
  },
  getAll: function (key) {
    return allRecords(this, function (record) {
      return recordMatches(record, undefined, key);
    }, valuesOf);
  },
  'delete': function (key) {
    var r = nativeRequest(this, function () {
      return undefined;
    });
    storeNative(this).store_delete(this.name, r.callbacks, key);
    return r.request;
  },
  clear: function () {
    var r = nativeRequest(this, function () {
      return undefined;
    });
    storeNative(this).store_clear(this.name, r.callbacks);
    return r.request;
  },
  count: function (key) {
    var r = nativeRequest(this, function (n) {
      return Number(n);
    });
    // The key as it is: the text '7' and the number 7 are different keys.
    storeNative(this).store_count(this.name, r.callbacks, key);
    return r.request;
  },
  createIndex: function (name, keyPath, options) {
    var unique = !!(options && options.unique);
    storeNative(this).store_createIndex(this.name, name, keyPath, unique);
    var columns = this.transaction.db._indexes;
    columns[this.name + '\u0000' + name] = keyPath;
    if (this.indexNames.indexOf(name) < 0) this.indexNames.push(name);
    return new IDBIndex(this, name, keyPath, unique);
  },
  deleteIndex: function (name) {
    storeNative(this).store_deleteIndex(this.name, name);
    delete this.transaction.db._indexes[this.name + '\u0000' + name];
  },
  index: function (name) {
    var column = this.transaction.db._indexes[this.name + '\u0000' + name];
    // An index made in an earlier run: its column is taken to be its name.
    return new IDBIndex(this, name, column === undefined ? name : column, false);
  },
  openCursor: function () {
    var store = this;
    var keyPath = this.keyPath;
    var request;
    var r = nativeRequest(this, null);
    request = r.request;
    var onSuccess = r.callbacks.onSuccess;
    r.callbacks.onSuccess = function (text) {
      var records = parseRecords(text, keyPath);
      onSuccess(records.length > 0 ? new IDBCursor(request, records, true) : null);
    };
    storeNative(store).store_openCursor(store.name, r.callbacks);
    return request;
  },
  openKeyCursor: function () {
    var keyPath = this.keyPath;
    var r = nativeRequest(this, null);
    var request = r.request;
    var onSuccess = r.callbacks.onSuccess;
    r.callbacks.onSuccess = function (text) {
      var records = parseRecords(text, keyPath);
      onSuccess(records.length > 0 ? new IDBCursor(request, records, false) : null);
    };
    storeNative(this).store_openKeyCursor(this.name, r.callbacks, keyPath);
    return request;
  },
});

function IDBIndex(store, name, keyPath, unique) {
  this.objectStore = store;
  this.name = name;
  this.keyPath = keyPath;
  this.unique = unique;
}
function first(list) {
  return list.length > 0 ? list[0] : undefined;
}

// The records whose value has the index's property equal to the key, handed
// to map.
function indexRecords(index, key, map) {
  var column = index.keyPath;
  return allRecords(index.objectStore, function (record) {
    return recordMatches(record, column, key);
  }, map);
}

support.define(IDBIndex.prototype, {
  get: function (key) {
    return indexRecords(this, key, function (records) {
      return first(valuesOf(records));
    });
  },
  getKey: function (key) {
    return indexRecords(this, key, function (records) {
      return first(keysOf(records));
    });
  },
  getAll: function (key) {
    return indexRecords(this, key, valuesOf);
  },
  getAllKeys: function (key) {
    return indexRecords(this, key, keysOf);
  },
});

// --- transactions and databases ---------------------------------------------
function IDBTransaction(db, mode, names) {
  this.db = db;
  this.mode = mode || 'readonly';
  this.objectStoreNames = names || [];
  this.error = null;
  this.oncomplete = null;
  this.onerror = null;
  this.onabort = null;
  this._pending = 0;
  this._done = false;
  this._check();
}
target.install(IDBTransaction.prototype);
support.define(IDBTransaction.prototype, {
  objectStore: function (name) {
    if (!this.db._native.trans_objectStore(name)) {
      throw new IDBError('NotFoundError', 'No objectStore named ' + name + ' in this database');
    }
    return new IDBObjectStore(this, name);
  },
  abort: function () {},
  commit: function () {},
  _begin: function () {
    ++this._pending;
  },
  _end: function () {
    if (--this._pending <= 0) {
      this._pending = 0;
      this._check();
    }
  },
  // "complete" once no request is pending after a timer tick (requests
  // made in a success handler keep the transaction going).
  _check: function () {
    var tx = this;
    timers.setTimeout(function () {
      tx._finish();
    }, 0);
  },
  _finish: function () {
    if (this._done || this._pending > 0) return;
    this._done = true;
    target.fire(this, 'complete', { target: this });
  },
});

function IDBDatabase(nativeDb, name, version) {
  var db = this;
  this._native = nativeDb;
  this._indexes = {};
  this.name = name;
  this.version = version;
  this.objectStoreNames = {
    contains: function (store) {
      return !!db._native.trans_objectStore(store);
    },
    length: 0,
    item: function () {
      return null;
    },
  };
  this.onversionchange = null;
  this.onclose = null;
}
target.install(IDBDatabase.prototype);
support.define(IDBDatabase.prototype, {
  createObjectStore: function (name, options) {
    this._native.db_createObjectStore(name, options);
    var tx = this._upgrade || new IDBTransaction(this, 'versionchange', [name]);
    var store = new IDBObjectStore(tx, name);
    store.autoIncrement = !!(options && options.autoIncrement);
    return store;
  },
  deleteObjectStore: function (name) {
    this._native.db_deleteObjectStore(name);
  },
  close: function () {
    this._native.db_close();
  },
  transaction: function (names, mode) {
    return new IDBTransaction(this, mode, Array.isArray(names) ? names : [names]);
  },
});

// --- the factory -------------------------------------------------------------
function IDBFactory() {}
support.define(IDBFactory.prototype, {
  open: function (name, version) {
    var request = new IDBOpenDBRequest();
    // Without a version a new database starts at 1, as in a browser.
    var v = version === undefined ? 1 : version;
    var db = null;
    var upgrade = null;
    native.indexedDB.open(name, v, {
      onUpgradeNeeded: function (nativeDb) {
        db = new IDBDatabase(nativeDb, name, v);
        upgrade = new IDBTransaction(db, 'versionchange', []);
        db._upgrade = upgrade;
        upgrade._begin();
        request.result = db;
        request.transaction = upgrade;
        request.readyState = 'done';
        try {
          target.fire(request, 'upgradeneeded', { target: request, newVersion: v });
        } finally {
          db._upgrade = null;
        }
      },
      onSuccess: function (nativeDb) {
        if (!db || db._native !== nativeDb) db = new IDBDatabase(nativeDb, name, v);
        if (upgrade) {
          // The upgrade has finished before the database is handed out.
          upgrade._pending = 0;
          upgrade._done = true;
          target.fire(upgrade, 'complete', { target: upgrade });
        }
        request.transaction = null;
        succeed(request, db);
      },
      onError: function (error) {
        if (error === -1) {
          target.fire(request, 'blocked', { target: request });
          return;
        }
        failWith(request, new IDBError('UnknownError', String(error)));
      },
    });
    return request;
  },
  deleteDatabase: function (name) {
    native.indexedDB.deleteDatabase(name);
    return laterRequest(null, null, function (request) {
      succeed(request, undefined);
    });
  },
  cmp: function (a, b) {
    return native.indexedDB.cmp(a, b);
  },
});

exports.IDBFactory = IDBFactory;
exports.IDBRequest = IDBRequest;
exports.IDBOpenDBRequest = IDBOpenDBRequest;
exports.IDBDatabase = IDBDatabase;
exports.IDBTransaction = IDBTransaction;
exports.IDBObjectStore = IDBObjectStore;
exports.IDBIndex = IDBIndex;
exports.IDBCursor = IDBCursor;
exports.createFactory = function () {
  return new IDBFactory();
};
