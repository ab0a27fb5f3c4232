// WebSocket over the runtime's native socket class.
'use strict';
var support = require('class_support');
var DOMException = support.DOMException;
var target = require('event_target');
var NativeSocket = require('native_socket').NativeSocket;
var Blob = require('blob').Blob;
var utf8 = require('utf8');
var parseUrl = require('location').parse;

var CONNECTING = 0;
var OPEN = 1;
var CLOSING = 2;
var CLOSED = 3;

// A sub-protocol's name is an HTTP token.
var TOKEN = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;

function protocolList(protocols) {
  if (protocols === undefined) return [];
  var list = Array.isArray(protocols) ? protocols.map(String) : [String(protocols)];
  list.forEach(function (name, i) {
    if (!TOKEN.test(name)) {
      throw new DOMException("Failed to construct 'WebSocket': The subprotocol '" + name + "' is invalid.", 'SyntaxError');
    }
    if (list.indexOf(name) !== i) {
      throw new DOMException("Failed to construct 'WebSocket': The subprotocol '" + name + "' is duplicated.", 'SyntaxError');
    }
  });
  return list;
}

// The address as the socket reports it: scheme and host in lower case, a
// path of at least "/", no fragment.
function serialisedUrl(url) {
  var u = parseUrl(String(url));
  if (!u.protocol) return String(url);
  return u.protocol.toLowerCase() + '//' + u.host.toLowerCase() + u.pathname + u.search;
}

// The schemes a socket address may have; http and https become ws and wss.
var SOCKET_SCHEMES = { 'ws:': 'ws:', 'wss:': 'wss:', 'http:': 'ws:', 'https:': 'wss:' };

function socketUrl(url) {
  var text = String(url);
  var u = parseUrl(text);
  if (!u.protocol) return text;
  var scheme = SOCKET_SCHEMES[u.protocol.toLowerCase()];
  if (!scheme) {
    throw new DOMException("Failed to construct 'WebSocket': The URL's scheme must be either 'http', 'https', 'ws', or 'wss'. '" +
      u.protocol.slice(0, -1).toLowerCase() + "' is not allowed.", 'SyntaxError');
  }
  return scheme + text.slice(u.protocol.length);
}

// A close code as the page's number becomes an unsigned 16-bit one, clamped.
function clampedCode(code) {
  var n = Number(code);
  if (n !== n) return 0;
  return Math.min(65535, Math.max(0, Math.round(n)));
}

function checkClose(code, reason) {
  if (code !== undefined && code !== 1000 && (code < 3000 || code > 4999)) {
    throw new DOMException("Failed to execute 'close' on 'WebSocket': The close code must be either 1000, or between 3000 and 4999. " +
      code + ' is neither.', 'InvalidAccessError');
  }
  if (reason !== undefined && utf8.encode(reason).length > 123) {
    throw new DOMException("Failed to execute 'close' on 'WebSocket': The close reason must not be greater than 123 UTF-8 bytes.", 'SyntaxError');
  }
}

function byteLength(data) {
  if (typeof data === 'string') return utf8.encode(data).length;
  return data.byteLength;
}

function WebSocket(url, protocols) {
  if (!(this instanceof WebSocket)) {
    throw new TypeError("Failed to construct 'WebSocket': Please use the 'new' operator.");
  }
  var socket = this;
  url = socketUrl(url);
  this.binaryType = 'arraybuffer';
  var protocolText = protocolList(protocols).join(',');
  // protocol: the server's choice, once open. buffered: the bytes sent and
  // not yet handed to the network, and those sent once closing (which never
  // leave, as a browser counts them).
  var state = { readyState: CONNECTING, socket: null, url: serialisedUrl(url), protocol: '', buffered: 0 };
  var address = parseUrl(state.url);
  var origin = address.protocol ? address.protocol + '//' + address.host : '';
  target.record(this).socket = state;
  state.socket = new NativeSocket(url, protocolText, {
    open: function (protocol) {
      // Closed by the page while it connected: it stays closing.
      if (state.readyState !== CONNECTING) return;
      state.readyState = OPEN;
      state.protocol = protocol;
      target.fire(socket, 'open');
    },
    sent: function (bytes) {
      state.buffered = Math.max(0, state.buffered - bytes);
    },
    message: function (data) {
      target.fire(socket, 'message', { data: data, origin: origin, lastEventId: '', ports: [], source: null });
    },
    error: function () {
      state.readyState = CLOSED;
      target.fire(socket, 'error');
    },
    close: function (record) {
      state.readyState = CLOSED;
      // The close listeners hear the event before the socket's record
      // and listeners go.
      target.fire(socket, 'close', record);
      target.dropRecord(socket);
      Object.defineProperty(socket, '_ws', { value: state });
    },
  });
}
support.constants(WebSocket, { CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3 });
target.install(WebSocket.prototype);

function stateOf(socket) {
  var r = target.peekRecord(socket);
  return (r && r.socket) || socket._ws;
}

support.define(WebSocket.prototype, {
  get readyState() {
    var s = stateOf(this);
    return s ? s.readyState : CLOSED;
  },
  get url() {
    var s = stateOf(this);
    return s ? s.url : '';
  },
  get protocol() {
    var s = stateOf(this);
    return s ? s.protocol : '';
  },
  get extensions() {
    return '';
  },
  get bufferedAmount() {
    var s = stateOf(this);
    return s ? s.buffered : 0;
  },
  // Throws while connecting; once closing or closed the data goes nowhere.
  send: function (data) {
    var s = stateOf(this);
    if (s && s.readyState === CONNECTING) {
      throw new DOMException("Failed to execute 'send' on 'WebSocket': Still in CONNECTING state.", 'InvalidStateError');
    }
    // A Blob goes as its bytes, in a binary message.
    if (data instanceof Blob) data = data.data;
    if (data instanceof DataView) data = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    if (typeof data !== 'string' && !(data instanceof ArrayBuffer) && !ArrayBuffer.isView(data)) data = String(data);
    if (!s) return;
    s.buffered += byteLength(data);
    if (!s.socket || s.readyState !== OPEN) return;
    s.socket.send(data);
  },
  // Closing (2) until the close event, which comes with closed (3).
  // A code or reason a peer would refuse throws, whatever the state.
  close: function (code, reason) {
    if (code !== undefined) code = clampedCode(code);
    if (reason !== undefined) reason = String(reason);
    checkClose(code, reason);
    var s = stateOf(this);
    if (!s || !s.socket || s.readyState === CLOSING || s.readyState === CLOSED) return;
    s.readyState = CLOSING;
    s.socket.close(code, reason);
  },
});

exports.WebSocket = WebSocket;
