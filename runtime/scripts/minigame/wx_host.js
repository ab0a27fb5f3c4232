// The road between the mini-game API and the host. Messages to the host go
// through vorel_native.sendInfoToPlugin as {"functionName", "value"}; the
// host and the runtime answer through vorel_native.invokeCallback(json):
//   "RTGlobalEvent"  runtime events {"cmd", "data"} (sensors, audio
//                    interruptions), to the handlers of `onGlobalEvent`;
//   "RTObjEvent"     {"id", "event", "data"}: an event of a host object;
//   any other name   to the onCustomEvent listeners as {name, value}.
// Host objects (ads, buttons) are made with "RTObjCreate" {"id", "type",
// "options"}, driven with "RTObjCall" {"id", "method", "args"}.
// When another built-in script already took invokeCallback (the web
// adapter, in the local-package mode), names this module does not handle
// still go to it.
'use strict';
var native = require('native');
var calls = require('wx_calls');

var globalHandlers = {};
var objects = new Map();
var nextObjectId = 1;
var customListeners = new calls.Listeners();
exports.customListeners = customListeners;

function parse(text) {
  try {
    return JSON.parse(text);
  } catch (e) {
    return undefined;
  }
}

function send(name, value) {
  native.sendInfoToPlugin(JSON.stringify({ functionName: name, value: typeof value === 'string' ? value : JSON.stringify(value) }));
}
exports.send = send;

// handler(data) for the runtime event cmd.
exports.onGlobalEvent = function (cmd, handler) {
  globalHandlers[cmd] = handler;
};

var previous = typeof native.invokeCallback === 'function' ? native.invokeCallback : null;

native.invokeCallback = function invokeCallback(json) {
  var message = parse(json);
  if (!message || typeof message !== 'object') {
    console.error('invokeCallback: not a message: ' + String(json));
    return;
  }
  var name = message.functionName;
  var value = message.value;
  if (name === 'RTGlobalEvent') {
    var event = typeof value === 'string' ? parse(value) : value;
    var handler = event && globalHandlers[event.cmd];
    if (handler) {
      handler(event.data || {});
      return;
    }
    if (previous) previous.call(native, json);
    return;
  }
  if (name === 'RTObjEvent') {
    var e = typeof value === 'string' ? parse(value) : value;
    var object = e && objects.get(e.id);
    if (object) object.emit(String(e.event), e.data);
    return;
  }
  if (previous) previous.call(native, json);
  customListeners.emit({ name: name, value: value });
};

// An object that lives on the host side: made by RTObjCreate, its methods
// sent as RTObjCall, its events (RTObjEvent) to on<Event> listeners.
function HostObject(type, options) {
  this.id = nextObjectId++;
  this.type = type;
  this.listeners = {};
  objects.set(this.id, this);
  send('RTObjCreate', { id: this.id, type: type, options: options || {} });
}
HostObject.prototype.call = function (method, args) {
  send('RTObjCall', { id: this.id, method: method, args: args === undefined ? [] : args });
};
HostObject.prototype.listenersOf = function (event) {
  if (!this.listeners[event]) this.listeners[event] = new calls.Listeners();
  return this.listeners[event];
};
HostObject.prototype.emit = function (event, data) {
  var l = this.listeners[event];
  return l ? l.emit(data) : 0;
};
HostObject.prototype.destroy = function () {
  this.call('destroy');
  objects.delete(this.id);
  this.listeners = {};
};
exports.HostObject = HostObject;
exports.objectCount = function () {
  return objects.size;
};
