// The parts of the recording native side that only the mini-game API uses
// (installed after recording_native.js): the game file system `fs` as a
// small script model, in-memory requests, device and sensor functions, and
// loadMiniGame(), which runs the mini-game API as the runtime does in a
// mini-game launch (mode 1).
//   gameFiles[path] = text or ArrayBuffer   package ("a/b.js") and user
//                                           ("user://user/x") files
//   gameDirs[path] = true                   folders under user://
//   net.requests                            also holds httpRequest calls
(function (g) {
  'use strict';
  var vn = g.vorel_native;
  var rec = g.rec;
  var record = g.recordFn;
  var timers = g.timers;
  var net = g.net;

  var gameFiles = {};
  var gameDirs = { 'user://user': true, 'user://cache': true, 'user://tmp': true };
  g.gameFiles = gameFiles;
  g.gameDirs = gameDirs;

  function has(o, k) {
    return Object.prototype.hasOwnProperty.call(o, k);
  }
  function trim(p) {
    p = String(p);
    while (p.length > 1 && p.charAt(p.length - 1) === '/') p = p.slice(0, -1);
    return p.charAt(0) === '/' ? p.slice(1) : p;
  }
  function parent(p) {
    var i = p.lastIndexOf('/');
    return i < 0 ? '' : p.slice(0, i);
  }
  function isUser(p) {
    return p.indexOf('user://user/') === 0 || p === 'user://user';
  }
  // Runs answer now or from a timer, as the runtime's async flag says.
  function settle(async, answer) {
    if (async) timers.add(answer, 0, false);
    else answer();
  }
  function bytesOf(data) {
    if (typeof data === 'string') return new Uint8Array(Array.from(data).map(function (c) { return c.charCodeAt(0) & 255; })).buffer;
    if (data instanceof ArrayBuffer) return data.slice(0);
    return new Uint8Array(data.buffer, data.byteOffset, data.byteLength).slice().buffer;
  }
  function textOf(data) {
    if (typeof data === 'string') return data;
    return String.fromCharCode.apply(null, Array.from(new Uint8Array(data)));
  }

  var fs = {};
  fs.access = record('fs.access', function (path, cb, async) {
    var p = trim(path);
    settle(async, function () {
      if (has(gameFiles, p) || has(gameDirs, p)) cb.onSuccess();
      else cb.onError(1);
    });
  });
  function write(name, append) {
    return record('fs.' + name, function (path, data, cb, async) {
      var p = trim(path);
      settle(async, function () {
        if (!isUser(p)) return cb.onError(6);
        if (has(gameDirs, p)) return cb.onError(append ? 5 : 6);
        if (!has(gameDirs, parent(p))) return cb.onError(1);
        var old = append && has(gameFiles, p) ? textOf(gameFiles[p]) : '';
        var text = old + (typeof data === 'string' ? data : textOf(bytesOf(data)));
        gameFiles[p] = typeof data === 'string' ? text : bytesOf(text);
        cb.onSuccess();
      });
    });
  }
  fs.writeFileString = write('writeFileString', false);
  fs.writeFileBin = write('writeFileBin', false);
  fs.appendFileString = write('appendFileString', true);
  fs.appendFileBin = write('appendFileBin', true);
  fs.readFile = record('fs.readFile', function (path, cb, encoding, async) {
    var p = trim(path);
    settle(async, function () {
      if (!has(gameFiles, p)) return cb.onError(1);
      var data = gameFiles[p];
      if (encoding === 1) cb.onSuccess(bytesOf(data));
      else cb.onSuccess(textOf(data) === '' ? null : textOf(data).split('\u0000')[0]);
    });
  });
  fs.mkdir = record('fs.mkdir', function (path, recursive, cb, async) {
    var p = trim(path);
    settle(async, function () {
      if (!isUser(p)) return cb.onError(6);
      if (has(gameDirs, p) || has(gameFiles, p)) return cb.onError(7);
      if (!recursive && !has(gameDirs, parent(p))) return cb.onError(1);
      for (var q = p; q && isUser(q); q = parent(q)) gameDirs[q] = true;
      cb.onSuccess();
    });
  });
  fs.rmdir = record('fs.rmdir', function (path, recursive, cb, async) {
    var p = trim(path);
    settle(async, function () {
      if (!has(gameDirs, p)) return cb.onError(1);
      delete gameDirs[p];
      cb.onSuccess();
    });
  });
  fs.readDir = record('fs.readDir', function (path, cb, async) {
    var p = trim(path);
    settle(async, function () {
      if (has(gameFiles, p)) return cb.onError(3);
      if (!has(gameDirs, p)) return cb.onError(1);
      var names = Object.keys(gameFiles).concat(Object.keys(gameDirs)).filter(function (k) {
        return parent(k) === p;
      }).map(function (k) { return k.slice(p.length + 1); });
      cb.onSuccess(JSON.stringify(names.sort()));
    });
  });
  fs.unlink = record('fs.unlink', function (path, cb, async) {
    var p = trim(path);
    settle(async, function () {
      if (has(gameDirs, p)) return cb.onError(8);
      if (!has(gameFiles, p)) return cb.onError(1);
      if (p.indexOf('user://') !== 0) return cb.onError(6);
      delete gameFiles[p];
      cb.onSuccess();
    });
  });
  fs.statFile = record('fs.statFile', function (path, recursive, cb, async) {
    var p = trim(path);
    settle(async, function () {
      if (has(gameFiles, p)) {
        cb.onSuccess(JSON.stringify({ mode: 33188, size: textOf(gameFiles[p]).length, lastAccessedTime: 1, lastModifiedTime: 2 }), false);
      } else if (has(gameDirs, p)) {
        cb.onSuccess(JSON.stringify({ mode: 16877, size: 0, lastAccessedTime: 1, lastModifiedTime: 2 }), false);
      } else {
        cb.onError(1);
      }
    });
  });
  fs.renameFile = record('fs.renameFile');
  fs.copyFile = record('fs.copyFile');
  fs.saveFile = record('fs.saveFile', function (temp, target, cb, async) {
    var p = trim(temp);
    settle(async, function () {
      if (!has(gameFiles, p)) return cb.onError(2);
      var saved = target || 'user://cache/' + p.slice('user://tmp/'.length);
      gameFiles[saved] = gameFiles[p];
      delete gameFiles[p];
      cb.onSuccess(saved);
    });
  });
  fs.getSavedFileList = record('fs.getSavedFileList', function (cb) {
    settle(true, function () { cb.onSuccess('[]'); });
  });
  fs.removeSavedFile = record('fs.removeSavedFile', function (path, cb) {
    settle(true, function () { cb.onError(2); });
  });
  fs.unzipFile = record('fs.unzipFile', function (zip, target, cb) {
    settle(true, function () { cb.onError(1); });
  });
  fs.toDiskPath = record('fs.toDiskPath', function (path) {
    return has(gameFiles, trim(path)) ? '/disk/' + trim(path) : '';
  });
  // Transfers: requests in net.requests with kind 'download', 'upload' or
  // 'subpack'; the listener is the script's callback object.
  var nextTask = 100;
  fs.downloadFile = record('fs.downloadFile', function (url, filePath, headers, cb) {
    if (filePath && !isUser(filePath)) {
      cb.onError('downloadFile:fail permission denied, open "' + filePath + '"');
      return -1;
    }
    net.requests.push({ kind: 'download', url: url, filePath: filePath, headers: headers, listener: cb, id: nextTask });
    return nextTask++;
  });
  fs.uploadFile = record('fs.uploadFile', function (url, filePath, name, headers, form, cb) {
    net.requests.push({ kind: 'upload', url: url, filePath: filePath, name: name, headers: headers, form: form,
                        listener: cb, id: nextTask });
    return nextTask++;
  });
  fs.downloadSubpack = record('fs.downloadSubpack', function (url, cb) {
    net.requests.push({ kind: 'subpack', url: url, listener: cb });
  });
  fs.loadFileWithSrc = record('fs.loadFileWithSrc', function (src, cb, extract) {
    var p = trim(src);
    if (has(gameFiles, p)) {
      cb.onSuccess(p.indexOf('user://') === 0 || extract ? '/disk/' + p : p);
      return;
    }
    net.requests.push({ kind: 'load', url: src, listener: cb, extract: extract });
  });
  vn.fs = fs;

  vn.httpRequest = record('httpRequest', function (url, method, headers, body, bytes, listener, timeout) {
    var request = { kind: 'http', url: url, method: method, headers: headers, body: body, bytes: bytes,
                    listener: listener, timeout: timeout, id: nextTask++ };
    net.requests.push(request);
    return request.id;
  });
  vn.abortNetworkTask = record('abortNetworkTask');

  // System and device.
  var options = {};
  g.nativeOptions = options;
  vn.getOption = record('getOption', function (name) { return has(options, name) ? options[name] : null; });
  vn.setFrameRate = record('setFrameRate');
  vn.gc = record('gc');
  vn.enableConsole = record('enableConsole');
  g.device = { battery: '{"level":57,"isCharging":true}', clipboard: '', brightness: 0.5, network: '' };
  vn.getBatteryInfo = record('getBatteryInfo', function (cb) { cb.onSuccess(g.device.battery); });
  vn.setClipboardData = record('setClipboardData', function (text) { g.device.clipboard = String(text); return true; });
  vn.getClipboardData = record('getClipboardData', function () { return g.device.clipboard; });
  vn.onNetworkStatusChange = record('onNetworkStatusChange');
  vn.getNetworkType = record('getNetworkType', function () { return g.device.network; });
  vn.setKeepScreenOn = record('setKeepScreenOn');
  vn.setScreenBrightness = record('setScreenBrightness', function (v) { g.device.brightness = v; });
  vn.getScreenBrightness = record('getScreenBrightness', function () { return g.device.brightness; });
  vn.vibrate = record('vibrate');
  vn.startSensor = record('startSensor');
  vn.stopSensor = record('stopSensor');
  vn.gameLoadFont = record('gameLoadFont', function (path) {
    return has(gameFiles, trim(path)) ? '{"name":"GameFont","path":"/disk/' + trim(path) + '"}' : '{"name":"","path":""}';
  });
  vn.getTextHeight = record('getTextHeight', function (font, text, size) { return Math.round(size * 1.25); });
  // The runtime's key list: an object with the keys, as the storage back ends write it.
  vn.localStorageGetItemKeyList = record('localStorageGetItemKeyList', function () {
    return JSON.stringify({ limitSize: 10240, currentSize: 0, keys: Array.from(g.localStorageMap.keys()) });
  });

  // A host message arriving: what the bridge hands invokeCallback.
  g.hostCall = function (name, value) {
    vn.invokeCallback(JSON.stringify({ functionName: name, value: typeof value === 'string' ? value : JSON.stringify(value) }));
  };
  // A runtime event ("RTGlobalEvent") as the sensors send it.
  g.globalEvent = function (cmd, data) {
    g.hostCall('RTGlobalEvent', '{"cmd": "' + cmd + '","data":' + JSON.stringify(data) + '}');
  };

  // Runs the mini-game API, alone as a mini-game launch does (mode 1), or
  // with loadMiniGame(2) after the adapter as a local package does. Its
  // modules are evaluated under their path, as the runtime does.
  g.loadMiniGame = function (mode) {
    vn.mode = mode === undefined ? 1 : mode;
    vn.requireSource = record('requireSource', function (source, url) {
      return (0, eval)(source + '\n//# sourceURL=' + url);
    });
    return g.__loadMiniGame();
  };
  // Answers every pending timer and returns the calls to callbacks in order.
  g.settle = function () {
    timers.runAll();
  };
})(this);
