// XMLHttpRequest: states and events, GET through a file, POST and PUT with
// their bodies, shared GETs, failures and time-outs, synchronous requests.
loadAdapter();

function trace(xhr) {
  var seen = [];
  ['readystatechange', 'progress', 'load', 'error', 'timeout'].forEach(function (type) {
    xhr.addEventListener(type, function (e) {
      seen.push(type === 'readystatechange' ? 'rs' + xhr.readyState : type);
    });
  });
  return seen;
}

test('a new request and its constants', function () {
  var x = new XMLHttpRequest();
  deepEq([x.response, x.responseText, x.status, x.readyState, x.timeout, x.responseType, x.withCredentials],
         ['', '', 0, 0, 0, '', false]);
  x.withCredentials = true;
  eq(x.withCredentials, true, 'settable');
  deepEq([XMLHttpRequest.UNSENT, XMLHttpRequest.OPENED, XMLHttpRequest.HEADERS_RECEIVED, XMLHttpRequest.LOADING,
          XMLHttpRequest.DONE], [0, 1, 2, 3, 4]);
  eq(x.DONE, 4);
});

test('an asynchronous GET: headers, file read, events in order', function () {
  var x = new XMLHttpRequest();
  var seen = trace(x);
  x.open('GET', 'http://h/data.json');
  x.setRequestHeader('Accept', 'a');
  x.setRequestHeader('Accept', 'b');
  x.send('ignored body');
  var r = net.find('http://h/data.json');
  deepEq([r.method, JSON.parse(r.headers), r.body, r.bytes, r.timeout, !!r.sync],
         ['get', { Accept: 'a, b' }, '', false, 0, false]);
  net.respondFile(r, 200, '/cache/data.json', '{"v":1}', { 'Content-Type': 'application/json', 'X-A': '1' });
  eq(x.status, 200);
  eq(x.getResponseHeader('X-A'), '1');
  eq(x.getResponseHeader('x-a'), '1', 'names in any case');
  eq(x.getResponseHeader('content-TYPE'), 'application/json');
  eq(x.getResponseHeader('X-B'), null);
  eq(x.getAllResponseHeaders(), 'content-type: application/json\r\nx-a: 1\r\n');
  deepEq(rec.last('readResource').slice(0, 1).concat(rec.last('readResource').slice(2)), ['/cache/data.json', 0, true]);
  deepEq(seen, ['rs1', 'rs2'], 'the file is read asynchronously');
  timers.runAll();
  deepEq(seen, ['rs1', 'rs2', 'rs3', 'progress', 'rs4', 'load']);
  eq(x.responseText, '{"v":1}');
  eq(x.response, '{"v":1}');
});

test('open without the async argument is asynchronous; false is synchronous', function () {
  var x = new XMLHttpRequest();
  x.open('GET', 'http://h/a');
  x.send();
  eq(rec.count('loadResource'), 1);
  eq(rec.count('loadResourceSync'), 0);
  var y = new XMLHttpRequest();
  y.open('GET', 'http://h/b', false);
  y.send();
  eq(rec.count('loadResourceSync'), 1);
});

test('a synchronous request has a bounded wait and completes before send returns', function () {
  net.syncResponder = function (request) {
    net.respondFile(request, 200, '/cache/s.txt', 'sync text');
  };
  var x = new XMLHttpRequest();
  x.open('GET', 'http://h/s.txt', false);
  x.send();
  net.syncResponder = null;
  eq(x.readyState, 4);
  eq(x.responseText, 'sync text');
  var r = net.find('http://h/s.txt');
  ok(r.timeout > 0, 'a time-out is always given');
  var y = new XMLHttpRequest();
  y.open('GET', 'http://h/t.txt', false);
  y.timeout = 1500;
  y.send();
  eq(net.find('http://h/t.txt').timeout, 1500, 'the page\'s own time-out when it has one');
});

