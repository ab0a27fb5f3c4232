// WebSocket, localStorage and sessionStorage, and the indexedDB classes
// over the native database object.
loadAdapter();

test('a socket opens the native socket with its protocols', function () {
  var table = [[['a', 'b'], 'a,b'], [[], ''], ['chat', 'chat'], [undefined, ''], [5, '5']];
  table.forEach(function (row) {
    var ws = new WebSocket('ws://h/s', row[0]);
    deepEq(rec.last('socket.open').slice(0, 2), ['ws://h/s', row[1]], String(row[0]));
    eq(ws.binaryType, 'arraybuffer');
    eq(ws.readyState, 0);
  });
  deepEq([WebSocket.CONNECTING, WebSocket.OPEN, WebSocket.CLOSING, WebSocket.CLOSED], [0, 1, 2, 3]);
  eq(new WebSocket('ws://x').CLOSED, 3);
});

test('socket events: open, message, close with its code', function () {
  var ws = new WebSocket('ws://h/s');
  var native = lastSocket;
  var seen = [];
  ws.onopen = function () { seen.push('open:' + ws.readyState); };
  ws.addEventListener('message', function (e) { seen.push(['message', e.data, e.origin, e.ports, e.lastEventId, e.source]); });
  ws.addEventListener('close', function (e) { seen.push(['close', e.code, e.reason, ws.readyState]); });
  native.callback.onOpen();
  native.callback.onMsg('hello');
  ws.close(4000, 'bye');
  deepEq(rec.last('socket.close'), [4000, 'bye']);
  native.callback.onClose();
  deepEq(seen, ['open:1', ['message', 'hello', 'ws://h', [], '', null], ['close', 4000, 'bye', 3]]);
  native.callback.onMsg('late');
  eq(seen.length, 3, 'no listeners after close');
});

test('readyState: closing after close(), closed with the close event; send while connecting throws', function () {
  var ws = new WebSocket('ws://h/s');
  var native = lastSocket;
  var states = [];
  ws.onclose = function () { states.push('close:' + ws.readyState); };
  throws(function () { ws.send('early'); }, 'Still in CONNECTING state');
  try { ws.send('early'); } catch (e) { deepEq([e.name, e.code, e instanceof DOMException], ['InvalidStateError', 11, true]); }
  eq(rec.count('socket.send'), 0, 'nothing sent while connecting');
  native.callback.onOpen();
  ws.close(4000, 'bye');
  states.push(ws.readyState);
  ws.close();
  eq(rec.count('socket.close'), 1, 'a second close does nothing');
  ws.send('late');
  eq(rec.count('socket.send'), 0, 'nothing sent once closing');
  native.callback.onClose(4000, 'bye', true);
  deepEq(states, [2, 'close:3']);
  // Closed while connecting: it stays closing when the native side opens.
  var early = new WebSocket('ws://h/s');
  var opened = false;
  early.onopen = function () { opened = true; };
  early.close();
  lastSocket.callback.onOpen();
  deepEq([early.readyState, opened], [2, false]);
});

// The name of what fn throws, and whether it is a DOMException.
function thrown(fn) {
  try { fn(); } catch (e) { return [e.name, e instanceof DOMException]; }
  return ['no exception'];
}

test('http and https addresses become ws and wss; other schemes throw', function () {
  var table = [['http://h/s', 'ws://h/s'], ['HTTPS://h/s', 'wss://h/s'], ['wss://h/s', 'wss://h/s']];
  table.forEach(function (row) {
    var ws = new WebSocket(row[0]);
    eq(rec.last('socket.open')[0], row[1], row[0]);
    eq(ws.url, row[1], row[0]);
  });
  var before = rec.count('socket.open');
  ['ftp://h/s', 'file:///s'].forEach(function (url) {
    deepEq(thrown(function () { new WebSocket(url); }), ['SyntaxError', true], url);
  });
  eq(rec.count('socket.open'), before, 'no socket opened for a refused scheme');
});

