// Event and CustomEvent, and the document's createEvent.
'use strict';
var support = require('class_support');
var global = require('global');

// An event: type, the usual flags and the own properties of the
// initialiser object (copied), e.g. {loaded, total} of a progress event.
function Event(type, init) {
  if (!(this instanceof Event)) {
    throw new TypeError("Failed to construct 'Event': Please use the 'new' operator.");
  }
  if (arguments.length === 0) {
    throw new TypeError("Failed to construct '" + this.constructor.name + "': 1 argument required, but only 0 present.");
  }
  this.type = String(type);
  this.bubbles = false;
  this.cancelBubble = false;
  this.cancelable = false;
  this.defaultPrevented = false;
  this.target = null;
  this.currentTarget = null;
  this.eventPhase = 0;
  // Events the page makes are its own; the runtime marks those it fires.
  this.isTrusted = false;
  this.composed = false;
  // When it was made, in the page's milliseconds, as browsers stamp events.
  var clock = global.performance;
  this.timeStamp = clock && typeof clock.now === 'function' ? clock.now() : 0;
  if (init && typeof init === 'object') {
    var keys = Object.keys(init);
    for (var i = 0; i < keys.length; ++i) this[keys[i]] = init[keys[i]];
  }
}
support.define(Event.prototype, {
  initEvent: function (type, bubbles, cancelable) {
    this.type = type;
    this.bubbles = !!bubbles;
    this.cancelable = !!cancelable;
    this.defaultPrevented = false;
  },
  // Marks a cancelable event: whoever fired it reads defaultPrevented. A
  // listener added as passive cannot.
  preventDefault: function () {
    if (this.cancelable && !this.inPassiveListener_) this.defaultPrevented = true;
  },
  get returnValue() {
    return !this.defaultPrevented;
  },
  set returnValue(value) {
    if (!value) this.preventDefault();
  },
  get srcElement() {
    return this.target;
  },
  // The objects the event passes through while it is dispatched, the
  // target first; nothing once it is over.
  composedPath: function () {
    return this.path_ ? this.path_.slice() : [];
  },
  // Nothing propagates in the document; an event that goes on to other
  // objects (an indexedDB request's error) stops there.
  stopPropagation: function () {
    this.cancelBubble = true;
  },
  // The listeners after the current one on the same object are not called.
  stopImmediatePropagation: function () {
    this.cancelBubble = true;
    Object.defineProperty(this, 'immediatePropagationStopped_', { value: true, configurable: true });
  },
  initMouseEvent: function () {},
});
support.constants(Event, { NONE: 0, CAPTURING_PHASE: 1, AT_TARGET: 2, BUBBLING_PHASE: 3 });

function CustomEvent(type, init) {
  if (!(this instanceof CustomEvent)) {
    throw new TypeError("Failed to construct 'CustomEvent': Please use the 'new' operator.");
  }
  this.detail = null;
  Event.call(this, type, init);
}
support.inherit(CustomEvent, Event);
support.define(CustomEvent.prototype, {
  initCustomEvent: function (type, bubbles, cancelable, detail) {
    if (type !== undefined) Event.prototype.initEvent.call(this, type, bubbles, cancelable);
    this.detail = detail === undefined ? null : detail;
  },
});

// Touch events are TouchEvents, so that engines that tell touches from
// mouse events by their class read them as touches.
function TouchEvent(type, init) {
  if (!(this instanceof TouchEvent)) {
    throw new TypeError("Failed to construct 'TouchEvent': Please use the 'new' operator.");
  }
  Event.call(this, type, init);
}
support.inherit(TouchEvent, Event);

exports.Event = Event;
exports.CustomEvent = CustomEvent;
exports.TouchEvent = TouchEvent;

// document.createEvent: "customevent" in any letter case gives a
// CustomEvent, any other name an Event; both start with the type "".
exports.createEvent = function (name) {
  if (String(name).toLowerCase() === 'customevent') return new CustomEvent('');
  return new Event('');
};