test('a synchronous request shows only its end; one that fails or times out throws from send without events', function () {
  var cases = [
    ['answered', function (r) { net.respondFile(r, 200, '/cache/ok.txt', 'fine'); }, null, ['rs4', 'load']],
    ['refused', function (r) { net.fail(r, -1004); }, 'NetworkError', []],
    ['timed out', function (r) { net.timeout(r); }, 'TimeoutError', []],
  ];
  cases.forEach(function (c) {
    net.syncResponder = c[1];
    var x = new XMLHttpRequest();
    x.open('GET', 'http://h/sync-' + c[0], false);
    var seen = trace(x);
    var thrown = null;
    try {
      x.send();
    } catch (e) {
      thrown = e;
    }
    net.syncResponder = null;
    eq(thrown === null ? null : thrown.name, c[2], c[0] + ': what send threw');
    if (thrown) ok(thrown instanceof DOMException, c[0] + ': a DOMException');
    deepEq(seen, c[3], c[0] + ': events');
    eq(x.readyState, 4, c[0]);
    eq(x.status, thrown ? 0 : 200, c[0] + ': status');
    eq(x.responseText, thrown ? '' : 'fine', c[0] + ': text');
  });
});

test('POST and PUT send their body and receive the data itself', function () {
  var table = [
    ['POST', 'text body', 'text body'],
    ['PUT', 42, '42'],
  ];
  table.forEach(function (row) {
    var x = new XMLHttpRequest();
    x.open(row[0], 'http://h/api');
    x.send(row[1]);
    var r = net.requests[net.requests.length - 1];
    deepEq([r.method, r.body], [row[0].toLowerCase(), row[2]], row[0]);
    net.respondData(r, 200, 'reply ' + row[0]);
    eq(x.responseText, 'reply ' + row[0]);
    eq(rec.count('readResource'), 0, 'no file read');
  });
  // A view of any kind sends the bytes it views, as bytes.
  var buffer = new Uint8Array([1, 2, 3, 4, 5, 6]).buffer;
  [new Uint8Array(buffer), new Uint8Array(buffer, 1, 2), new Int16Array(buffer, 2, 2), new DataView(buffer),
   new DataView(buffer, 3, 2)].forEach(function (view) {
    var x = new XMLHttpRequest();
    x.open('POST', 'http://h/bin');
    x.send(view);
    var body = net.requests[net.requests.length - 1].body;
    ok(body instanceof Uint8Array, 'bytes for a ' + view.constructor.name);
    deepEq([body.buffer === buffer, body.byteOffset, body.byteLength], [true, view.byteOffset, view.byteLength],
           'the bytes a ' + view.constructor.name + ' views');
  });
});

test('a Blob body sends its bytes and its type unless a content type was set', function () {
  var x = new XMLHttpRequest();
  x.open('POST', 'http://h/blob');
  x.send(new Blob(['abc'], { type: 'text/plain' }));
  var r = net.requests[net.requests.length - 1];
  ok(r.body instanceof ArrayBuffer && r.body.byteLength === 3, 'the bytes');
  deepEq(JSON.parse(r.headers), { 'Content-type': 'text/plain' });
  var y = new XMLHttpRequest();
  y.open('POST', 'http://h/blob2');
  y.setRequestHeader('CONTENT-TYPE', 'x/y');
  y.send(new Blob(['abc'], { type: 'text/plain' }));
  deepEq(JSON.parse(net.requests[net.requests.length - 1].headers), { 'CONTENT-TYPE': 'x/y' });
});

test('asynchronous GETs of one URL share one transfer and each reads the file', function () {
  var a = new XMLHttpRequest();
  var b = new XMLHttpRequest();
  var c = new XMLHttpRequest();
  a.open('GET', 'http://h/shared');
  b.open('GET', 'http://h/shared');
  b.responseType = 'arraybuffer';
  c.open('GET', 'http://h/shared');
  a.send();
  b.send();
  c.send();
  eq(rec.count('loadResource'), 1, 'one native request');
  net.respondFile('http://h/shared', 200, '/cache/shared', 'AB');
  deepEq([a.status, b.status, c.status], [200, 200, 200], 'every sharer sees the status');
  eq(rec.count('readResource'), 3, 'each reads the file itself');
  timers.runAll();
  eq(a.responseText, 'AB');
  ok(b.response instanceof ArrayBuffer && b.response.byteLength === 2, 'its own response type');
  eq(c.readyState, 4);
  var d = new XMLHttpRequest();
  d.open('GET', 'http://h/shared');
  d.send();
  eq(rec.count('loadResource'), 2, 'a finished transfer is not joined');
});

