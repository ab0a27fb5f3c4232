// Requests, downloads, uploads, sub-packages and sockets.
//   request         vorel_native.httpRequest (kept in memory)
//   downloadFile    vorel_native.fs.downloadFile (into user://tmp or a
//                   user file)
//   uploadFile      vorel_native.fs.uploadFile
//   loadSubpackage  vorel_native.fs.downloadSubpack, then loadArchive
//   connectSocket   the runtime's WebSocket class
'use strict';
var native = require('native');
var calls = require('wx_calls');
var NativeSocket = require('native_socket').NativeSocket;
var viewedBytes = require('blob').viewedBytes;

function parseHeaders(json) {
  try {
    var h = JSON.parse(json);
    return h && typeof h === 'object' ? h : {};
  } catch (e) {
    return {};
  }
}

// The reason of a failed transfer, from the network's {"url", "path",
// "code", "reason"}: what went wrong ("connection refused", "no such host",
// "timed out", "bad URL" ...), else the HTTP status that failed it.
function failureReason(json) {
  var record = null;
  try {
    record = JSON.parse(json);
  } catch (e) {
    record = null;
  }
  if (!record || typeof record !== 'object') return json ? String(json) : 'network error';
  if (typeof record.reason === 'string' && record.reason !== '') return record.reason;
  if (record.code === 404) return 'not found';
  if (record.code >= 400) return 'HTTP ' + record.code;
  return 'network error';
}

function headersJson(header) {
  var out = {};
  if (header && typeof header === 'object') {
    Object.keys(header).forEach(function (k) {
      out[k] = String(header[k]);
    });
  }
  return out;
}

function headerValue(headers, name) {
  var wanted = name.toLowerCase();
  var keys = Object.keys(headers);
  for (var i = 0; i < keys.length; ++i) if (keys[i].toLowerCase() === wanted) return headers[keys[i]];
  return undefined;
}

function queryString(data) {
  return Object.keys(data).map(function (k) {
    var v = data[k];
    return encodeURIComponent(k) + '=' + encodeURIComponent(typeof v === 'object' ? JSON.stringify(v) : String(v));
  }).join('&');
}

// ---- request -----------------------------------------------------------------
function RequestTask(id) {
  this._id = id;
  this._headers = new calls.Listeners();
  this._aborted = false;
}
RequestTask.prototype.abort = function () {
  if (this._aborted) return;
  this._aborted = true;
  if (this._id >= 0) native.abortNetworkTask(this._id);
};
RequestTask.prototype.onHeadersReceived = function (fn) {
  this._headers.on(fn);
};
RequestTask.prototype.offHeadersReceived = function (fn) {
  this._headers.off(fn);
};

function request(options) {
  var name = 'request';
  if (!calls.checkStrings(name, options, ['url'])) return null;
  var o = calls.optionsOf(options);
  var method = o.method === undefined ? 'GET' : String(o.method).toUpperCase();
  var header = headersJson(o.header);
  var url = o.url;
  var body = '';
  var data = o.data;
  if (method === 'GET' || method === 'HEAD') {
    if (data && typeof data === 'object' && !(data instanceof ArrayBuffer)) {
      var q = queryString(data);
      if (q) url += (url.indexOf('?') >= 0 ? '&' : '?') + q;
    } else if (typeof data === 'string' && data !== '') {
      url += (url.indexOf('?') >= 0 ? '&' : '?') + data;
    }
  } else if (data instanceof ArrayBuffer) {
    body = data;
  } else if (ArrayBuffer.isView(data)) {
    body = viewedBytes(data);  // a DataView sends its bytes too
  } else if (data && typeof data === 'object') {
    var type = headerValue(header, 'content-type');
    if (type === undefined) header['content-type'] = type = 'application/json';
    body = String(type).indexOf('application/x-www-form-urlencoded') === 0 ? queryString(data) : JSON.stringify(data);
  } else if (data !== undefined && data !== null) {
    body = String(data);
  }
  // Bodies a game sends without naming a type have always gone as a form.
  var sendsBody = method === 'POST' || method === 'PUT' || (method !== 'GET' && method !== 'HEAD' && body !== '');
  if (sendsBody && headerValue(header, 'content-type') === undefined) {
    header['content-type'] = 'application/x-www-form-urlencoded';
  }
  var binary = o.responseType === 'arraybuffer';
  var timeout = Number(o.timeout) > 0 ? Math.floor(Number(o.timeout)) : 0;
  var status = 0;
  var responseHeaders = {};
  var task = new RequestTask(-1);
  var finished = false;
  function finish(fn) {
    if (finished) return;
    finished = true;
    fn();
  }
  var listener = {
    onHeader: function (json, code) {
      status = code;
      responseHeaders = parseHeaders(json);
      task._headers.emit({ header: responseHeaders });
    },
    onSuccess: function (u, payload) {
      finish(function () {
        var result = payload;
        if (!binary && o.dataType !== 'text' && (o.dataType === undefined || o.dataType === 'json') && typeof payload === 'string') {
          try {
            result = JSON.parse(payload);
          } catch (e) {
            result = payload;
          }
        }
        if (result === null || result === undefined) result = binary ? new ArrayBuffer(0) : '';
        calls.ok(name, options, { data: result, statusCode: status, header: responseHeaders });
      });
    },
    onError: function (json) {
      finish(function () {
        calls.fail(name, options, failureReason(json));
      });
    },
    onTimeout: function () {
      finish(function () {
        calls.fail(name, options, 'timeout');
      });
    },
    onAbort: function () {
      finish(function () {
        calls.fail(name, options, 'abort');
      });
    },
  };
  task._id = native.httpRequest(url, method, JSON.stringify(header), body, binary, listener, timeout);
  if (task._id === undefined || task._id === null) task._id = -1;
  return task;
}

