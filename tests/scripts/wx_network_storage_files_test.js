// The mini-game API's requests, transfers, sockets, storage and files.
loadMiniGame();

function lastRequest(kind) {
  for (var i = net.requests.length - 1; i >= 0; --i) if (net.requests[i].kind === kind) return net.requests[i];
  return undefined;
}

test('request: GET data becomes the query, the reply is parsed as JSON with status and headers', function () {
  var answer = null;
  var task = wx.request({ url: 'http://127.0.0.1:1/api', data: { a: 1, b: 'x y' }, header: { 'X-Key': 7 },
                          success: function (r) { answer = r; } });
  var r = lastRequest('http');
  eq(r.url, 'http://127.0.0.1:1/api?a=1&b=x%20y');
  eq(r.method, 'GET');
  deepEq(JSON.parse(r.headers), { 'X-Key': '7' });
  eq(r.bytes, false);
  var heard = null;
  task.onHeadersReceived(function (h) { heard = h.header; });
  r.listener.onHeader('{"Content-Type":"application/json"}', 201);
  r.listener.onSuccess(r.url, '{"ok":true}');
  eq(answer, null, 'answered in a later tick');
  settle();
  deepEq(answer, { data: { ok: true }, statusCode: 201, header: { 'Content-Type': 'application/json' }, errMsg: 'request:ok' });
  deepEq(heard, { 'Content-Type': 'application/json' });
});

test('request: POST objects are JSON unless the form type is asked; arraybuffer replies stay bytes', function () {
  wx.request({ url: 'http://127.0.0.1:1/p', method: 'post', data: { a: [1] } });
  var r = lastRequest('http');
  eq(r.method, 'POST');
  eq(r.body, '{"a":[1]}');
  eq(JSON.parse(r.headers)['content-type'], 'application/json');
  wx.request({ url: 'http://127.0.0.1:1/p', method: 'POST', data: { a: 1, b: 2 },
               header: { 'Content-Type': 'application/x-www-form-urlencoded' } });
  eq(lastRequest('http').body, 'a=1&b=2');
  // A binary save in a DataView sends the bytes it views.
  var buffer = new Uint8Array([1, 2, 3, 4]).buffer;
  wx.request({ url: 'http://127.0.0.1:1/p', method: 'POST', data: new DataView(buffer, 1, 2) });
  var sent = lastRequest('http').body;
  deepEq([sent instanceof Uint8Array, Array.from(sent)], [true, [2, 3]]);
  var got = null;
  wx.request({ url: 'http://127.0.0.1:1/b', responseType: 'arraybuffer', dataType: 'other', timeout: 500,
               success: function (x) { got = x.data; } });
  r = lastRequest('http');
  eq(r.bytes, true);
  eq(r.timeout, 500);
  r.listener.onSuccess(r.url, new ArrayBuffer(3));
  settle();
  ok(got instanceof ArrayBuffer && got.byteLength === 3, 'bytes');
});

test('request failures, time-outs and aborts fail with their reason; abort reaches the runtime once', function () {
  var texts = [];
  function cb() { return { fail: function (r) { texts.push(r.errMsg); } }; }
  wx.request(Object.assign({ url: 'http://127.0.0.1:1/e' }, cb()));
  lastRequest('http').listener.onError('{"url":"http://127.0.0.1:1/e","path":"","code":0,"reason":"connection refused"}');
  wx.request(Object.assign({ url: 'http://nosuch.invalid/e' }, cb()));
  lastRequest('http').listener.onError('{"url":"http://nosuch.invalid/e","path":"","code":0,"reason":"no such host"}');
  wx.request(Object.assign({ url: 'http://127.0.0.1:1/r' }, cb()));
  lastRequest('http').listener.onError('{"url":"http://127.0.0.1:1/r","path":"","code":0}');
  wx.request(Object.assign({ url: 'http://127.0.0.1:1/t' }, cb()));
  lastRequest('http').listener.onTimeout('{"code":-1001}');
  var task = wx.request(Object.assign({ url: 'http://127.0.0.1:1/a' }, cb()));
  task.abort();
  task.abort();
  lastRequest('http').listener.onAbort();
  settle();
  deepEq(texts, ['request:fail connection refused', 'request:fail no such host', 'request:fail network error',
                 'request:fail timeout', 'request:fail abort']);
  eq(rec.count('abortNetworkTask'), 1);
});