test('GETs of one URL with other request headers do not share', function () {
  function send(player) {
    var x = new XMLHttpRequest();
    x.open('GET', 'http://h/whoami');
    if (player) x.setRequestHeader('X-Player', player);
    x.send();
    return x;
  }
  var alice = send('alice');
  var bob = send('bob');
  var bobAgain = send('bob');
  var nobody = send(null);
  eq(rec.count('loadResource'), 3, 'the same headers share, others ask themselves');
  var asked = net.requests.slice(-3).map(function (r) { return r.headers; });
  deepEq(asked, ['{"X-Player":"alice"}', '{"X-Player":"bob"}', '']);
  net.respondFile(net.requests[net.requests.length - 2], 200, '/cache/bob', 'B');
  eq([alice.status, bob.status, bobAgain.status, nobody.status].join(), '0,200,200,0', 'only bob\'s answer came');
});

test('only GETs share: POST, PUT and HEAD of a running URL get requests of their own', function () {
  var get = new XMLHttpRequest();
  get.open('GET', 'http://h/r');
  get.send();
  ['POST', 'PUT', 'HEAD', 'DELETE'].forEach(function (method) {
    var x = new XMLHttpRequest();
    x.open(method, 'http://h/r');
    x.send('b');
    eq(net.requests[net.requests.length - 1].method, method.toLowerCase());
  });
  eq(rec.count('loadResource'), 5);
  var head = new XMLHttpRequest();
  head.open('HEAD', 'http://h/r2');
  head.send();
  var get2 = new XMLHttpRequest();
  get2.open('GET', 'http://h/r2');
  get2.send();
  eq(rec.count('loadResource'), 7, 'a GET does not join a running HEAD');
});

test('a failure fails the request and everyone who joined it', function () {
  var a = new XMLHttpRequest();
  var b = new XMLHttpRequest();
  var seenA = trace(a);
  var errors = [];
  b.onerror = function (e) {
    errors.push([e.error, e.filename, e.lineno, e.colno, e.message]);
  };
  a.open('GET', 'http://h/down');
  b.open('GET', 'http://h/down');
  a.send();
  b.send();
  net.fail('http://h/down', -1004);
  ok(logged('error', 'Downloading http://h/down FAILED. errorCode: -1004'));
  deepEq(seenA, ['rs1', 'rs4', 'error']);
  deepEq(errors, [[-1004, 'http://h/down', 0, 0, null]]);
  eq(a.status, -1004);
  var c = new XMLHttpRequest();
  c.open('GET', 'http://h/down');
  c.send();
  eq(rec.count('loadResource'), 2, 'the URL left the running map');
});

test('an error status is logged when the headers arrive', function () {
  var x = new XMLHttpRequest();
  x.open('GET', 'http://h/404');
  x.send();
  net.respondFile('http://h/404', 404, '/cache/404.html', 'not found');
  ok(logged('error', 'Downloading http://h/404 FAILED. errorCode: 404'));
  eq(x.status, 404);
});

test('a time-out ends the request and tells those who joined', function () {
  var a = new XMLHttpRequest();
  var b = new XMLHttpRequest();
  var seenA = trace(a);
  var seenB = trace(b);
  a.open('GET', 'http://h/slow');
  b.open('GET', 'http://h/slow');
  a.timeout = 100;
  a.send();
  b.send();
  eq(net.find('http://h/slow').timeout, 100);
  net.timeout('http://h/slow');
  deepEq(seenA, ['rs1', 'rs4', 'timeout']);
  deepEq(seenB, ['rs1', 'timeout']);
});