test('close with a code other than 1000 or 3000-4999, or a reason over 123 bytes, throws in every state', function () {
  var table = [[[1001], 'InvalidAccessError'], [[2999], 'InvalidAccessError'], [[5000], 'InvalidAccessError'],
               [[70000], 'InvalidAccessError'], [[4000, 'x'.repeat(124)], 'SyntaxError'],
               [[4000, '\u00e9'.repeat(62)], 'SyntaxError'], [[undefined, 'x'.repeat(124)], 'SyntaxError']];
  var ws = new WebSocket('ws://h/s');
  var native = lastSocket;
  function check(state) {
    table.forEach(function (row) {
      deepEq(thrown(function () { ws.close.apply(ws, row[0]); }), [row[1], true], state + ' ' + row[0]);
    });
    eq(rec.count('socket.close'), 0, state + ': nothing closed');
  }
  check('connecting');
  native.callback.onOpen();
  check('open');
  eq(ws.readyState, 1);
  ws.close(3000, '\u00e9'.repeat(61) + 'x');
  deepEq(rec.last('socket.close'), [3000, '\u00e9'.repeat(61) + 'x']);
  native.callback.onClose(3000, '', true);
  deepEq(thrown(function () { ws.close(1001); }), ['InvalidAccessError', true], 'closed');
});

test('closing before the socket opens reports 1005 without a code', function () {
  var ws = new WebSocket('ws://h/s');
  var native = lastSocket;
  var got = null;
  ws.onclose = function (e) { got = [e.code, e.reason]; };
  ws.close();
  native.callback.onClose();
  deepEq(got, [1005, '']);
  eq(ws.readyState, 3);
});

test("the close event carries the handshake's code, reason and clean flag", function () {
  var table = [[[4002, 'done', true], [4002, 'done', true]], [[1006, '', false], [1006, '', false]],
               [[1005, '', true], [1005, '', true]]];
  table.forEach(function (row) {
    var ws = new WebSocket('ws://h/s');
    var native = lastSocket;
    var got = null;
    ws.onclose = function (e) { got = [e.code, e.reason, e.wasClean]; };
    native.callback.onOpen();
    native.callback.onClose.apply(native.callback, row[0]);
    deepEq(got, row[1], JSON.stringify(row[0]));
  });
});

test('a socket error closes it', function () {
  var ws = new WebSocket('ws://h/s');
  var errors = 0;
  ws.onerror = function () { ++errors; };
  lastSocket.callback.onError('refused');
  eq(errors, 1);
  eq(ws.readyState, 3);
});

test('send passes data on; a DataView goes as bytes over the same memory', function () {
  var ws = new WebSocket('ws://h/s');
  lastSocket.callback.onOpen();
  ws.send('text');
  var buffer = new ArrayBuffer(8);
  ws.send(new DataView(buffer, 2, 4));
  var sent = rec.of('socket.send');
  eq(sent[0][0], 'text');
  ok(sent[1][0] instanceof Uint8Array, 'a Uint8Array');
  deepEq([sent[1][0].buffer === buffer, sent[1][0].byteOffset, sent[1][0].length], [true, 2, 4]);
});

test('localStorage and sessionStorage go to their native functions', function () {
  localStorage.setItem('k', 'v');
  eq(localStorage.getItem('k'), 'v');
  eq(localStorage.getItem('missing'), null);
  localStorage.removeItem('k');
  eq(localStorage.getItem('k'), null);
  localStorage.setItem('a', 1);
  localStorage.clear();
  eq(localStorageMap.size, 0);
  sessionStorage.setItem('s', 'x');
  eq(sessionStorage.getItem('s'), 'x');
  eq(localStorage.getItem('s'), null, 'separate stores');
  sessionStorage.removeItem('s');
  sessionStorage.clear();
  deepEq(rec.names().filter(function (n) { return n.indexOf('sessionStorage') === 0; }),
         ['sessionStorageSetItem', 'sessionStorageGetItem', 'sessionStorageRemoveItem', 'sessionStorageClear']);
});

