// WebSocket over the runtime's native socket class.
'use strict';
var support = require('class_support');
var DOMException = support.DOMException;
var target = require('event_target');
var NativeSocket = require('native_socket').NativeSocket;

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
  var state = { readyState: CONNECTING, socket: null };
  target.record(this).socket = state;
  state.socket = new NativeSocket(url, protocolText, {
    open: function () {
      // Closed by the page while it connected: it stays closing.
      if (state.readyState !== CONNECTING) return;
      state.readyState = OPEN;
      target.fire(socket, 'open');
    },
    message: function (data) {
      target.fire(socket, 'message', { data: data, origin: 'local', ports: -1, source: socket });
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
    s.socket.close(code, reason);
  },
});

exports.WebSocket = WebSocket;
