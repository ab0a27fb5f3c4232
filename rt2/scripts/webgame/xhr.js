// XMLHttpRequest over the runtime's requests (loadResource, loadResourceSync)
// and file reads (readResource).
//
// GET and HEAD download into a file that is then read; POST and PUT deliver
// the reply body itself. Asynchronous GETs of one URL share one transfer:
// a GET sent while another GET of that URL runs joins it and receives the
// same file. No other method shares, so a PUT or HEAD never receives another
// request's result. A synchronous request waits at most its time-out, or
// SYNC_LIMIT_MS when it has none.
'use strict';
var native = require('native');
var support = require('class_support');
var target = require('event_target');
var download = require('download');
var Blob = require('blob').Blob;

var SYNC_LIMIT_MS = 30000;

// URL -> the running asynchronous GET of that URL and the objects that
// joined it.
var running = new Map();

function hidden(xhr) {
  var r = target.record(xhr);
  if (!r.request) {
    r.request = { url: '', method: 'get', async: false, headers: null, responseHeaders: {} };
  }
  return r.request;
}

function setReadyState(xhr, state) {
  xhr.readyState = state;
  target.fire(xhr, 'readystatechange');
}

function XMLHttpRequest() {
  if (!(this instanceof XMLHttpRequest)) {
    throw new TypeError("Failed to construct 'XMLHttpRequest': Please use the 'new' operator.");
  }
  this.response = null;
  this.responseText = '';
  this.status = 0;
  this.readyState = 0;
  this.timeout = 0;
  this.responseType = '';
  this.withCredentials = undefined;
  this.upload = {};
  hidden(this);
}

support.constants(XMLHttpRequest, { UNSENT: 0, OPENED: 1, HEADERS_RECEIVED: 2, LOADING: 3, DONE: 4 });
target.install(XMLHttpRequest.prototype);

function isBodyMethod(method) {
  return method === 'post' || method === 'put';
}

function contentType(xhr) {
  var headers = hidden(xhr).responseHeaders || {};
  var name = Object.keys(headers).find(function (n) {
    return n.toLowerCase() === 'content-type';
  });
  return name === undefined ? '' : String(headers[name]);
}

function complete(xhr, data) {
  if (xhr.responseType === 'blob') {
    var bytes = data instanceof ArrayBuffer ? data : new Uint8Array(0).buffer;
    xhr.response = new Blob([bytes], { type: contentType(xhr) });
    xhr.responseText = '';
  } else if (xhr.responseType === 'json' && typeof data === 'string') {
    try {
      data = JSON.parse(data);
    } catch (e) {
      data = null;
    }
    xhr.response = data;
    xhr.responseText = '';
  } else {
    if (data === null && xhr.responseType !== 'arraybuffer') data = '';
    xhr.response = data;
    xhr.responseText = data;
  }
  setReadyState(xhr, 3);
  target.fire(xhr, 'progress', { total: 1, loaded: 1 });
  setReadyState(xhr, 4);
  target.fire(xhr, 'load');
}

function fail(xhr, failure) {
  xhr.status = failure.error;
  setReadyState(xhr, 4);
  target.fire(xhr, 'error', failure);
}

function wantsBytes(xhr) {
  return xhr.responseType === 'arraybuffer' || xhr.responseType === 'blob';
}

// Hands the request's result to one object: the file of a GET or HEAD is
// read in the object's own response type; POST and PUT results are the
// data itself.
function deliver(xhr, result) {
  var h = hidden(xhr);
  if (isBodyMethod(h.method)) {
    complete(xhr, result);
    return;
  }
  var path = result;
  native.readResource(path, {
    onSuccess: function (data) {
      complete(xhr, data);
    },
    onError: function (error) {
      fail(xhr, { colno: 0, error: error, filename: path, lineno: 0, message: null });
    },
  }, wantsBytes(xhr) ? 1 : 0, h.async);
}

function parseHeaders(json) {
  try {
    var headers = JSON.parse(json);
    return headers && typeof headers === 'object' ? headers : {};
  } catch (e) {
    return {};
  }
}

