// The file system of the mini-game API over vorel_native.fs: game paths are
// package files ("img/a.png"), or user files under "user://user",
// "user://cache" (saved files) and "user://tmp" (downloads). Every
// operation has an asynchronous form (callbacks in a later frame) and a
// synchronous one that returns its result or throws an Error whose message
// is the errMsg.
'use strict';
var native = require('native');
var calls = require('wx_calls');

// The runtime's error codes of file operations.
var ERROR_TEXTS = {
  0: 'no such file or directory',
  1: 'no such file or directory',
  2: 'file not exist',
  3: 'not a directory',
  4: 'directory not empty',
  5: 'illegal operation on a directory',
  6: 'permission denied',
  7: 'file already exists',
  8: 'operation not permitted',
  9: 'file too large to read whole',
  10: 'the maximum size of the file storage limit is exceeded',
  11: 'the folder is too deep or holds too many entries',
};

function reasonOf(code, op, path) {
  var text = typeof code === 'number' ? ERROR_TEXTS[code] || 'error ' + code : String(code);
  return text + ', ' + op + ' "' + path + '"';
}

function fs() {
  return native.fs;
}

// Runs one operation. start(callbackObject, async) calls the fs function;
// result(args) makes the success record from what onSuccess received.
// Asynchronous: answers through the options' callbacks. Synchronous:
// returns the record or throws.
function run(name, op, path, options, sync, start, result) {
  var answer = null;
  var callback = {
    onSuccess: function () {
      answer = { ok: true, record: result ? result(arguments) : {} };
      if (!sync) calls.ok(name, options, answer.record);
    },
    onError: function (code, text) {
      // A text of its own names the cause (and the path it concerns).
      answer = { ok: false, reason: typeof text === 'string' && text ? text : reasonOf(code, op, path) };
      if (!sync) calls.fail(name, options, answer.reason);
    },
  };
  start(callback, !sync);
  if (!sync) return undefined;
  if (!answer) throw new Error(name + ':fail no answer from the file system');
  if (!answer.ok) throw new Error(name + ':fail ' + answer.reason);
  return answer.record;
}

// A parameter that must be a string: the async form fails, the sync form
// throws.
function checkPath(name, key, value, options, sync) {
  var error = calls.stringParameterError(key, value);
  if (!error) return true;
  if (sync) throw new TypeError(name + ':fail parameter error: ' + error + ';');
  calls.fail(name, options, 'parameter error: ' + error + ';');
  return false;
}

// ---- encodings -----------------------------------------------------------------
var B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