test('storage calls missing their arguments throw TypeError and store nothing', function () {
  var table = [['setItem', [], "Failed to execute 'setItem' on 'Storage': 2 arguments required, but only 0 present."],
               ['setItem', ['k'], "Failed to execute 'setItem' on 'Storage': 2 arguments required, but only 1 present."],
               ['getItem', [], "Failed to execute 'getItem' on 'Storage': 1 argument required, but only 0 present."],
               ['removeItem', [], "Failed to execute 'removeItem' on 'Storage': 1 argument required, but only 0 present."]];
  [localStorage, sessionStorage].forEach(function (store) {
    table.forEach(function (row) {
      var got = null;
      try { store[row[0]].apply(store, row[1]); } catch (e) { got = [e instanceof TypeError, e.message]; }
      deepEq(got, [true, row[2]], row[0] + '(' + row[1] + ')');
    });
  });
  eq(rec.calls.length, 0, 'no native call');
  localStorage.setItem('k', undefined);
  eq(localStorage.getItem('k'), 'undefined', 'an undefined value given is a value');
});

function openDb(name, version, upgrade) {
  var result = {};
  var request = indexedDB.open(name, version);
  request.onupgradeneeded = function (e) {
    result.upgraded = true;
    result.upgradeTarget = e.target === request;
    if (upgrade) upgrade(request.result, request.transaction);
  };
  request.onsuccess = function (e) {
    result.db = e.target.result;
  };
  request.onerror = function () {
    result.error = request.error;
  };
  timers.runAll();
  return result;
}

test('open announces an upgrade only for a higher version, before success', function () {
  var order = [];
  var request = indexedDB.open('game', 2);
  request.onupgradeneeded = function () { order.push('upgrade:' + request.readyState); };
  request.onsuccess = function () { order.push('success'); };
  eq(request.readyState, 'pending');
  timers.runAll();
  deepEq(order, ['upgrade:done', 'success']);
  deepEq(rec.last('indexedDB.open').slice(0, 2), ['game', 2]);
  eq(openDb('game', 2).upgraded, undefined, 'same version');
  eq(openDb('game', 1).upgraded, undefined, 'lower version');
  ok(openDb('fresh').upgraded, 'a new database without a version starts at 1');
  deepEq(rec.last('indexedDB.open').slice(0, 2), ['fresh', 1]);
});

test('stores: add, get, put, count, delete and a cursor', function () {
  var r = openDb('saves', 1, function (db, tx) {
    ok(tx.mode === 'versionchange', 'an upgrade transaction');
    ok(!db.objectStoreNames.contains('slots'), 'not there yet');
    var store = db.createObjectStore('slots', { keyPath: 'name' });
    eq(store.keyPath, 'name');
    ok(db.objectStoreNames.contains('slots'), 'made');
  });
  var db = r.db;
  var tx = db.transaction(['slots'], 'readwrite');
  var store = tx.objectStore('slots');
  var results = {};
  store.add({ name: 'a', level: 3, title: 'first' }).onsuccess = function (e) { results.addKey = e.target.result; };
  // Prevented, so the transaction goes on.
  store.add({ name: 'a', level: 9 }).onerror = function (e) {
    results.duplicate = true;
    e.preventDefault();
  };
  store.add({ name: 'b', level: 1 });
  var completed = false;
  tx.oncomplete = function () { completed = true; };
  timers.runAll();
  deepEq([results.addKey, results.duplicate, completed], ['a', true, true]);

  var tx2 = db.transaction('slots', 'readwrite');
  var s2 = tx2.objectStore('slots');
  s2.put({ name: 'a', level: 4, title: 'changed' });
  s2.get('a').onsuccess = function (e) { results.got = e.target.result; };
  s2.get('zzz').onsuccess = function (e) { results.none = e.target.result; };
  s2.get(7).onsuccess = function (e) { results.numberKey = e.target.result === undefined ? 'none' : 'found'; };
  s2.count().onsuccess = function (e) { results.count = e.target.result; };
  timers.runAll();
  deepEq(results.got, { name: 'a', level: 4, title: 'changed' });
  deepEq([results.none, results.numberKey, results.count], [undefined, 'none', 2]);

  // tx2 has completed: a request on it is refused in the call.
  var refused = null;
  try {
    s2.get('a');
  } catch (e) {
    refused = e.name;
  }
  eq(refused, 'TransactionInactiveError');
  var s3 = db.transaction('slots', 'readwrite').objectStore('slots');
  var keys = [];
  s3.openCursor().onsuccess = function (e) {
    var cursor = e.target.result;
    if (!cursor) {
      keys.push('end');
      return;
    }
    keys.push(cursor.key + ':' + cursor.value.level);
    cursor.continue();
  };
  timers.runAll();
  deepEq(keys.sort(), ['a:4', 'b:1', 'end']);
  var s4 = db.transaction('slots', 'readwrite').objectStore('slots');
  s4.delete('a');
  s4.count().onsuccess = function (e) { results.after = e.target.result; };
  timers.runAll();
  eq(results.after, 1);
});

