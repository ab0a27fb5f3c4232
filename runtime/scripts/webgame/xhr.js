// XMLHttpRequest over the runtime's requests (loadResource, loadResourceSync)
// and file reads (readResource).
//
// A GET downloads into a file that is then read; every other method
// delivers the reply body itself (empty for HEAD). Asynchronous GETs of one
// URL with the same request headers share one transfer: a GET sent while
// such a GET runs joins it and receives the same file (one with other
// headers, another player's, asks the server itself). No other method
// shares, so a PUT or HEAD never receives another request's result. A synchronous request
// waits at most its time-out, or SYNC_LIMIT_MS when it has none.
//
// Each send gets a ticket; abort() and a new open() take the ticket away,
// so the old transfer's events reach nobody. abort() stops the transfer
// once no object sharing it is left.
//
// A data: URL is answered in memory, never shared. The time-out counts
// from send() to the end of the transfer, as in a browser, however
// steadily the bytes come, also when the page sets it after send().
'use strict';
var native = require('native');
var support = require('class_support');
var DOMException = support.DOMException;
var target = require('event_target');
var download = require('download');
var timers = require('timers');
var blob = require('blob');
var utf8 = require('utf8');
var Blob = blob.Blob;

var SYNC_LIMIT_MS = 30000;
// Methods the web platform refuses to send from a page.
var FORBIDDEN_METHODS = ['connect', 'trace', 'track'];

// URL and request headers -> the running asynchronous GET of that URL with
// those headers and the objects that joined it.
var running = new Map();