// ---- downloads and uploads ------------------------------------------------------
function TransferTask(id) {
  this._id = id;
  this._progress = new calls.Listeners();
  this._headers = new calls.Listeners();
}
TransferTask.prototype.abort = function () {
  if (this._id >= 0) native.abortNetworkTask(this._id);
};
TransferTask.prototype.onProgressUpdate = function (fn) {
  this._progress.on(fn);
};
TransferTask.prototype.offProgressUpdate = function (fn) {
  this._progress.off(fn);
};
TransferTask.prototype.onHeadersReceived = function (fn) {
  this._headers.on(fn);
};
TransferTask.prototype.offHeadersReceived = function (fn) {
  this._headers.off(fn);
};

function progressRecord(loaded, total, written) {
  var percent = total > 0 ? Math.floor((loaded * 100) / total) : 0;
  var r = { progress: percent, totalBytesExpectedToWrite: total };
  r[written ? 'totalBytesWritten' : 'totalBytesSent'] = loaded;
  if (!written) r.totalBytesExpectedToSend = total;
  return r;
}

// One transfer through the file system: start(listener) sends it and
// answers the task id; success(args, status) makes the success record from
// what onSuccess received. Progress and headers go to the task's
// listeners; the first of success, error and abort answers the call.
function transfer(name, options, written, start, success) {
  var status = 0;
  var task = new TransferTask(-1);
  var finished = false;
  function finish(fn) {
    if (!finished) {
      finished = true;
      fn();
    }
  }
  var id = start({
    onHeader: function (json, code) {
      if (typeof code === 'number') status = code;
      task._headers.emit({ header: parseHeaders(json) });
    },
    onProgress: function (loaded, total) {
      task._progress.emit(progressRecord(loaded, total, written));
    },
    onSuccess: function () {
      var args = arguments;
      finish(function () {
        calls.ok(name, options, success(args, status));
      });
    },
    onError: function (reason) {
      finish(function () {
        var text = String(reason);
        // The file system's own texts already name the call.
        if (text.indexOf(name + ':fail ') === 0) text = text.substring(name.length + 6);
        else text = failureReason(text);
        calls.fail(name, options, text);
      });
    },
    onAbort: function () {
      finish(function () {
        calls.fail(name, options, 'abort');
      });
    },
  });
  task._id = typeof id === 'number' ? id : -1;
  return task;
}

function downloadFile(options) {
  var name = 'downloadFile';
  if (!calls.checkStrings(name, options, ['url'])) return null;
  var o = calls.optionsOf(options);
  if (o.filePath !== undefined && !calls.checkStrings(name, options, ['filePath'])) return null;
  return transfer(name, options, true, function (listener) {
    return native.fs.downloadFile(o.url, o.filePath || '', JSON.stringify(headersJson(o.header)), listener);
  }, function (args, status) {
    var r = { statusCode: status };
    if (o.filePath) r.filePath = o.filePath;
    else r.tempFilePath = args[1];
    return r;
  });
}

function uploadFile(options) {
  var name = 'uploadFile';
  if (!calls.checkStrings(name, options, ['url', 'filePath', 'name'])) return null;
  var o = calls.optionsOf(options);
  var form = {};
  if (o.formData && typeof o.formData === 'object') {
    Object.keys(o.formData).forEach(function (k) {
      form[k] = String(o.formData[k]);
    });
  }
  return transfer(name, options, false, function (listener) {
    return native.fs.uploadFile(o.url, o.filePath, o.name, JSON.stringify(headersJson(o.header)), JSON.stringify(form),
                                listener);
  }, function (args, status) {
    var data = args[0];
    return { data: data === null || data === undefined ? '' : data, statusCode: status || 200 };
  });
}

// ---- sub-packages ------------------------------------------------------------------
function subpackageUrl(packName) {
  var host = native.getOption('wx.packHost');
  var file = packName + '.zip';
  if (typeof host !== 'string' || host === '') return file;
  return host + (host.charAt(host.length - 1) === '/' ? '' : '/') + file;
}