test('response types: blob holds the bytes, json parses, a missing file fails', function () {
  var x = new XMLHttpRequest();
  x.open('GET', 'http://h/img.png');
  x.responseType = 'blob';
  x.send();
  eq(net.find('http://h/img.png').bytes, true, 'the reply is kept as bytes');
  net.respondFile('http://h/img.png', 200, '/cache/img.png', 'PNG', { 'content-type': 'image/png' });
  timers.runAll();
  ok(x.response instanceof Blob, 'a Blob');
  deepEq([x.response.size, x.response.type, Array.from(new Uint8Array(x.response.data))],
         [3, 'image/png', [80, 78, 71]]);
  var j = new XMLHttpRequest();
  j.open('GET', 'http://h/j.json');
  j.responseType = 'json';
  j.send();
  net.respondFile('http://h/j.json', 200, '/cache/j.json', '{"a":[1]}');
  timers.runAll();
  deepEq(j.response, { a: [1] });
  var empty = new XMLHttpRequest();
  empty.open('GET', 'http://h/empty.json');
  empty.responseType = 'json';
  empty.send();
  net.respondFile('http://h/empty.json', 200, '/cache/empty.json', '');
  timers.runAll();
  eq(empty.response, null, 'an empty body read as JSON is null');
  var m = new XMLHttpRequest();
  var failure = null;
  m.onerror = function (e) {
    failure = [e.error, e.filename];
  };
  m.open('GET', 'http://h/gone');
  m.send();
  var r = net.find('http://h/gone');
  r.listener.onHeader('{}', 200);
  r.listener.onSuccess(r.url, '/cache/not-there');
  timers.runAll();
  deepEq(failure, ['', '/cache/not-there']);
  eq(m.readyState, 4);
});

test('the progress and load events count the body in bytes, its total known when the server gave the length', function () {
  function lastProgress(url, type, body, headers) {
    var x = new XMLHttpRequest();
    var last = null;
    x.onprogress = function (e) { last = [e.loaded, e.total, e.lengthComputable]; };
    var load = null;
    x.onload = function (e) { load = [e.loaded, e.total, e.lengthComputable]; };
    x.open('GET', url);
    if (type) x.responseType = type;
    x.send();
    net.respondFile(url, 200, '/cache' + url.slice(8), body, headers);
    timers.runAll();
    deepEq(load, last, 'the load event counts as the progress event: ' + url);
    return last;
  }
  var text = new Array(2001).join('0123456789');
  deepEq(lastProgress('http://h/t.txt', '', text, { 'Content-Length': '20000' }), [20000, 20000, true]);
  deepEq(lastProgress('http://h/u.txt', '', 'h\u00e9\u4e16\ud83d\ude00', {}), [10, 0, false], 'UTF-8 bytes');
  deepEq(lastProgress('http://h/b.bin', 'arraybuffer', 'abc', { 'content-length': ' 3 ' }), [3, 3, true]);
  deepEq(lastProgress('http://h/bad.txt', '', 'ab', { 'Content-Length': '2x' }), [2, 0, false]);
});

test('a time-out set after send applies, counted from the send', function () {
  function send(url, afterSend) {
    var x = new XMLHttpRequest();
    var seen = trace(x);
    x.open('GET', url);
    x.send();
    afterSend(x);
    return seen;
  }
  var late = send('http://h/late', function (x) { x.timeout = 200; });
  eq(net.find('http://h/late').timeout, 0, 'the transfer was sent without one');
  timers.run(199);
  deepEq(late, ['rs1']);
  timers.run(1);
  deepEq(late, ['rs1', 'rs4', 'timeout']);
  eq(rec.count('abortNetworkTask'), 1, 'the transfer is stopped');

  var already = send('http://h/already', function (x) {
    setTimeout(function () { x.timeout = 100; }, 300);
  });
  timers.run(300);
  deepEq(already, ['rs1', 'rs4', 'timeout'], 'one already past fires at once');

  var taken = send('http://h/taken', function (x) {
    x.timeout = 50;
    x.timeout = 0;
  });
  timers.run(1000);
  deepEq(taken, ['rs1'], 'a time-out set to 0 is taken away');
  net.respondFile('http://h/taken', 200, '/cache/taken', 'ok');
  timers.runAll();
  deepEq(taken, ['rs1', 'rs2', 'rs3', 'progress', 'rs4', 'load']);
});