function makeListener(owner, entry) {
  var h = hidden(owner);
  var url = h.url;
  function all() {
    return entry ? [owner].concat(entry.joined) : [owner];
  }
  function finish() {
    if (entry && running.get(url) === entry) running.delete(url);
  }
  return {
    onHeader: function (headersJson, status) {
      if (status >= 400) download.failureLine(url, status);
      var headers = parseHeaders(headersJson);
      if (entry) {
        entry.status = status;
        entry.headers = headers;
      }
      // Every object that shares the transfer sees its status.
      all().forEach(function (xhr) {
        xhr.status = status;
        hidden(xhr).responseHeaders = headers;
        setReadyState(xhr, 2);
      });
    },
    onSuccess: function (u, result) {
      finish();
      all().forEach(function (xhr) {
        deliver(xhr, result);
      });
    },
    onError: function (json) {
      finish();
      var f = download.parseFailure(json, url);
      download.failureLine(f.url, f.code);
      all().forEach(function (xhr) {
        fail(xhr, { colno: 0, error: f.code, filename: f.url, lineno: 0, message: null });
      });
    },
    onTimeout: function () {
      finish();
      owner.readyState = 4;
      target.fire(owner, 'readystatechange');
      target.fire(owner, 'timeout');
      if (entry) {
        entry.joined.forEach(function (xhr) {
          target.fire(xhr, 'timeout');
        });
      }
    },
    onAbort: function () {
      finish();
    },
  };
}

support.define(XMLHttpRequest.prototype, {
  open: function (method, url, async) {
    var h = hidden(this);
    h.url = String(url);
    h.method = String(method).toLowerCase();
    // Omitted, the request is asynchronous, as pages expect.
    h.async = async === undefined ? true : !!async;
    h.headers = null;
    this.status = 0;
    setReadyState(this, 1);
  },

  setRequestHeader: function (name, value) {
    var h = hidden(this);
    if (!h.headers) h.headers = {};
    name = String(name);
    h.headers[name] = Object.prototype.hasOwnProperty.call(h.headers, name)
      ? h.headers[name] + ', ' + value
      : String(value);
  },

  send: function (body) {
    var h = hidden(this);
    var method = h.method;
    var payload = '';
    if (isBodyMethod(method) && body !== undefined && body !== null) {
      if (body instanceof ArrayBuffer || ArrayBuffer.isView(body)) {
        payload = body;
      } else if (body instanceof Blob) {
        payload = body.data;
        var named = h.headers && Object.keys(h.headers).some(function (n) {
          return n.toLowerCase() === 'content-type';
        });
        if (body.type && !named) this.setRequestHeader('Content-type', body.type);
      } else {
        payload = String(body);
      }
    }
    var headersText = h.headers ? JSON.stringify(h.headers) : '';
    h.responseHeaders = {};
    var bytes = wantsBytes(this);
    var timeout = Number(this.timeout) > 0 ? Number(this.timeout) : 0;

    if (h.async) {
      var entry = null;
      if (method === 'get') {
        var current = running.get(h.url);
        if (current) {
          current.joined.push(this);
          if (current.status !== undefined) {
            this.status = current.status;
            h.responseHeaders = current.headers;
          }
          return;
        }
        entry = { joined: [], status: undefined, headers: null };
        running.set(h.url, entry);
      }
      var id = native.loadResource(h.url, method, headersText, payload, bytes, makeListener(this, entry), timeout);
      if (entry) entry.taskId = id;
      return;
    }
    native.loadResourceSync(h.url, method, headersText, payload, bytes, makeListener(this, null),
                            timeout > 0 ? timeout : SYNC_LIMIT_MS);
  },

  abort: function () {},

  getResponseHeader: function (name) {
    var headers = hidden(this).responseHeaders;
    return headers && Object.prototype.hasOwnProperty.call(headers, name) ? headers[name] : null;
  },

  getAllResponseHeaders: function () {
    var headers = hidden(this).responseHeaders || {};
    return Object.keys(headers).map(function (name) {
      return name + ':' + headers[name] + '\r\n';
    }).join('');
  },
});

exports.XMLHttpRequest = XMLHttpRequest;
exports.runningCount = function () {
  return running.size;
};