test('downloadFile: into user://tmp, or a user file; progress and a refused path', function () {
  var answers = [];
  var progress = [];
  var task = wx.downloadFile({ url: 'http://127.0.0.1:1/f.bin', success: function (r) { answers.push(r); } });
  task.onProgressUpdate(function (p) { progress.push(p); });
  var r = lastRequest('download');
  eq(r.filePath, '');
  r.listener.onHeader('{}', 200);
  r.listener.onProgress(50, 200);
  r.listener.onSuccess('/disk/tmp_1.bin', 'user://tmp/tmp_1.bin');
  settle();
  deepEq(answers, [{ statusCode: 200, tempFilePath: 'user://tmp/tmp_1.bin', errMsg: 'downloadFile:ok' }]);
  deepEq(progress, [{ progress: 25, totalBytesExpectedToWrite: 200, totalBytesWritten: 50 }]);
  var failed = null;
  wx.downloadFile({ url: 'http://127.0.0.1:1/f.bin', filePath: 'user://cache/x', fail: function (x) { failed = x.errMsg; } });
  settle();
  eq(failed, 'downloadFile:fail permission denied, open "user://cache/x"');
  wx.downloadFile({ url: 'http://127.0.0.1:1/g', filePath: 'user://user/g', success: function (x) { answers.push(x.filePath); } });
  lastRequest('download').listener.onSuccess('/disk/g', 'user://user/g');
  settle();
  eq(answers[1], 'user://user/g');
});

test('uploadFile sends the file, name, headers and form through the file system', function () {
  var answer = null;
  wx.uploadFile({ url: 'http://127.0.0.1:1/up', filePath: 'user://user/a.png', name: 'file', formData: { n: 1 },
                  success: function (r) { answer = r; } });
  var r = lastRequest('upload');
  deepEq([r.url, r.filePath, r.name, r.form], ['http://127.0.0.1:1/up', 'user://user/a.png', 'file', '{"n":"1"}']);
  r.listener.onHeader('{}', 200);
  r.listener.onSuccess('stored');
  settle();
  deepEq(answer, { data: 'stored', statusCode: 200, errMsg: 'uploadFile:ok' });
});

test('loadSubpackage downloads from the pack host with progress, opens the archive and runs its game.js', function () {
  nativeOptions['wx.packHost'] = 'http://127.0.0.1:1/packs';
  var order = [];
  var progress = [];
  var task = wx.loadSubpackage({ name: 'stage2', success: function (r) { order.push(r.errMsg); } });
  task.onProgressUpdate(function (p) { progress.push(p); });
  var r = lastRequest('subpack');
  eq(r.url, 'http://127.0.0.1:1/packs/stage2.zip');
  r.listener.onProgress(300, 1200);
  settle();
  deepEq(progress, [{ progress: 25, totalBytesExpectedToWrite: 1200, totalBytesWritten: 300 }]);
  gameFiles['stage2/game.js'] = "GameGlobal.stageLoaded = true;";
  r.listener.onSuccess('/work/subpacks/stage2.zip');
  settle();
  deepEq(rec.last('loadArchive'), ['/work/subpacks/stage2.zip']);
  ok(GameGlobal.stageLoaded, 'its game.js ran');
  deepEq(order, ['loadSubpackage:ok']);
  wx.loadSubpackage({ name: 'bad', fail: function (x) { order.push(x.errMsg); } });
  lastRequest('subpack').listener.onSuccess('/work/subpacks/bad.zip');
  wx.loadSubpackage({ name: '../up', fail: function (x) { order.push(x.errMsg); } });
  settle();
  deepEq(order.slice(1), ['loadSubpackage:fail cannot open sub-package bad',
                          'loadSubpackage:fail invalid sub-package name "../up"']);
  delete nativeOptions['wx.packHost'];
});

test('sockets: the task and the global functions; messages, close code and sending before open', function () {
  var seen = [];
  wx.onSocketOpen(function () { seen.push('open'); });
  wx.onSocketMessage(function (m) { seen.push('message ' + m.data); });
  wx.onSocketClose(function (c) { seen.push('close ' + c.code + ' ' + c.reason); });
  var task = wx.connectSocket({ url: 'ws://127.0.0.1:1/s', protocols: ['a', 'b'] });
  deepEq(rec.last('socket.open').slice(0, 2), ['ws://127.0.0.1:1/s', 'a,b']);
  var failed = null;
  wx.sendSocketMessage({ data: 'early', fail: function (r) { failed = r.errMsg; } });
  lastSocket.callback.onOpen();
  task.send({ data: 'hi' });
  wx.sendSocketMessage({ data: 7, fail: function (r) { seen.push(r.errMsg); } });
  lastSocket.callback.onMsg('pong');
  wx.closeSocket({ code: 4000, reason: 'bye' });
  lastSocket.callback.onClose();
  settle();
  eq(failed, 'sendSocketMessage:fail socket is not connected');
  deepEq(rec.of('socket.send'), [['hi']]);
  deepEq(rec.last('socket.close'), [4000, 'bye']);
  deepEq(seen, ['open', 'message pong', 'close 4000 bye',
                'sendSocketMessage:fail parameter error: parameter.data should be String or ArrayBuffer instead of Number;']);
});