test('responseType json: an empty body and a 204 give null, as JSON that does not parse', function () {
  function json(method, url, body) {
    var x = new XMLHttpRequest();
    x.responseType = 'json';
    x.open(method, url);
    x.send('{}');
    if (method === 'GET') net.respondFile(url, 200, '/cache' + url.slice(8), body);
    else net.respondData(url, 204, body);
    timers.runAll();
    return x.response;
  }
  eq(json('GET', 'http://h/empty.json', ''), null);
  eq(json('GET', 'http://h/broken.json', '{'), null);
  eq(json('POST', 'http://h/save', ''), null);
  eq(json('POST', 'http://h/save2', null), null);
  deepEq(json('GET', 'http://h/ok.json', '[1]'), [1]);
});

test('an empty text file gives an empty text', function () {
  var x = new XMLHttpRequest();
  x.open('GET', 'http://h/empty');
  x.send();
  net.respondFile('http://h/empty', 200, '/cache/empty', '');
  timers.runAll();
  eq(x.responseText, '');
});

test('bad header text gives no headers', function () {
  var x = new XMLHttpRequest();
  x.open('GET', 'http://h/h');
  x.send();
  var r = net.find('http://h/h');
  r.listener.onHeader('not json', 200);
  eq(x.getAllResponseHeaders(), '');
});

test('abort stops the transfer: readyState 4 with abort, then 0; nothing after', function () {
  var x = new XMLHttpRequest();
  var seen = trace(x);
  x.addEventListener('abort', function () { seen.push('abort@' + x.readyState); });
  x.open('POST', 'http://h/p');
  x.send('body');
  var r = net.find('http://h/p');
  r.listener.onHeader('{}', 200);
  x.abort();
  eq(x.readyState, 0);
  deepEq(rec.of('abortNetworkTask'), [[r.id]], 'the network stops it');
  r.listener.onSuccess(r.url, 'late');
  timers.runAll();
  deepEq(seen, ['rs1', 'rs2', 'rs4', 'abort@4']);
  eq(x.status, 0);
  x.abort();
  eq(rec.count('abortNetworkTask'), 1, 'a second abort does nothing');
});

test('an aborted GET shared with another goes on for the other', function () {
  var a = new XMLHttpRequest();
  var b = new XMLHttpRequest();
  var seenA = trace(a);
  var seenB = trace(b);
  a.open('GET', 'http://h/shared');
  a.send();
  b.open('GET', 'http://h/shared');
  b.send();
  a.abort();
  eq(rec.count('abortNetworkTask'), 0, 'b still waits for it');
  net.respondFile('http://h/shared', 200, '/cache/shared', 'both');
  timers.runAll();
  deepEq(seenA, ['rs1', 'rs4']);
  deepEq(seenB, ['rs1', 'rs2', 'rs3', 'progress', 'rs4', 'load']);
  eq(b.responseText, 'both');
  b.abort();
  eq(b.readyState, 0, 'done: back to unsent without events');
  deepEq(seenB, ['rs1', 'rs2', 'rs3', 'progress', 'rs4', 'load']);
});

test('HEAD delivers its status and headers with an empty body; DELETE and OPTIONS send bodies', function () {
  var h = new XMLHttpRequest();
  var seen = trace(h);
  h.open('HEAD', 'http://h/head');
  h.send('ignored');
  var r = net.find('http://h/head');
  eq(r.body, '');
  r.listener.onHeader('{"X-Count":"3"}', 200);
  r.listener.onSuccess(r.url, '');
  timers.runAll();
  deepEq(seen, ['rs1', 'rs2', 'progress', 'rs4', 'load'], 'no loading state without a body');
  deepEq([h.status, h.getResponseHeader('x-count'), h.responseText], [200, '3', '']);
  eq(rec.count('readResource'), 0, 'no file is read');
  ['DELETE', 'OPTIONS'].forEach(function (method) {
    var x = new XMLHttpRequest();
    x.open(method, 'http://h/' + method);
    x.send('b');
    deepEq([net.find('http://h/' + method).method, net.find('http://h/' + method).body], [method.toLowerCase(), 'b']);
  });
  ['TRACE', 'connect', 'Track'].forEach(function (method) {
    var x = new XMLHttpRequest();
    throws(function () { x.open(method, 'http://h/x'); }, 'HTTP method is unsupported');
    try { x.open(method, 'http://h/x'); } catch (e) { eq(e.name, 'SecurityError'); eq(e instanceof DOMException, true); }
  });
});
