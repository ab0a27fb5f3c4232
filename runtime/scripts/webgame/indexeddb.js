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
var events = require('events');

function IDBError(name, message) {
  this.name = name;
  this.message = message || name;
}

// The error of a failure the native side names (absent: a value it could
// not store). "Busy": another program, as a second player of the game,
// held the database past the wait for its turn.
var FAILURES = {
  ConstraintError: ['ConstraintError', 'A record with this key is already stored, or a unique index refused the value.'],
  DataError: ['DataError', 'The value could not be stored.'],
  QuotaExceededError: ['QuotaExceededError', 'The database is full.'],
  UnknownError: ['UnknownError', 'The database could not be read or written.'],
  Busy: ['UnknownError', 'Another program kept the database locked past the wait for its turn.'],
};
function failure(name, otherwise) {
  var known = FAILURES[typeof name === 'string' && FAILURES.hasOwnProperty(name) ? name : otherwise];
  return new IDBError(known[0], known[1]);
}

// --- rows ------------------------------------------------------------------
// The native side answers with rows as JSON: {"column":value,...}, one row
// or a [..] list. Strings and numbers are themselves; other values come in
// the forms it stores them in, where an array is always tagged:
// ["a", elements...], ["d", ms] a date, ["n", "NaN"|"Infinity"|"-Infinity"|
// "-0"], ["u"] undefined, ["b", base64] an ArrayBuffer, ["t", class,
// base64] a typed array, ["m", key, value, ...] a Map, ["s", values...] a
// Set, ["r", source, flags] a RegExp; objects hold their members in the
// same forms.
var TYPED_ARRAYS = {
  Int8Array: Int8Array, Uint8Array: Uint8Array, Uint8ClampedArray: Uint8ClampedArray, Int16Array: Int16Array,
  Uint16Array: Uint16Array, Int32Array: Int32Array, Uint32Array: Uint32Array, Float32Array: Float32Array,
  Float64Array: Float64Array,
};

function bufferOf(base64) {
  var text = typeof base64 === 'string' ? native.btoa_atob(base64, false) : null;
  if (typeof text !== 'string') text = '';
  var bytes = new Uint8Array(text.length);
  for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes.buffer;
}

