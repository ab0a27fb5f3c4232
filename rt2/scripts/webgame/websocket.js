// WebSocket over the runtime's native socket class.
'use strict';
var native = require('native');
var support = require('class_support');
var DOMException = support.DOMException;
var target = require('event_target');

var CONNECTING = 0;
var OPEN = 1;
var CLOSING = 2;
var CLOSED = 3;

function WebSocket(url, protocols) {
  if (!(this instanceof WebSocket)) {
    throw new TypeError("Failed to construct 'WebSocket': Please use the 'new' operator.");
  }
  var socket = this;
  this.binaryType = 'arraybuffer';
  var protocolText = '';
  if (Array.isArray(protocols)) {
    if (protocols.length > 0) protocolText = protocols.join(',');
  } else if (typeof protocols === 'string') {
    protocolText = protocols;
  }
  var state = {
    readyState: CONNECTING,
    socket: null,
    owner: socket,
    code: undefined,
    reason: undefined,
    onOpen: function () {
      // Closed by the page while it connected: it stays closing.
      if (state.readyState !== CONNECTING) return;
      state.readyState = OPEN;
      target.fire(socket, 'open');
    },
    onMsg: function (data) {
      target.fire(socket, 'message', { data: data, origin: 'local', ports: -1, source: socket });
    },
    onError: function () {
      state.readyState = CLOSED;
      target.fire(socket, 'error');
    },
    // The code, reason and clean flag of the closing handshake; without
    // them (an older native side) what the page gave to close().
    onClose: function (code, reason, wasClean) {
      state.readyState = CLOSED;
      if (typeof code !== 'number') code = state.code === undefined ? 1005 : state.code;
      if (typeof reason !== 'string') reason = state.reason === undefined ? '' : String(state.reason);
      // The close listeners hear the event before the socket's record
      // and listeners go.
      target.fire(socket, 'close', { code: code, reason: reason, wasClean: !!wasClean });
      target.dropRecord(socket);
      Object.defineProperty(socket, '_ws', { value: state });
    },
  };
  target.record(this).socket = state;
  state.socket = new native.WebSocket(url);
  state.socket.open(url, protocolText, state);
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
  // Throws while connecting; once closing or closed the data goes nowhere.
  send: function (data) {
    var s = stateOf(this);
    if (s && s.readyState === CONNECTING) {
      throw new DOMException("Failed to execute 'send' on 'WebSocket': Still in CONNECTING state.", 'InvalidStateError');
    }
    if (!s || !s.socket || s.readyState !== OPEN) return;
    if (data instanceof DataView) data = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    s.socket.send(data);
  },
  // Closing (2) until the close event, which comes with closed (3).
  close: function (code, reason) {
    var s = stateOf(this);
    if (!s || !s.socket || s.readyState === CLOSING || s.readyState === CLOSED) return;
    s.readyState = CLOSING;
    s.code = code;
    s.reason = reason;
    s.socket.close(code, reason);
  },
});

exports.WebSocket = WebSocket;