test("sockets: the server's close code and reason reach onClose and onSocketClose", function () {
  var seen = [];
  wx.onSocketClose(function (c) { seen.push('global ' + c.code + ' ' + c.reason); });
  var task = wx.connectSocket({ url: 'ws://127.0.0.1:1/s' });
  task.onClose(function (c) { seen.push('task ' + c.code + ' ' + c.reason); });
  lastSocket.callback.onOpen();
  lastSocket.callback.onClose(4001, 'bye', true);
  settle();
  deepEq(seen.sort(), ['global 4001 bye', 'task 4001 bye']);
});

test('storage keeps types; a missing key reads ""; info lists the keys', function () {
  var values = [1, 'text', true, null, { a: [1, 2] }, [3], new Date(5000)];
  values.forEach(function (v, i) { wx.setStorageSync('k' + i, v); });
  deepEq(values.map(function (v, i) { return wx.getStorageSync('k' + i); }).slice(0, 6), values.slice(0, 6));
  ok(wx.getStorageSync('k6') instanceof Date && wx.getStorageSync('k6').getTime() === 5000, 'a Date');
  eq(wx.getStorageSync('missing'), '');
  localStorageMap.set('raw', 'plain text');
  eq(wx.getStorageSync('raw'), 'plain text', 'a text stored by someone else');
  eq(wx.getStorageInfoSync().keys.length, 8);
  eq(wx.getStorageInfoSync().limitSize, 10240);
  throws(function () { wx.setStorageSync('f', function () {}); }, 'cannot be stored');
  wx.removeStorageSync('raw');
  eq(wx.getStorageSync('raw'), '');
  var got = null;
  wx.getStorage({ key: 'k4', success: function (r) { got = r.data; } });
  settle();
  deepEq(got, { a: [1, 2] });
  wx.clearStorageSync();
  eq(wx.getStorageInfoSync().keys.length, 0);
});

test('files: write, read in every encoding, stat, readdir, unlink, with the runtime error texts', function () {
  var fsm = wx.getFileSystemManager();
  eq(wx.getFileSystemManager(), fsm, 'one manager');
  fsm.writeFileSync('user://user/a.txt', 'hello', 'utf8');
  eq(fsm.readFileSync('user://user/a.txt', 'utf8'), 'hello');
  eq(fsm.readFileSync('user://user/a.txt', 'base64'), 'aGVsbG8=');
  eq(fsm.readFileSync('user://user/a.txt', 'hex'), '68656c6c6f');
  var bytes = fsm.readFileSync('user://user/a.txt');
  ok(bytes instanceof ArrayBuffer && bytes.byteLength === 5, 'no encoding gives bytes');
  fsm.writeFileSync('user://user/b.bin', 'AAEC', 'base64');
  deepEq(Array.from(new Uint8Array(fsm.readFileSync('user://user/b.bin'))), [0, 1, 2]);
  throws(function () { fsm.readFileSync('user://user/a.txt', 'klingon'); }, 'readFile:fail invalid encoding klingon');
  throws(function () { fsm.readFileSync('user://user/none'); }, 'readFile:fail no such file or directory, open "user://user/none"');
  throws(function () { fsm.writeFileSync('user://cache/x', 'no'); }, 'writeFile:fail permission denied');
  fsm.mkdirSync('user://user/d/e', true);
  throws(function () { fsm.mkdirSync('user://user/d'); }, 'mkdir:fail file already exists');
  ok(fsm.statSync('user://user/d').isDirectory(), 'a folder');
  var stat = fsm.statSync('user://user/a.txt');
  ok(stat.isFile() && !stat.isDirectory() && stat.size === 5, 'a file');
  deepEq(fsm.readdirSync('user://user'), ['a.txt', 'b.bin', 'd']);
  throws(function () { fsm.unlinkSync('user://user/d'); }, 'unlink:fail operation not permitted');
  fsm.unlinkSync('user://user/a.txt');
  throws(function () { fsm.accessSync('user://user/a.txt'); }, 'access:fail no such file or directory');
});

test('asynchronous file calls answer in a later tick; saveFile moves a download to the saved files', function () {
  var order = [];
  var fsm = wx.getFileSystemManager();
  fsm.writeFile({ filePath: 'user://user/c.txt', data: 'x', success: function (r) { order.push(r.errMsg); } });
  eq(rec.last('fs.writeFileString')[3], true, 'runs in the background');
  fsm.readFile({ filePath: 'user://user/none', fail: function (r) { order.push(r.errMsg); } });
  gameFiles['user://tmp/t.bin'] = 'T';
  wx.saveFile({ tempFilePath: 'user://tmp/t.bin', success: function (r) { order.push(r.savedFilePath); } });
  eq(order.length, 0);
  settle();
  deepEq(order, ['writeFile:ok', 'readFile:fail no such file or directory, open "user://user/none"',
                 'user://cache/t.bin']);
  var got = null;
  wx.readFile({ filePath: 'user://user/c.txt', encoding: 'utf8', success: function (r) { got = r.data; } });
  settle();
  eq(got, 'x');
});