function hidden(xhr) {
  var r = target.record(xhr);
  if (!r.request) {
    r.request = { url: '', method: 'get', async: false, headers: null, responseHeaders: {}, timeout: 0, sentAt: 0 };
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
  this.response = '';
  this.responseText = '';
  this.status = 0;
  this.readyState = 0;
  this.responseType = '';
  this.withCredentials = false;
  this.upload = {};
  hidden(this);
}

support.constants(XMLHttpRequest, { UNSENT: 0, OPENED: 1, HEADERS_RECEIVED: 2, LOADING: 3, DONE: 4 });
target.install(XMLHttpRequest.prototype);

// Every method but GET and HEAD sends the body it is given.
function isBodyMethod(method) {
  return method !== 'get' && method !== 'head';
}

function contentType(xhr) {
  var headers = hidden(xhr).responseHeaders || {};
  var name = Object.keys(headers).find(function (n) {
    return n.toLowerCase() === 'content-type';
  });
  return name === undefined ? '' : String(headers[name]);
}

// The body's size in bytes: a text counts as its UTF-8 bytes.
function bodyLength(data) {
  if (data === null || data === undefined) return 0;
  if (data instanceof ArrayBuffer) return data.byteLength;
  return utf8.byteLength(data, true);
}

// The length the server gave (Content-Length), or null.
function announcedLength(xhr) {
  var text = xhr.getResponseHeader('content-length');
  if (text === null || !/^\s*\d+\s*$/.test(text)) return null;
  var n = Number(text);
  return Number.isSafeInteger(n) ? n : null;
}

function complete(xhr, data) {
  stopDeadline(hidden(xhr));
  var bytes = bodyLength(data);
  if (xhr.responseType === 'blob') {
    var buffer = data instanceof ArrayBuffer ? data : new Uint8Array(0).buffer;
    xhr.response = new Blob([buffer], { type: contentType(xhr) });
    xhr.responseText = '';
  } else if (xhr.responseType === 'json') {
    // An empty body (a 204, a HEAD) and JSON that does not parse are null.
    var value = null;
    if (typeof data === 'string' && data !== '') {
      try {
        value = JSON.parse(data);
      } catch (e) {
        value = null;
      }
    }
    xhr.response = value;
    xhr.responseText = '';
  } else {
    if (data === null && xhr.responseType !== 'arraybuffer') data = '';
    xhr.response = data;
    xhr.responseText = data;
  }
  var h = hidden(xhr);
  var ticket = h.ticket;
  // The body in bytes; its total is known when the server gave it. The
  // progress and load events both carry them.
  var total = announcedLength(xhr);
  var counts = { lengthComputable: total !== null, loaded: bytes, total: total === null ? 0 : total };
  // A synchronous request shows only its end: no loading state, no progress.
  if (h.async) {
    // Loading (3) comes with the body's bytes: an empty body (a HEAD, a 204)
    // goes from headers received (2) to done (4).
    if (bytes > 0 && !stillOwn(xhr, ticket, 3)) return;
    target.fire(xhr, 'progress', counts);
    if (h.ticket !== ticket) return;
  }
  if (!stillOwn(xhr, ticket, 4)) return;
  target.fire(xhr, 'load', counts);
}

// Moves to state and tells the listeners; false when one of them aborted
// or sent again meanwhile: the rest of the old request's events are gone.
function stillOwn(xhr, ticket, state) {
  setReadyState(xhr, state);
  return hidden(xhr).ticket === ticket;
}

// A network failure: an asynchronous request ends with `error`; a
// synchronous one ends without events, and its send() throws.
function fail(xhr, failure) {
  var h = hidden(xhr);
  stopDeadline(h);
  xhr.status = typeof failure.error === 'number' ? failure.error : 0;
  if (!h.async) {
    endSyncFailed(xhr, 'NetworkError');
    return;
  }
  if (!stillOwn(xhr, h.ticket, 4)) return;
  target.fire(xhr, 'error', failure);
}

function wantsBytes(xhr) {
  return xhr.responseType === 'arraybuffer' || xhr.responseType === 'blob';
}

// No status and no body: what an aborted or failed request shows.
function clearResponse(xhr) {
  xhr.status = 0;
  xhr.response = xhr.responseType === '' || xhr.responseType === 'text' ? '' : null;
  xhr.responseText = '';
}

// A synchronous request that failed or timed out: done, without status or
// body, and no event; send() throws the failure's name.
function endSyncFailed(xhr, name) {
  clearResponse(xhr);
  xhr.readyState = 4;
  hidden(xhr).syncFailure = name;
}

// Hands the request's result to one object: the file of a GET is read in
// the object's own response type; the results of other methods are the
// data itself.
function deliver(xhr, result, ticket) {
  var h = hidden(xhr);
  if (h.method !== 'get' || h.inMemory) {
    complete(xhr, result);
    return;
  }
  var path = result;
  native.readResource(path, {
    onSuccess: target.fromRuntime(function (data) {
      if (h.ticket === ticket) complete(xhr, data);
    }),
    onError: target.fromRuntime(function (error) {
      if (h.ticket === ticket) fail(xhr, { colno: 0, error: error, filename: path, lineno: 0, message: null });
    }),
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

// The objects of a transfer whose send is still theirs: its owner and, for
// a shared GET, those that joined it.
function stillSending(party) {
  return hidden(party.xhr).ticket === party.ticket;
}

function makeListener(owner, entry) {
  var h = hidden(owner);
  var url = h.url;
  var parties = entry ? entry.parties : [{ xhr: owner, ticket: h.ticket }];
  function all() {
    return parties.filter(stillSending).map(function (party) {
      return party.xhr;
    });
  }
  var ownerTicket = h.ticket;
  // The transfer is over: nothing is left to stop.
  function finish() {
    if (entry) {
      entry.taskId = -1;
      if (running.get(entry.key) === entry) running.delete(entry.key);
    } else if (h.ticket === ownerTicket) {
      h.taskId = -1;
    }
  }
  var callbacks = {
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
        // A synchronous request shows only its end.
        if (hidden(xhr).async) setReadyState(xhr, 2);
        else xhr.readyState = 2;
      });
    },
    onSuccess: function (u, result) {
      finish();
      all().forEach(function (xhr) {
        deliver(xhr, result, hidden(xhr).ticket);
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
      all().forEach(function (xhr) {
        stopDeadline(hidden(xhr));
        if (!hidden(xhr).async) {
          endSyncFailed(xhr, 'TimeoutError');
          return;
        }
        if (xhr === owner) {
          owner.readyState = 4;
          target.fire(owner, 'readystatechange');
        }
        target.fire(xhr, 'timeout');
      });
    },
    onAbort: function () {
      finish();
    },
  };
  Object.keys(callbacks).forEach(function (name) {
    callbacks[name] = target.fromRuntime(callbacks[name]);
  });
  return callbacks;
}

support.define(XMLHttpRequest.prototype, {
  // The time-out in milliseconds (0: none), counted from send(); one set
  // while an asynchronous send is under way applies to it.
  get timeout() {
    return hidden(this).timeout;
  },
  set timeout(value) {
    var h = hidden(this);
    h.timeout = Number(value) >>> 0;
    if (h.ticket && h.async && this.readyState !== 4) armDeadline(this);
  },

  open: function (method, url, async) {
    var h = hidden(this);
    var name = String(method).toLowerCase();
    if (FORBIDDEN_METHODS.indexOf(name) >= 0) {
      throw new DOMException("Failed to execute 'open' on 'XMLHttpRequest': '" + method +
                             "' HTTP method is unsupported.", 'SecurityError');
    }
    // A new open ends the send before it, without events.
    if (h.ticket) withdraw(this);
    h.url = String(url);
    h.method = name;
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
    // Names are matched in any case: a header set again under another
    // spelling joins the first one's value, and goes once.
    var kept = requestHeaderName(h, name.toLowerCase());
    if (kept === undefined) h.headers[name] = String(value);
    else h.headers[kept] = h.headers[kept] + ', ' + value;
  },

  send: function (body) {
    var h = hidden(this);
    var method = h.method;
    var payload = '';
    if (isBodyMethod(method) && body !== undefined && body !== null) {
      if (body instanceof ArrayBuffer) {
        payload = body;
      } else if (ArrayBuffer.isView(body)) {
        // The bytes the view sees, whatever its kind (a DataView too).
        payload = blob.viewedBytes(body);
      } else if (body instanceof Blob) {
        payload = body.data;
        if (body.type && !hasRequestHeader(h, 'content-type')) this.setRequestHeader('Content-type', body.type);
      } else {
        payload = String(body);
        // A text goes as UTF-8 text unless the page named a type.
        if (!hasRequestHeader(h, 'content-type')) this.setRequestHeader('Content-Type', 'text/plain;charset=UTF-8');
      }
    }
    var headersText = h.headers ? JSON.stringify(h.headers) : '';
    h.responseHeaders = {};
    var bytes = wantsBytes(this);
    var timeout = h.timeout;
    h.ticket = {};
    h.sentAt = native.performanceNow();
    h.entry = null;
    h.taskId = -1;
    // A blob: URL is answered from its blob's bytes, in memory.
    var requestUrl = blob.isBlobUrl(h.url) ? objectUrlData(h.url) : h.url;
    h.inMemory = requestUrl === null || /^data:/i.test(requestUrl);

    if (h.async) {
      armDeadline(this);
      var entry = null;
      if (requestUrl === null) {
        failLater(this);
        return;
      }
      if (h.inMemory) {
        h.taskId = native.httpRequest(requestUrl, method, headersText, payload, bytes, makeListener(this, null), timeout);
        return;
      }
      if (method === 'get') {
        var key = h.url + '\n' + headersText;
        var current = running.get(key);
        if (current) {
          current.parties.push({ xhr: this, ticket: h.ticket });
          h.entry = current;
          if (current.status !== undefined) {
            this.status = current.status;
            h.responseHeaders = current.headers;
          }
          return;
        }
        entry = { key: key, parties: [{ xhr: this, ticket: h.ticket }], status: undefined, headers: null, taskId: -1 };
        running.set(key, entry);
        h.entry = entry;
      }
      var id = native.loadResource(h.url, method, headersText, payload, bytes, makeListener(this, entry), timeout);
      if (entry) entry.taskId = id;
      else h.taskId = id;
      return;
    }
    h.syncFailure = null;
    native.loadResourceSync(h.url, method, headersText, payload, bytes, makeListener(this, null),
                            timeout > 0 ? timeout : SYNC_LIMIT_MS);
    var failure = h.syncFailure;
    h.syncFailure = null;
    if (failure) {
      throw new DOMException("Failed to execute 'send' on 'XMLHttpRequest': Failed to load '" + h.url + "'.", failure);
    }
  },

  // Stops a request under way: readyState 4 with an `abort` event, then 0.
  // No `load` or `error` follows.
  abort: function () {
    var h = hidden(this);
    var underWay = !!h.ticket && this.readyState >= 1 && this.readyState <= 3;
    withdraw(this);
    if (underWay) {
      clearResponse(this);
      setReadyState(this, 4);
      target.fire(this, 'abort');
    }
    // Done (now or before): back to unsent without status or body, and
    // without an event.
    if (this.readyState === 4) {
      clearResponse(this);
      this.readyState = 0;
    }
  },

  // Header names are matched in any case.
  getResponseHeader: function (name) {
    var headers = hidden(this).responseHeaders || {};
    var wanted = String(name).toLowerCase();
    var values = Object.keys(headers).filter(function (n) {
      return n.toLowerCase() === wanted;
    }).map(function (n) {
      return String(headers[n]);
    });
    return values.length ? values.join(', ') : null;
  },

  // "name: value" lines with the names in lower case, sorted, as browsers
  // give them.
  getAllResponseHeaders: function () {
    var headers = hidden(this).responseHeaders || {};
    return Object.keys(headers).map(function (name) {
      return name.toLowerCase() + ': ' + headers[name] + '\r\n';
    }).sort().join('');
  },
});

// The data: URL of the blob a blob: URL names; null when it names none
// (revoked, or never made), which fails as a network error does.
function objectUrlData(url) {
  var named = blob.blobOfUrl(url);
  return named ? blob.dataUrlOf(named) : null;
}

function failLater(xhr) {
  var h = hidden(xhr);
  var ticket = h.ticket;
  timers.setTimeout(target.fromRuntime(function () {
    if (h.ticket === ticket) fail(xhr, { colno: 0, error: 0, filename: h.url, lineno: 0, message: null });
  }), 0);
}

// Takes the object's send away: its transfer's events no longer reach it,
// and a transfer nobody waits for any more is stopped.
function withdraw(xhr) {
  var h = hidden(xhr);
  stopDeadline(h);
  if (!h.ticket) return;
  h.ticket = null;
  var entry = h.entry;
  h.entry = null;
  if (entry) {
    if (entry.parties.some(stillSending)) return;
    if (running.get(entry.key) === entry) running.delete(entry.key);
    if (entry.taskId >= 0) native.abortNetworkTask(entry.taskId);
  } else if (h.taskId >= 0) {
    native.abortNetworkTask(h.taskId);
  }
  h.taskId = -1;
}

// The name under which a header was set, whatever its case (undefined
// when it was not).
function requestHeaderName(h, lowerName) {
  if (!h.headers) return undefined;
  return Object.keys(h.headers).find(function (n) { return n.toLowerCase() === lowerName; });
}

function hasRequestHeader(h, lowerName) {
  return requestHeaderName(h, lowerName) !== undefined;
}

// The time-out of an asynchronous send, counted from the send: when it
// passes before the result arrived, the send is withdrawn (its transfer
// stopped once nobody else shares it) and the object times out. Armed at
// send and again when the page sets a time-out later (one already past
// fires at once; 0 takes it away).
function armDeadline(xhr) {
  var h = hidden(xhr);
  stopDeadline(h);
  if (h.timeout <= 0) return;
  var ticket = h.ticket;
  var left = Math.max(0, h.timeout - (native.performanceNow() - h.sentAt));
  h.deadline = timers.setTimeout(function () {
    h.deadline = null;
    if (h.ticket !== ticket || xhr.readyState === 4) return;
    withdraw(xhr);
    clearResponse(xhr);
    setReadyState(xhr, 4);
    target.fire(xhr, 'timeout');
  }, left);
}

function stopDeadline(h) {
  if (!h.deadline) return;
  timers.clearTimeout(h.deadline);
  h.deadline = null;
}

exports.XMLHttpRequest = XMLHttpRequest;
exports.runningCount = function () {
  return running.size;
};