test('records read back as they were stored: types, nesting, number keys', function () {
  var db = openDb('typed', 1, function (d) { d.createObjectStore('things', { keyPath: 'id' }); }).db;
  var record = { id: 7, text: 'a,"b":c', code: '007', done: false, none: null, list: [1, 'two', { three: true }],
                 when: new Date(5000), odd: NaN, far: -Infinity, gone: undefined, fn: function () {} };
  var store = db.transaction('things', 'readwrite').objectStore('things');
  var out = {};
  store.add(record).onsuccess = function (e) { out.key = e.target.result; };
  store.add({ id: '7', other: 1 });
  timers.runAll();
  var reading = db.transaction('things').objectStore('things');
  reading.get(7).onsuccess = function (e) { out.got = e.target.result; };
  reading.get('7').onsuccess = function (e) { out.text = e.target.result; };
  timers.runAll();
  eq(out.key, 7);
  var got = out.got;
  deepEq([got.text, got.code, got.done, got.none, got.list, got.when.getTime(), isNaN(got.odd), got.far],
         ['a,"b":c', '007', false, null, [1, 'two', { three: true }], 5000, true, -Infinity]);
  ok(got.when instanceof Date, 'a date');
  ok('gone' in got && got.gone === undefined, 'undefined kept');
  ok(!('fn' in got) && !('other' in got), 'no function, nothing of another record');
  deepEq(out.text, { id: '7', other: 1 });
});

test('indexes go through their store', function () {
  var db = openDb('scores', 1, function (d) {
    var store = d.createObjectStore('runs', { keyPath: 'id' });
    store.createIndex('byPlayer', 'player', { unique: false });
  }).db;
  deepEq(rec.last('store_createIndex'), ['runs', 'byPlayer', 'player', false, false]);
  var store = db.transaction('runs', 'readwrite').objectStore('runs');
  store.add({ id: 'r1', player: 'ann', score: 5 });
  store.add({ id: 'r2', player: 'bob', score: 7 });
  store.add({ id: 'r3', player: 'ann', score: 9 });
  timers.runAll();
  var index = db.transaction('runs').objectStore('runs').index('byPlayer');
  var out = {};
  index.getAll('ann').onsuccess = function (e) { out.all = e.target.result.map(function (r) { return r.id; }); };
  index.getAllKeys('ann').onsuccess = function (e) { out.keys = e.target.result; };
  index.get('bob').onsuccess = function (e) { out.one = e.target.result.score; };
  index.getKey('bob').onsuccess = function (e) { out.key = e.target.result; };
  timers.runAll();
  deepEq(out, { all: ['r1', 'r3'], keys: ['r1', 'r3'], one: 7, key: 'r2' });
});

test('an unknown store throws; deleteDatabase and cmp forward', function () {
  var db = openDb('empty', 1).db;
  throws(function () {
    db.transaction('nothing').objectStore('nothing');
  }, 'No objectStore named nothing');
  eq(indexedDB.cmp('10', '9'), -1);
  var done = false;
  indexedDB.deleteDatabase('empty').onsuccess = function () { done = true; };
  deepEq(rec.last('indexedDB.deleteDatabase'), ['empty']);
  timers.runAll();
  ok(done, 'a request that succeeds');
  db.close();
  eq(rec.count('db_close'), 1);
});