function decode(value) {
  if (Array.isArray(value)) {
    switch (value[0]) {
      case 'a':
        return value.slice(1).map(decode);
      case 'd':
        return new Date(typeof value[1] === 'number' ? value[1] : NaN);
      case 'n':
        return Number(value[1]);
      case 'b':
        return bufferOf(value[1]);
      case 't': {
        var buffer = bufferOf(value[2]);
        var cls = Object.prototype.hasOwnProperty.call(TYPED_ARRAYS, value[1]) ? TYPED_ARRAYS[value[1]] : Uint8Array;
        return new cls(buffer, 0, Math.floor(buffer.byteLength / cls.BYTES_PER_ELEMENT));
      }
      case 'm': {
        var map = new Map();
        for (var i = 1; i + 1 < value.length; i += 2) map.set(decode(value[i]), decode(value[i + 1]));
        return map;
      }
      case 's':
        return new Set(value.slice(1).map(decode));
      case 'r':
        try {
          return new RegExp(String(value[1]), String(value[2]));
        } catch (e) {
          return new RegExp(String(value[1]));
        }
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

// A request that failed by itself: its error event goes on from the
// request to its transaction and the database (the request stays its
// target), and unless a listener prevents its default the transaction is
// aborted with the request's error, its writes undone.
function requestFailed(request, tx, error) {
  request.readyState = 'done';
  request.error = error;
  var event = new events.Event('error', { bubbles: true, cancelable: true });
  target.dispatchPath([request, tx, tx.db], event);
  if (!event.defaultPrevented && !tx._done) tx._abort(error);
}

// A request of a transaction whose native call is made by invoke with the
// callback object, once the transaction has started. A result that comes
// after the transaction was aborted is dropped (the request has failed).
function nativeRequest(source, transaction, convert, invoke) {
  var tx = transaction;
  var request = new IDBRequest(source, tx);
  var callbacks = {
    onSuccess: function (value) {
      tx._settle(request, function () {
        succeed(request, convert ? convert(value) : value);
      });
    },
    onError: function (error, name) {
      tx._settle(request, function () {
        requestFailed(request, tx, failure(name, 'DataError'));
      });
    },
  };
  tx._request(request, function () {
    invoke(callbacks);
  });
  return request;
}

// A request answered by the script itself, in a later timer tick.
function laterRequest(source, work) {
  var request = new IDBRequest(source, null);
  timers.setTimeout(function () {
    work(request);
  }, 0);
  return request;
}

// --- cursors ---------------------------------------------------------------
// Walks records already read, in the direction asked ('next', 'nextunique',
// 'prev', 'prevunique'). key is what the cursor goes by (an index's value,
// or the record's key), primaryKey the record's key.
function IDBCursor(request, records, withValue, direction, store) {
  this.direction = direction;
  this.source = request.source;
  this.request = request;
  this._store = store;
  this._rows = records;
  this._index = 0;
  this._withValue = withValue;
  this._position();
}
support.define(IDBCursor.prototype, {
  _position: function () {
    var record = this._rows[this._index];
    this.key = record ? cursorKeyOf(record) : undefined;
    this.primaryKey = record ? record.key : undefined;
    if (this._withValue) this.value = record ? record.value : undefined;
  },
  advance: function (count) {
    var step = Math.max(1, Math.floor(Number(count)) || 1);
    this._move(this._index + step);
  },
  // Moves to the record at `to` (past the end: the walk ends) in a later
  // tick.
  _move: function (to) {
    var self = this;
    var tx = this._store.transaction;
    tx._checkActive();
    // The transaction lasts while a cursor moves.
    tx._begin();
    timers.setTimeout(function () {
      if (tx._aborted) return;
      try {
        self._index = to;
        if (self._index >= self._rows.length) {
          succeed(self.request, null);
          return;
        }
        self._position();
        succeed(self.request, self);
      } finally {
        tx._end();
      }
    }, 0);
  },
  // With a key: on to the first record whose cursor key is that key or
  // beyond it in the cursor's direction; a key not beyond the current one
  // is a DataError.
  'continue': function (key) {
    if (key === undefined) {
      this._move(this._index + 1);
      return;
    }
    this._store.transaction._checkActive();
    checkedKey(key);
    var backwards = isPrevious(this.direction);
    var order = backwards ? -1 : 1;
    if (compareAnyKeys(key, this.key) * order <= 0) {
      throw new support.DOMException('The parameter is less than or equal to this cursor\'s position.', 'DataError');
    }
    var to = this._index + 1;
    while (to < this._rows.length && compareAnyKeys(cursorKeyOf(this._rows[to]), key) * order < 0) ++to;
    this._move(to);
  },
  // The record under the cursor replaced / deleted.
  update: function (value) {
    var store = this._store;
    return store.keyPath === null ? store.put(value, this.primaryKey) : store.put(value);
  },
  'delete': function () {
    return this._store['delete'](this.primaryKey);
  },
});

function cursorKeyOf(record) {
  return 'indexKey' in record ? record.indexKey : record.key;
}

function isPrevious(direction) {
  return direction === 'prev' || direction === 'prevunique';
}

function checkDirection(direction) {
  var d = direction === undefined ? 'next' : String(direction);
  if (['next', 'nextunique', 'prev', 'prevunique'].indexOf(d) < 0) {
    throw new TypeError("The direction '" + d + "' is not one of next, nextunique, prev, prevunique");
  }
  return d;
}

// The records in cursor order: by what the cursor goes by, backwards for
// prev; the unique directions keep the first record of each key.
function cursorOrder(records, direction) {
  var list = records.slice();
  if (list.length > 0 && 'indexKey' in list[0]) {
    list.sort(function (a, b) {
      return compareKeys(a.indexKey, b.indexKey) || compareKeys(a.key, b.key);
    });
  }
  if (direction === 'nextunique' || direction === 'prevunique') {
    list = list.filter(function (record, i) {
      var k = 'indexKey' in record ? record.indexKey : record.key;
      return i === 0 || compareKeys(k, 'indexKey' in list[i - 1] ? list[i - 1].indexKey : list[i - 1].key) !== 0;
    });
  }
  if (isPrevious(direction)) list.reverse();
  return list;
}

// Keys in the store's order: numbers before texts, numbers by value,
// texts by their characters.
function compareKeys(a, b) {
  var ta = typeof a === 'number' ? 0 : 1;
  var tb = typeof b === 'number' ? 0 : 1;
  if (ta !== tb) return ta - tb;
  if (a === b) return 0;
  return a < b ? -1 : 1;
}

// The kinds of keys in their order; null for a value that is no key.
var KEY_KINDS = ['number', 'date', 'string', 'binary', 'array'];

function keyKind(key, depth) {
  if (typeof key === 'number') return isNaN(key) ? null : 'number';
  if (typeof key === 'string') return 'string';
  if (key instanceof Date) return isNaN(key.getTime()) ? null : 'date';
  if (key instanceof ArrayBuffer || ArrayBuffer.isView(key)) return 'binary';
  if (Array.isArray(key) && depth < 100) {
    for (var i = 0; i < key.length; ++i) {
      if (keyKind(key[i], depth + 1) === null) return null;
    }
    return 'array';
  }
  return null;
}

function checkedKey(key) {
  if (keyKind(key, 0) === null) {
    throw new support.DOMException('The parameter is not a valid key.', 'DataError');
  }
  return key;
}

function bytesOf(key) {
  return key instanceof ArrayBuffer ? new Uint8Array(key) : new Uint8Array(key.buffer, key.byteOffset, key.byteLength);
}

// Any two valid keys, as indexedDB.cmp orders them: by kind, then numbers
// and dates by value, texts by their UTF-16 units, binary keys by their
// bytes and arrays element by element (a prefix first).
function compareAnyKeys(a, b) {
  var ka = KEY_KINDS.indexOf(keyKind(a, 0));
  var kb = KEY_KINDS.indexOf(keyKind(b, 0));
  if (ka !== kb) return ka < kb ? -1 : 1;
  var x = a, y = b;
  if (KEY_KINDS[ka] === 'date') {
    x = a.getTime();
    y = b.getTime();
  } else if (KEY_KINDS[ka] === 'binary' || KEY_KINDS[ka] === 'array') {
    var binary = KEY_KINDS[ka] === 'binary';
    x = binary ? bytesOf(a) : a;
    y = binary ? bytesOf(b) : b;
    var n = Math.min(x.length, y.length);
    for (var i = 0; i < n; ++i) {
      var c = binary ? (x[i] === y[i] ? 0 : x[i] < y[i] ? -1 : 1) : compareAnyKeys(x[i], y[i]);
      if (c !== 0) return c;
    }
    x = x.length;
    y = y.length;
  }
  return x === y ? 0 : x < y ? -1 : 1;
}

// --- stores and indexes -----------------------------------------------------
function IDBObjectStore(transaction, name) {
  this.transaction = transaction;
  this.name = name;
  var db = transaction.db._native;
  // The column the key is kept in; the key path, null for a store whose
  // keys are given beside the values (or generated).
  this._keyColumn = typeof db.store_getKeyPath === 'function' ? db.store_getKeyPath(name) : 'id';
  this.keyPath = typeof db.store_keyPath === 'function' ? db.store_keyPath(name) : this._keyColumn;
  // Read from the database, so a store made in an earlier run tells it too.
  this.autoIncrement = typeof db.store_getAutoIncrement === 'function' ? !!db.store_getAutoIncrement(name) : false;
  var names = typeof db.store_indexNames === 'function' ? db.store_indexNames(name) : [];
  var made = transaction.db._indexes;
  Object.keys(made).forEach(function (id) {
    var at = id.indexOf('\u0000');
    if (id.slice(0, at) === name && names.indexOf(id.slice(at + 1)) < 0) names.push(id.slice(at + 1));
  });
  this.indexNames = stringList(names);
}

function storeNative(store) {
  return store.transaction.db._native;
}

// A DOMStringList: an array with contains() and item().
function stringList(names) {
  var list = names.slice();
  list.contains = function (name) {
    return list.indexOf(name) >= 0;
  };
  list.item = function (i) {
    return i >= 0 && i < list.length ? list[i] : null;
  };
  return list;
}

// The count of getAll and getAllKeys: 0 (or none) for every record; a
// number outside 0..2^32-1 is a TypeError, as the browser's is.
function countOf(count) {
  if (count === undefined) return 0;
  var n = Number(count);
  if (!isFinite(n) || n < 0 || n > 4294967295) {
    throw new TypeError("Failed to execute 'getAll': Value is outside the 'unsigned long' value range.");
  }
  return Math.floor(n);
}

// The first `count` of a list (0: all).
function firstOf(list, count) {
  return count > 0 ? list.slice(0, count) : list;
}

// A key asked for: undefined and null ask for every record.
function keyMatches(key, query) {
  return query === undefined || query === null || compareKeys(key, query) === 0;
}

// Every record of the store that passes filter, handed to map.
function allRecords(store, filter, map) {
  var keyColumn = store._keyColumn;
  return nativeRequest(store, store.transaction, function (text) {
    return map(parseRecords(text, keyColumn).filter(filter));
  }, function (callbacks) {
    storeNative(store).store_openCursor(store.name, callbacks);
  });
}

// A cursor request over the records that pass filter (after prepare), in
// the direction asked.
function cursorRequest(source, store, filter, direction, withValue, prepare) {
  var d = checkDirection(direction);
  var keyColumn = store._keyColumn;
  var request = null;
  request = nativeRequest(source, store.transaction, function (text) {
    var records = parseRecords(text, keyColumn);
    if (prepare) records = prepare(records);
    records = cursorOrder(records.filter(filter), d);
    return records.length > 0 ? new IDBCursor(request, records, withValue, d, store) : null;
  }, function (callbacks) {
    storeNative(store).store_openCursor(store.name, callbacks);
  });
  return request;
}

// An add or put answers with the key of the row it stored (the one the
// store generated for an autoIncrement store).
function storedKey(keyJson) {
  return decode(parseJson(keyJson));
}

function writable(store) {
  var tx = store.transaction;
  tx._checkActive();
  if (tx.mode === 'readonly') {
    throw new IDBError('ReadOnlyError', 'The transaction is read-only.');
  }
}

function dataError(message) {
  return new support.DOMException(message, 'DataError');
}

function hasOwn(object, name) {
  return Object.prototype.hasOwnProperty.call(object, name);
}

// The key checks of add and put, made in the call as a browser makes them:
// a record that cannot be stored throws DataError there, and the
// transaction goes on with the other requests. Keys of kinds the store
// does not keep (dates, arrays, binary keys) are no DataError: their
// request fails as before.
function checkWriteKey(store, value, key) {
  var isObject = value !== null && (typeof value === 'object' || typeof value === 'function');
  if (store.keyPath !== null && store.keyPath !== undefined) {
    if (key !== undefined) {
      throw dataError('The object store uses in-line keys and the key parameter was provided.');
    }
    var path = String(store.keyPath);
    var inline = isObject ? (hasOwn(value, path) ? value[path] : undefined)
                          : (typeof value === 'string' && path === 'length' ? value.length : undefined);
    if (inline === undefined) {
      if (!store.autoIncrement) {
        throw dataError("Evaluating the object store's key path did not yield a value.");
      }
      if (!isObject) throw dataError('A generated key could not be inserted into the value.');
      return;
    }
    if (keyKind(inline, 0) === null) {
      throw dataError("Evaluating the object store's key path yielded a value that is not a valid key.");
    }
    return;
  }
  if (key !== undefined) {
    if (keyKind(key, 0) === null) throw dataError('The parameter is not a valid key.');
    return;
  }
  if (store.autoIncrement) return;
  // A store without a key path keys an object by its id (as stores made by
  // earlier versions do).
  if (isObject && hasOwn(value, store._keyColumn) && keyKind(value[store._keyColumn], 0) !== null) return;
  throw dataError('The object store uses out-of-line keys and has no key generator and the key parameter was ' +
                  'not provided.');
}

function nothing() {
  return undefined;
}

support.define(IDBObjectStore.prototype, {
  // A value given a key of its own is stored as it is under that key.
  add: function (value, key) {
    writable(this);
    checkWriteKey(this, value, key);
    var store = this;
    return nativeRequest(this, this.transaction, storedKey, function (callbacks) {
      storeNative(store).store_add(store.name, callbacks, value, key);
    });
  },
  put: function (value, key) {
    writable(this);
    checkWriteKey(this, value, key);
    var store = this;
    return nativeRequest(this, this.transaction, storedKey, function (callbacks) {
      storeNative(store).store_put(store.name, callbacks, store._keyColumn, value, key);
    });
  },
  get: function (key) {
    var store = this;
    var keyColumn = this._keyColumn;
    return nativeRequest(this, this.transaction, function (text) {
      var records = parseRecords(text, keyColumn);
      return records.length > 0 ? records[0].value : undefined;
    }, function (callbacks) {
      storeNative(store).store_get(store.name, callbacks, keyColumn, key);
    });
  },
  getAll: function (key, count) {
    var n = countOf(count);
    return allRecords(this, function (record) {
      return keyMatches(record.key, key);
    }, function (records) {
      return valuesOf(firstOf(records, n));
    });
  },
  getAllKeys: function (key, count) {
    var n = countOf(count);
    return allRecords(this, function (record) {
      return keyMatches(record.key, key);
    }, function (records) {
      return keysOf(firstOf(records, n));
    });
  },
  'delete': function (key) {
    writable(this);
    var store = this;
    return nativeRequest(this, this.transaction, nothing, function (callbacks) {
      storeNative(store).store_delete(store.name, callbacks, key);
    });
  },
  clear: function () {
    writable(this);
    var store = this;
    return nativeRequest(this, this.transaction, nothing, function (callbacks) {
      storeNative(store).store_clear(store.name, callbacks);
    });
  },
  count: function (key) {
    var store = this;
    return nativeRequest(this, this.transaction, function (n) {
      return Number(n);
    }, function (callbacks) {
      // The key as it is: the text '7' and the number 7 are different keys.
      storeNative(store).store_count(store.name, callbacks, key);
    });
  },
  createIndex: function (name, keyPath, options) {
    var unique = !!(options && options.unique);
    var multiEntry = !!(options && options.multiEntry);
    storeNative(this).store_createIndex(this.name, name, keyPath, unique, multiEntry);
    var columns = this.transaction.db._indexes;
    columns[this.name + '\u0000' + name] = { keyPath: keyPath, unique: unique, multiEntry: multiEntry };
    if (!this.indexNames.contains(name)) this.indexNames.push(name);
    return new IDBIndex(this, name, keyPath, unique, multiEntry);
  },
  deleteIndex: function (name) {
    storeNative(this).store_deleteIndex(this.name, name);
    delete this.transaction.db._indexes[this.name + '\u0000' + name];
    var at = this.indexNames.indexOf(name);
    if (at >= 0) this.indexNames.splice(at, 1);
  },
  // An index is looked up by its name and reads its key path from the
  // database, so one made in an earlier run is found as it was made.
  index: function (name) {
    this.transaction._checkNotFinished();
    var made = this.transaction.db._indexes[this.name + '\u0000' + name];
    if (made) return new IDBIndex(this, name, made.keyPath, made.unique, made.multiEntry);
    var db = storeNative(this);
    var info = typeof db.store_indexInfo === 'function' ? db.store_indexInfo(this.name, name) : null;
    if (!info) {
      throw new support.DOMException("The specified index was not found.", 'NotFoundError');
    }
    // An index whose column was never recorded: its column is taken to be
    // its name, as earlier versions did.
    var keyPath = typeof info.keyPath === 'string' ? info.keyPath : name;
    return new IDBIndex(this, name, keyPath, !!info.unique, !!info.multiEntry);
  },
  openCursor: function (key, direction) {
    return cursorRequest(this, this, function (record) {
      return keyMatches(record.key, key);
    }, direction, true);
  },
  openKeyCursor: function (key, direction) {
    return cursorRequest(this, this, function (record) {
      return keyMatches(record.key, key);
    }, direction, false);
  },
});

function IDBIndex(store, name, keyPath, unique, multiEntry) {
  this.objectStore = store;
  this.name = name;
  this.keyPath = keyPath;
  this.unique = unique;
  this.multiEntry = !!multiEntry;
}
function first(list) {
  return list.length > 0 ? list[0] : undefined;
}

// The value's property the index goes by; undefined when it has none.
function indexValue(index, record) {
  var value = record.value;
  return value !== null && typeof value === 'object' ? value[index.keyPath] : undefined;
}

function isKeyValue(v) {
  return typeof v === 'string' || (typeof v === 'number' && !isNaN(v));
}

// The index's entries whose key equals the key (every entry for no key),
// in the index's order, handed to map.
function indexRecords(index, key, map) {
  return allRecords(index.objectStore, function () {
    return true;
  }, function (records) {
    return map(cursorOrder(withIndexKeys(index, records).filter(function (record) {
      return keyMatches(record.indexKey, key);
    }), 'next'));
  });
}

// The index's entries: a record under its index value, when that is a key;
// in a multiEntry index a record whose value is an array is under each of
// its distinct elements that is a key.
function withIndexKeys(index, records) {
  var entries = [];
  records.forEach(function (record) {
    var v = indexValue(index, record);
    var keys = index.multiEntry && Array.isArray(v) ? v.filter(function (element, i) {
      return v.indexOf(element) === i;
    }) : [v];
    keys.forEach(function (indexKey) {
      if (isKeyValue(indexKey)) entries.push({ key: record.key, value: record.value, indexKey: indexKey });
    });
  });
  return entries;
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
  getAll: function (key, count) {
    var n = countOf(count);
    return indexRecords(this, key, function (records) {
      return valuesOf(firstOf(records, n));
    });
  },
  getAllKeys: function (key, count) {
    var n = countOf(count);
    return indexRecords(this, key, function (records) {
      return keysOf(firstOf(records, n));
    });
  },
  count: function (key) {
    return indexRecords(this, key, function (records) {
      return records.length;
    });
  },
  openCursor: function (key, direction) {
    return indexCursor(this, key, direction, true);
  },
  openKeyCursor: function (key, direction) {
    return indexCursor(this, key, direction, false);
  },
});

// A cursor over the records that have the index's property, by its value.
function indexCursor(index, key, direction, withValue) {
  return cursorRequest(index, index.objectStore, function (record) {
    return keyMatches(record.indexKey, key);
  }, direction, withValue, function (records) {
    return withIndexKeys(index, records);
  });
}

// --- transactions and databases ---------------------------------------------
// A transaction starts once every readwrite transaction made before it on
// its database has finished; until then its requests wait. The writes of a
// readwrite transaction are one native transaction: committed when it
// completes, rolled back when it is aborted.
function IDBTransaction(db, mode, names) {
  this.db = db;
  this.mode = mode || 'readonly';
  this.objectStoreNames = stringList(names || []);
  this.error = null;
  this.oncomplete = null;
  this.onerror = null;
  this.onabort = null;
  this._pending = 0;
  this._done = false;
  this._aborted = false;
  this._started = false;
  this._waiting = [];
  this._live = [];
  this._after = db._writers.slice();
  if (this.mode !== 'readonly') db._writers.push(this);
  db._transactions.push(this);
  this._tryStart();
}
target.install(IDBTransaction.prototype);
support.define(IDBTransaction.prototype, {
  objectStore: function (name) {
    if (this._aborted) {
      throw new IDBError('InvalidStateError', 'The transaction has been aborted.');
    }
    this._checkNotFinished();
    if (!this.db._native.trans_objectStore(name)) {
      throw new IDBError('NotFoundError', 'No objectStore named ' + name + ' in this database');
    }
    return new IDBObjectStore(this, name);
  },
  // Undoes the transaction's writes; its pending requests fail with
  // AbortError, then "abort" fires (never "complete").
  abort: function () {
    if (this._done) {
      throw new IDBError('InvalidStateError', 'The transaction has finished.');
    }
    this._abort(null);
  },
  // error: what the transaction reports as its error (null when the page
  // aborted it).
  _abort: function (error) {
    this.error = error;
    this._aborted = true;
    this._done = true;
    if (this._began) this.db._native.db_rollback();
    this._began = false;
    if (this.mode === 'versionchange' && this._oldVersion !== undefined) {
      // The version goes back with the stores.
      this.db._native.db_setVersion(this._oldVersion);
      this.db.version = this._oldVersion;
    }
    var requests = this._live;
    this._live = [];
    this._waiting = [];
    this._pending = 0;
    var tx = this;
    timers.setTimeout(function () {
      requests.forEach(function (request) {
        request.result = undefined;
        failWith(request, new IDBError('AbortError', 'The transaction was aborted.'));
      });
      target.fire(tx, 'abort', { target: tx });
      tx._finished();
    }, 0);
  },
  commit: function () {},
  _tryStart: function () {
    if (this._started || this._aborted) return;
    for (var i = 0; i < this._after.length; ++i) {
      if (!this._after[i]._finishedAll) return;
    }
    this._started = true;
    if (this.mode !== 'readonly') {
      var began = this.db._native.db_begin();
      if (typeof began === 'string') {
        // Its turn did not come: nothing of it runs.
        this._started = false;
        this._abort(failure(began, 'UnknownError'));
        return;
      }
      this._began = !!began;
    }
    var waiting = this._waiting;
    this._waiting = [];
    waiting.forEach(function (call) {
      call();
    });
    this._check();
  },
  // A request on a transaction that has finished (completed or aborted)
  // is refused in the call; nothing of it is stored.
  _checkActive: function () {
    if (this._done) {
      throw new support.DOMException(
          this._aborted ? 'The transaction has been aborted.' : 'The transaction has finished.',
          'TransactionInactiveError');
    }
  },
  _checkNotFinished: function () {
    if (this._done) throw new support.DOMException('The transaction has finished.', 'InvalidStateError');
  },
  _request: function (request, call) {
    this._checkActive();
    ++this._pending;
    this._live.push(request);
    if (this._started) {
      call();
    } else {
      this._waiting.push(call);
    }
  },
  _settle: function (request, fire) {
    var at = this._live.indexOf(request);
    if (at < 0) return;  // failed by an abort
    this._live.splice(at, 1);
    try {
      fire();
    } finally {
      this._end();
    }
  },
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
    if (this._done || !this._started || this._pending > 0) return;
    if (!this._commit()) return;
    this._done = true;
    target.fire(this, 'complete', { target: this });
    this._finished();
  },
  // Makes the writes lasting. When they cannot be (a full disk), nothing of
  // them is kept and the transaction is aborted with the reason instead of
  // completing: false then.
  _commit: function () {
    if (!this._began) return true;
    this._began = false;
    var committed = this.db._native.db_commit();
    if (committed === true) return true;
    this._abort(failure(committed, 'UnknownError'));
    return false;
  },
  // Later transactions waiting for this one may start.
  _finished: function () {
    this._finishedAll = true;
    var db = this.db;
    var at = db._writers.indexOf(this);
    if (at >= 0) db._writers.splice(at, 1);
    at = db._transactions.indexOf(this);
    if (at >= 0) db._transactions.splice(at, 1);
    db._transactions.slice().forEach(function (tx) {
      tx._tryStart();
    });
    db._closeWhenIdle();
  },
});

function IDBDatabase(nativeDb, name, version) {
  this._native = nativeDb;
  this._indexes = {};
  this._writers = [];
  this._transactions = [];
  this._closing = false;
  this.name = name;
  this.version = version;
  this.onversionchange = null;
  this.onclose = null;
}
target.install(IDBDatabase.prototype);
support.define(IDBDatabase.prototype, {
  createObjectStore: function (name, options) {
    this._native.db_createObjectStore(name, options);
    var tx = this._upgrade || new IDBTransaction(this, 'versionchange', [name]);
    return new IDBObjectStore(tx, name);
  },
  deleteObjectStore: function (name) {
    this._native.db_deleteObjectStore(name);
  },
  // Transactions under way finish first.
  close: function () {
    this._closing = true;
    this._closeWhenIdle();
  },
  _closeWhenIdle: function () {
    if (this._closing && this._transactions.length === 0 && !this._closed) {
      this._closed = true;
      this._native.db_close();
      connectionClosed(this);
    }
  },
  transaction: function (names, mode) {
    var list = Array.isArray(names) ? names.slice() : [names];
    var db = this;
    list.forEach(function (name) {
      if (!db._native.trans_objectStore(name)) {
        throw new IDBError('NotFoundError', 'No objectStore named ' + name + ' in this database');
      }
    });
    return new IDBTransaction(this, mode, list);
  },
});
// A fresh list each time it is read, as the stores change.
Object.defineProperty(IDBDatabase.prototype, 'objectStoreNames', {
  get: function () {
    var db = this._native;
    var names = typeof db.db_storeNames === 'function' ? db.db_storeNames() : [];
    var list = stringList(names || []);
    var contains = list.contains;
    // A store made in this run that the list may not have yet.
    list.contains = function (name) {
      return contains(name) || !!db.trans_objectStore(name);
    };
    return list;
  },
  configurable: true,
});

// --- the factory -------------------------------------------------------------
// The page's open connections by database name, and the opens waiting for
// some of them to close. An open of a higher version first tells the open
// connections (versionchange); those that do not close hold it back
// (blocked) until they do, as in a browser.
var connections = {};  // name -> [IDBDatabase]
var waitingForClose = [];  // {name, blockers, go}

function connectionOpened(db) {
  (connections[db.name] = connections[db.name] || []).push(db);
}

function connectionClosed(db) {
  var list = connections[db.name] || [];
  var at = list.indexOf(db);
  if (at >= 0) list.splice(at, 1);
  waitingForClose.slice().forEach(function (waiting) {
    if (waiting.name !== db.name) return;
    waiting.blockers = waiting.blockers.filter(function (other) { return !other._closed; });
    if (waiting.blockers.length > 0) return;
    waitingForClose.splice(waitingForClose.indexOf(waiting), 1);
    waiting.go();
  });
}

// Calls go once no open connection of the database is below the version.
function afterOlderConnections(request, name, version, go) {
  var older = (connections[name] || []).filter(function (db) {
    return !db._closing && db.version < version;
  });
  older.forEach(function (db) {
    if (!db._closing) target.fire(db, 'versionchange', { target: db, oldVersion: db.version, newVersion: version });
  });
  var blockers = older.filter(function (db) { return !db._closed; });
  if (blockers.length === 0) {
    go();
    return;
  }
  waitingForClose.push({ name: name, blockers: blockers, go: go });
  var oldVersion = Math.max.apply(null, blockers.map(function (db) { return db.version; }));
  timers.setTimeout(function () {
    if (blockers.some(function (db) { return !db._closed; })) {
      target.fire(request, 'blocked', { target: request, oldVersion: oldVersion, newVersion: version });
    }
  }, 0);
}

// Opens of one database take turns, as in a browser: the next reads the
// version once the upgrade before it has finished. Each waits for a timer
// tick after the answer before it, so an open goes on even when the page's
// handlers there were stopped.
var opening = {};  // name -> the opens waiting for the one under way
function openInTurn(name, start) {
  if (Object.prototype.hasOwnProperty.call(opening, name)) {
    opening[name].push(start);
    return;
  }
  opening[name] = [];
  start();
}
function nextOpen(name) {
  timers.setTimeout(function () {
    var waiting = opening[name];
    if (waiting && waiting.length > 0) waiting.shift()();
    else delete opening[name];
  }, 0);
}

function IDBFactory() {}
support.define(IDBFactory.prototype, {
  open: function (name, version) {
    var request = new IDBOpenDBRequest();
    // Without a version a new database starts at 1, and one stored opens
    // at its version, as in a browser.
    var v = version === undefined ? 1 : version;
    var db = null;
    var upgrade = null;
    name = String(name);
    openInTurn(name, function () {
      if (version === undefined) openNative();
      else afterOlderConnections(request, name, v, openNative);
    });
    function openNative() {
      native.indexedDB.open(name, v, {
        onUpgradeNeeded: function (nativeDb, oldVersion) {
          db = new IDBDatabase(nativeDb, name, v);
          upgrade = new IDBTransaction(db, 'versionchange', []);
          upgrade._oldVersion = typeof oldVersion === 'number' ? oldVersion : 0;
          // The new version is written in the upgrade's own transaction: an
          // upgrade that does not finish (undone, or the program gone before
          // it committed) leaves the old one, and runs again at the next open.
          nativeDb.db_setVersion(v);
          db._upgrade = upgrade;
          upgrade._begin();
          request.result = db;
          request.transaction = upgrade;
          request.readyState = 'done';
          var threw = true;  // also when the script time limit stops the handler
          try {
            threw = target.fireTellingThrows(request, 'upgradeneeded', {
              target: request, oldVersion: upgrade._oldVersion, newVersion: v });
          } finally {
            db._upgrade = null;
          }
          upgrade._handlerReturned = !threw;
        },
        onSuccess: function (nativeDb) {
          nextOpen(name);
          if (!db || db._native !== nativeDb) {
            var stored = typeof nativeDb.db_version === 'function' ? nativeDb.db_version() : v;
            if (version !== undefined && stored > v) {
              // An older build of the game asks for a version the database
              // has passed: not opened.
              nativeDb.db_close();
              failWith(request, new IDBError('VersionError', 'The requested version (' + v +
                                             ') is less than the existing version (' + stored + ').'));
              return;
            }
            db = new IDBDatabase(nativeDb, name, Math.max(stored, v));
          }
          request.transaction = null;
          if (upgrade && !upgrade._aborted && !upgrade._handlerReturned) {
            // A handler that threw, or was stopped, aborts the upgrade, as in
            // a browser.
            upgrade._abort(new IDBError('AbortError', 'The upgrade transaction was aborted.'));
          }
          if (upgrade && upgrade._aborted) {
            // The upgrade was undone: the database is not opened.
            request.result = undefined;
            db.close();
            failWith(request, new IDBError('AbortError', 'The upgrade transaction was aborted.'));
            return;
          }
          if (upgrade && !upgrade._commit()) {
            // The upgrade could not be saved: undone, the database not opened.
            request.result = undefined;
            db.close();
            failWith(request, upgrade.error);
            return;
          }
          if (upgrade) {
            // The upgrade has finished before the database is handed out.
            upgrade._pending = 0;
            upgrade._done = true;
            target.fire(upgrade, 'complete', { target: upgrade });
            upgrade._finished();
          }
          connectionOpened(db);
          succeed(request, db);
        },
        onError: function (error, failureName) {
          if (error === -1) {
            target.fire(request, 'blocked', { target: request });
            return;
          }
          nextOpen(name);
          failWith(request, failure(failureName, 'UnknownError'));
        },
      });
    }
    return request;
  },
  deleteDatabase: function (name) {
    native.indexedDB.deleteDatabase(name);
    return laterRequest(null, function (request) {
      succeed(request, undefined);
    });
  },
  cmp: function (a, b) {
    return compareAnyKeys(checkedKey(a), checkedKey(b));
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
