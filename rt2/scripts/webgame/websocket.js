// WebSocket over the runtime's native socket class.
'use strict';
var native = require('native');
var support = require('class_support');
var target = require('event_target');

var CONNECTING = 0;
var OPEN = 1;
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
  send: function (data) {
    var s = stateOf(this);
    if (!s || !s.socket) return;
    if (data instanceof DataView) data = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    s.socket.send(data);
  },
  close: function (code, reason) {
    var s = stateOf(this);
    if (!s || !s.socket) return;
    s.code = code;
    s.reason = reason;
    s.socket.close(code, reason);
  },
});

exports.WebSocket = WebSocket;