function loadSubpackage(options) {
  var name = 'loadSubpackage';
  var task = new TransferTask(-1);
  if (!calls.checkStrings(name, options, ['name'])) return task;
  var packName = calls.optionsOf(options).name.replace(/^\/+|\/+$/g, '');
  if (packName === '' || packName.indexOf('..') >= 0 || packName.indexOf('/') >= 0) {
    calls.fail(name, options, 'invalid sub-package name ' + JSON.stringify(calls.optionsOf(options).name));
    return task;
  }
  native.fs.downloadSubpack(subpackageUrl(packName), {
    onProgress: function (loaded, total) {
      task._progress.emit(progressRecord(loaded, total, true));
    },
    onSuccess: function (path) {
      var p = String(path);
      // A sub-package inside the game's package is opened from its copy on disk.
      if (p.charAt(0) !== '/') p = native.fs.toDiskPath(p);
      if (!p || !native.loadArchive(p)) {
        calls.fail(name, options, 'cannot open sub-package ' + packName);
        return;
      }
      var modules = require('wx_modules');
      if (modules.exists(packName + '/game.js')) modules.run(packName + '/game.js');
      calls.ok(name, options);
    },
    onError: function (reason) {
      // Nowhere to download it from: the game has no such sub-package.
      var text = failureReason(reason);
      if (text === 'not found' || text === 'bad URL' || text === 'no such file or directory') {
        text = 'sub-package ' + packName + ' not found';
      }
      calls.fail(name, options, text);
    },
  });
  return task;
}

// ---- sockets ---------------------------------------------------------------------
var CONNECTING = 0;
var OPEN = 1;
var CLOSED = 3;

function SocketTask(url, protocols) {
  var task = this;
  this.readyState = CONNECTING;
  this._open = new calls.Listeners();
  this._message = new calls.Listeners();
  this._error = new calls.Listeners();
  this._close = new calls.Listeners();
  this._socket = new NativeSocket(url, protocols, {
    open: function () {
      task.readyState = OPEN;
      task._open.emit({ header: {} });
    },
    message: function (data) {
      task._message.emit({ data: data });
    },
    error: function (text) {
      task.readyState = CLOSED;
      task._error.emit({ errMsg: String(text || 'socket error') });
    },
    // The server's code and reason (or those given to close()).
    close: function (record) {
      task.readyState = CLOSED;
      task._close.emit({ code: record.code, reason: record.reason });
    },
  });
}
SocketTask.prototype.send = function (options) {
  var o = calls.optionsOf(options);
  var data = o.data;
  if (typeof data !== 'string' && !(data instanceof ArrayBuffer) && !ArrayBuffer.isView(data)) {
    calls.fail('sendSocketMessage', options, 'parameter error: parameter.data should be String or ArrayBuffer instead of ' +
               calls.typeName(data) + ';');
    return;
  }
  if (this.readyState !== OPEN) {
    calls.fail('sendSocketMessage', options, 'socket is not connected');
    return;
  }
  this._socket.send(ArrayBuffer.isView(data) ? viewedBytes(data) : data);
  calls.ok('sendSocketMessage', options);
};
SocketTask.prototype.close = function (options) {
  var o = calls.optionsOf(options);
  this._socket.close(o.code === undefined ? 1000 : Number(o.code), o.reason === undefined ? '' : String(o.reason));
  calls.ok('closeSocket', options);
};
['Open', 'Message', 'Error', 'Close'].forEach(function (event) {
  SocketTask.prototype['on' + event] = function (fn) {
    this['_' + event.toLowerCase()].on(fn);
  };
});

// The socket that the global socket functions act on: the last one made.
var lastSocket = null;
var globalSocketListeners = { Open: null, Message: null, Error: null, Close: null };

exports.install = function (wx) {
  wx.request = request;
  wx.downloadFile = downloadFile;
  wx.uploadFile = uploadFile;
  wx.loadSubpackage = loadSubpackage;
  wx.connectSocket = function (options) {
    if (!calls.checkStrings('connectSocket', options, ['url'])) return null;
    var o = calls.optionsOf(options);
    var protocols = Array.isArray(o.protocols) ? o.protocols.join(',') : '';
    var task = new SocketTask(o.url, protocols);
    lastSocket = task;
    Object.keys(globalSocketListeners).forEach(function (event) {
      if (globalSocketListeners[event]) task['on' + event](globalSocketListeners[event]);
    });
    calls.ok('connectSocket', options);
    return task;
  };
  wx.closeSocket = function (options) {
    if (!lastSocket) {
      calls.fail('closeSocket', options, 'no socket is open');
      return;
    }
    lastSocket.close(options);
  };
  wx.sendSocketMessage = function (options) {
    if (!lastSocket) {
      calls.fail('sendSocketMessage', options, 'no socket is open');
      return;
    }
    lastSocket.send(options);
  };
  Object.keys(globalSocketListeners).forEach(function (event) {
    wx['onSocket' + event] = function (fn) {
      if (typeof fn !== 'function') return;
      globalSocketListeners[event] = fn;
      if (lastSocket) lastSocket['on' + event](fn);
    };
  });
};