function bytesToBase64(bytes) {
  var out = '';
  for (var i = 0; i < bytes.length; i += 3) {
    var n = (bytes[i] << 16) | ((bytes[i + 1] || 0) << 8) | (bytes[i + 2] || 0);
    out += B64[(n >> 18) & 63] + B64[(n >> 12) & 63];
    out += i + 1 < bytes.length ? B64[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.length ? B64[n & 63] : '=';
  }
  return out;
}

function base64ToBytes(text) {
  var clean = String(text).replace(/[^A-Za-z0-9+/]/g, '');
  var out = new Uint8Array(Math.floor((clean.length * 3) / 4));
  var bits = 0;
  var value = 0;
  var n = 0;
  for (var i = 0; i < clean.length; ++i) {
    value = (value << 6) | B64.indexOf(clean[i]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[n++] = (value >> bits) & 255;
    }
  }
  return out.subarray(0, n);
}

var TEXT_ENCODINGS = ['utf8', 'utf-8'];
var BYTE_ENCODINGS = ['base64', 'hex', 'binary', 'latin1', 'ascii'];

// Bytes of an ArrayBuffer as text of a byte encoding.
function bytesToText(buffer, encoding) {
  var bytes = new Uint8Array(buffer);
  if (encoding === 'base64') return bytesToBase64(bytes);
  var out = '';
  for (var i = 0; i < bytes.length; ++i) {
    if (encoding === 'hex') out += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
    else out += String.fromCharCode(encoding === 'ascii' ? bytes[i] & 127 : bytes[i]);
  }
  return out;
}

// Text of a byte encoding as bytes.
function textToBytes(text, encoding) {
  if (encoding === 'base64') return base64ToBytes(text);
  var out = [];
  if (encoding === 'hex') {
    for (var i = 0; i + 1 < text.length; i += 2) out.push(parseInt(text.substr(i, 2), 16) & 255);
  } else {
    for (var j = 0; j < text.length; ++j) out.push(text.charCodeAt(j) & 255);
  }
  return new Uint8Array(out);
}

function encodingOf(value) {
  if (value === undefined || value === null || value === '') return '';
  return String(value).toLowerCase();
}

function knownEncoding(encoding) {
  return encoding === '' || TEXT_ENCODINGS.indexOf(encoding) >= 0 || BYTE_ENCODINGS.indexOf(encoding) >= 0;
}

// ---- stat records ----------------------------------------------------------------
var S_IFMT = 61440;
var S_IFDIR = 16384;
var S_IFREG = 32768;

function Stats(record) {
  this.mode = Number(record.mode) || 0;
  this.size = Number(record.size) || 0;
  this.lastAccessedTime = Number(record.lastAccessedTime) || 0;
  this.lastModifiedTime = Number(record.lastModifiedTime) || 0;
}
Stats.prototype.isDirectory = function () {
  return (this.mode & S_IFMT) === S_IFDIR;
};
Stats.prototype.isFile = function () {
  return (this.mode & S_IFMT) === S_IFREG;
};

// One stat, or with the list flag the runtime's array alternating entry
// names and stats: an object of Stats by path ("/" the folder itself).
function statsOf(json, isList) {
  var parsed;
  try {
    parsed = JSON.parse(json);
  } catch (e) {
    parsed = null;
  }
  if (!isList) return new Stats(parsed || {});
  var out = {};
  if (Array.isArray(parsed)) {
    for (var i = 0; i + 1 < parsed.length; i += 2) out[String(parsed[i])] = new Stats(parsed[i + 1] || {});
  }
  return out;
}

// ---- the manager -------------------------------------------------------------------
function FileSystemManager() {}
var M = FileSystemManager.prototype;

function define(method, impl) {
  M[method] = function (options) {
    return impl(calls.optionsOf(options), options, false);
  };
  M[method + 'Sync'] = function () {
    return impl.apply(null, [null, null, true].concat(Array.prototype.slice.call(arguments)));
  };
}

// Each impl(o, options, sync, ...syncArguments): the sync form passes its
// positional arguments after the three; the async form reads o.
function pick(o, sync, args, keys) {
  var out = {};
  for (var i = 0; i < keys.length; ++i) out[keys[i]] = sync ? args[i] : o[keys[i]];
  return out;
}

// An operation on one path, with the recursive flag when it takes one.
function onePath(name, fsName, key, recursive) {
  return function (o, options, sync) {
    var a = pick(o, sync, Array.prototype.slice.call(arguments, 3), [key, 'recursive']);
    if (!checkPath(name, key, a[key], options, sync)) return undefined;
    run(name, name, a[key], options, sync, function (cb, async) {
      if (recursive) fs()[fsName](a[key], !!a.recursive, cb, async);
      else fs()[fsName](a[key], cb, async);
    });
    return undefined;
  };
}
define('access', onePath('access', 'access', 'path', false));

function writeOrAppend(name, text, bin) {
  return function (o, options, sync) {
    var a = pick(o, sync, Array.prototype.slice.call(arguments, 3), ['filePath', 'data', 'encoding']);
    if (!checkPath(name, 'filePath', a.filePath, options, sync)) return undefined;
    var encoding = encodingOf(a.encoding);
    if (!knownEncoding(encoding)) {
      var reason = 'invalid encoding ' + a.encoding;
      if (sync) throw new Error(name + ':fail ' + reason);
      calls.fail(name, options, reason);
      return undefined;
    }
    var data = a.data;
    var binary = null;
    if (data instanceof ArrayBuffer || ArrayBuffer.isView(data)) binary = data;
    else if (typeof data !== 'string') {
      var error = 'parameter error: parameter.data should be String or ArrayBuffer instead of ' + calls.typeName(data) + ';';
      if (sync) throw new TypeError(name + ':fail ' + error);
      calls.fail(name, options, error);
      return undefined;
    } else if (BYTE_ENCODINGS.indexOf(encoding) >= 0) binary = textToBytes(data, encoding);
    run(name, name === 'writeFile' ? 'open' : 'append', a.filePath, options, sync, function (cb, async) {
      if (binary) fs()[bin](a.filePath, binary, cb, async);
      else fs()[text](a.filePath, data, cb, async);
    });
    return undefined;
  };
}
define('writeFile', writeOrAppend('writeFile', 'writeFileString', 'writeFileBin'));
define('appendFile', writeOrAppend('appendFile', 'appendFileString', 'appendFileBin'));

define('readFile', function (o, options, sync) {
  var a = pick(o, sync, Array.prototype.slice.call(arguments, 3), ['filePath', 'encoding']);
  if (!checkPath('readFile', 'filePath', a.filePath, options, sync)) return undefined;
  var encoding = encodingOf(a.encoding);
  if (!knownEncoding(encoding)) {
    var reason = 'invalid encoding ' + a.encoding;
    if (sync) throw new Error('readFile:fail ' + reason);
    calls.fail('readFile', options, reason);
    return undefined;
  }
  var asText = TEXT_ENCODINGS.indexOf(encoding) >= 0;
  var record = run('readFile', 'open', a.filePath, options, sync, function (cb, async) {
    fs().readFile(a.filePath, cb, asText ? 0 : 1, async);
  }, function (args) {
    var data = args[0];
    if (asText) return { data: data === null || data === undefined ? '' : data };
    if (encoding === '') return { data: data };
    return { data: bytesToText(data, encoding) };
  });
  return sync ? record.data : undefined;
});

// An operation on two paths, both strings.
function twoPaths(name, fsName, keys) {
  return function (o, options, sync) {
    var a = pick(o, sync, Array.prototype.slice.call(arguments, 3), keys);
    if (!checkPath(name, keys[0], a[keys[0]], options, sync)) return undefined;
    if (!checkPath(name, keys[1], a[keys[1]], options, sync)) return undefined;
    run(name, name, a[keys[0]], options, sync, function (cb, async) {
      fs()[fsName](a[keys[0]], a[keys[1]], cb, async);
    });
    return undefined;
  };
}
define('rename', twoPaths('rename', 'renameFile', ['oldPath', 'newPath']));
define('copyFile', twoPaths('copyFile', 'copyFile', ['srcPath', 'destPath']));

define('saveFile', function (o, options, sync) {
  var a = pick(o, sync, Array.prototype.slice.call(arguments, 3), ['tempFilePath', 'filePath']);
  if (!checkPath('saveFile', 'tempFilePath', a.tempFilePath, options, sync)) return undefined;
  var target = a.filePath === undefined ? '' : a.filePath;
  if (!checkPath('saveFile', 'filePath', target, options, sync)) return undefined;
  var record = run('saveFile', 'saveFile', a.tempFilePath, options, sync, function (cb, async) {
    fs().saveFile(a.tempFilePath, target, cb, async);
  }, function (args) {
    return { savedFilePath: String(args[0]) };
  });
  return sync ? record.savedFilePath : undefined;
});

define('stat', function (o, options, sync) {
  var a = pick(o, sync, Array.prototype.slice.call(arguments, 3), ['path', 'recursive']);
  if (!checkPath('stat', 'path', a.path, options, sync)) return undefined;
  var record = run('stat', 'stat', a.path, options, sync, function (cb, async) {
    fs().statFile(a.path, !!a.recursive, cb, async);
  }, function (args) {
    return { stats: statsOf(args[0], !!args[1]) };
  });
  return sync ? record.stats : undefined;
});

define('unlink', onePath('unlink', 'unlink', 'filePath', false));

define('mkdir', onePath('mkdir', 'mkdir', 'dirPath', true));

define('rmdir', onePath('rmdir', 'rmdir', 'dirPath', true));

// The runtime's JSON array text; [] for anything else.
function jsonArray(text) {
  try {
    var list = JSON.parse(text);
    return Array.isArray(list) ? list : [];
  } catch (e) {
    return [];
  }
}

define('readdir', function (o, options, sync) {
  var a = pick(o, sync, Array.prototype.slice.call(arguments, 3), ['dirPath']);
  if (!checkPath('readdir', 'dirPath', a.dirPath, options, sync)) return undefined;
  var record = run('readdir', 'scandir', a.dirPath, options, sync, function (cb, async) {
    fs().readDir(a.dirPath, cb, async);
  }, function (args) {
    return { files: jsonArray(args[0]).map(String) };
  });
  return sync ? record.files : undefined;
});

// The three that the runtime always runs in the background.
M.getSavedFileList = function (options) {
  run('getSavedFileList', 'getSavedFileList', 'user://cache', options, false, function (cb) {
    fs().getSavedFileList(cb);
  }, function (args) {
    return { fileList: jsonArray(args[0]) };
  });
};
M.removeSavedFile = function (options) {
  var o = calls.optionsOf(options);
  if (!checkPath('removeSavedFile', 'filePath', o.filePath, options, false)) return;
  run('removeSavedFile', 'removeSavedFile', o.filePath, options, false, function (cb) {
    fs().removeSavedFile(o.filePath, cb);
  });
};
M.unzip = function (options) {
  var o = calls.optionsOf(options);
  if (!checkPath('unzip', 'zipFilePath', o.zipFilePath, options, false)) return;
  if (!checkPath('unzip', 'targetPath', o.targetPath, options, false)) return;
  run('unzip', 'unzip', o.zipFilePath, options, false, function (cb) {
    fs().unzipFile(o.zipFilePath, o.targetPath, cb);
  });
};
M.getFileInfo = function (options) {
  var o = calls.optionsOf(options);
  if (!checkPath('getFileInfo', 'filePath', o.filePath, options, false)) return;
  run('getFileInfo', 'getFileInfo', o.filePath, options, false, function (cb, async) {
    fs().statFile(o.filePath, false, cb, async);
  }, function (args) {
    return { size: statsOf(args[0], false).size };
  });
};

var manager = null;
function getFileSystemManager() {
  if (!manager) manager = new FileSystemManager();
  return manager;
}

// fetchFile(src, extract, done(path), fail()): a local path for a source:
// package files as they are (or copied out to disk with extract), user
// files as their disk path, anything else downloaded into user://tmp.
exports.fetchFile = function (src, extract, done, fail) {
  fs().loadFileWithSrc(String(src), {
    onSuccess: function (path) {
      done(String(path));
    },
    onError: function (reason) {
      console.error('cannot load ' + String(src) + ': ' + String(reason));
      fail();
    },
  }, !!extract);
};
exports.FileSystemManager = FileSystemManager;
exports.statsOf = statsOf;

exports.install = function (wx) {
  wx.getFileSystemManager = getFileSystemManager;
  // The older entries on wx itself take the manager's options.
  ['access', 'mkdir', 'readdir', 'readFile', 'rmdir', 'saveFile', 'stat', 'unlink', 'writeFile', 'getSavedFileList',
   'removeSavedFile', 'getFileInfo'].forEach(function (method) {
    wx[method] = function (options) {
      return getFileSystemManager()[method](options);
    };
  });
  wx.getSavedFileInfo = function (options) {
    var o = calls.optionsOf(options);
    if (!checkPath('getSavedFileInfo', 'filePath', o.filePath, options, false)) return;
    run('getSavedFileInfo', 'getSavedFileInfo', o.filePath, options, false, function (cb, async) {
      fs().statFile(o.filePath, false, cb, async);
    }, function (args) {
      var s = statsOf(args[0], false);
      return { size: s.size, createTime: s.lastModifiedTime };
    });
  };
};
