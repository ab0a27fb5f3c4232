// The one road from the runtime's native socket to the two socket objects
// pages see (the web's WebSocket and the mini-game's SocketTask), so both
// hear the same open, messages, errors and close.
//
// The close reaches the handler as the web's close record {code, reason,
// wasClean}: the code and reason of the closing handshake (a server's
// 4001 "bye"); without them (an older native side) what the page gave to
// close(), 1005 and "" when it gave nothing.
'use strict';
var native = require('native');

function closeRecord(given, code, reason, wasClean) {
  if (typeof code !== 'number') code = given.code === undefined ? 1005 : Number(given.code);
  if (typeof reason !== 'string') reason = given.reason === undefined ? '' : String(given.reason);
  return { code: code, reason: reason, wasClean: !!wasClean };
}

// handlers: open(protocol), message(data), error(text), close(record), and
// sent(bytes) when a message has left (optional). protocols: the
// sub-protocols asked for, separated by commas.
function NativeSocket(url, protocols, handlers) {
  var given = { code: undefined, reason: undefined };
  this.given_ = given;
  this.socket_ = new native.WebSocket(url);
  this.socket_.open(url, protocols, {
    onOpen: function (protocol) {
      handlers.open(typeof protocol === 'string' ? protocol : '');
    },
    onSent: function (bytes) {
      if (handlers.sent) handlers.sent(bytes);
    },
    onMsg: function (data) {
      handlers.message(data);
    },
    onError: function (text) {
      handlers.error(text);
    },
    onClose: function (code, reason, wasClean) {
      handlers.close(closeRecord(given, code, reason, wasClean));
    },
  });
}

NativeSocket.prototype.send = function (data) {
  this.socket_.send(data);
};

// The code and reason stand in for the server's if it sends none.
NativeSocket.prototype.close = function (code, reason) {
  this.given_.code = code;
  this.given_.reason = reason;
  this.socket_.close(code, reason);
};

exports.NativeSocket = NativeSocket;
