// Event plumbing for every adapter object, the window and the DOM nodes:
// addEventListener / removeEventListener / dispatchEvent over a per-object
// private record, and the fire helpers the other modules use.
'use strict';
var native = require('native');
var global = require('global');
var events = require('events');
var timers = require('timers');
var support = require('class_support');
var DOMException = support.DOMException;

// Per-object private records: the listener table (created by the first
// addEventListener) and whatever hidden state a module keeps for the
// object (requests, sockets, media).
var records = new WeakMap();

function record(object) {
  var r = records.get(object);
  if (!r) {
    r = { listeners: null };
    records.set(object, r);
  }
  return r;
}
exports.record = record;
exports.peekRecord = function (object) {
  return records.get(object);
};
exports.dropRecord = function (object) {
  records.delete(object);
};

// An exception of one listener must not keep the others (or the caller's
// further events) from running; it is thrown again from a timer callback,
// where the runtime reports it like any uncaught error.
function reportLater(error) {
  timers.setTimeout(function () {
    throw error;
  }, 0);
}
exports.reportLater = reportLater;

// The listeners of a type are a list of entries {listener, removed}, never
// changed in place: adding or removing makes a new list, so a dispatch
// walks the list as it was when it began (a listener added meanwhile waits
// for the next event), and a removed entry is marked, so a listener
// removed by an earlier one of the same dispatch is not called. A listener
// is in the list once per capture flag: adding it again changes nothing. A
// listener added with {once: true} leaves the list before its first call.
//
// The handler property ("onload") runs in the order it was set among the
// listeners, as in browsers: a listener added while the handler is set
// finds its place marked in the list; a handler set after the last
// listener runs after them all. A handler replaced by another function
// keeps the place; one cleared (null) loses it, so a handler set again
// after that runs after the listeners added meanwhile.
var HANDLER_PLACE = { handlerPlace: true };

// The handler properties browsers have (on window, document, elements,
// requests, sockets, media and databases, and the touch and orientation
// ones of touch devices): an "onfoo" a page sets for an event of its own
// is a plain property, not a handler, as in browsers.
var HANDLER_NAMES = Object.create(null);
[
  'onabort onafterprint onanimationcancel onanimationend onanimationiteration onanimationstart ',
  'onappinstalled onauxclick onbeforecopy onbeforecut onbeforeinput onbeforeinstallprompt onbeforematch ',
  'onbeforepaste onbeforeprint onbeforetoggle onbeforeunload onbeforexrselect onblocked onblur oncancel ',
  'oncanplay oncanplaythrough onchange onclick onclose oncommand oncomplete ',
  'oncontentvisibilityautostatechange oncontextlost oncontextmenu oncontextrestored oncopy oncuechange ',
  'oncut ondblclick ondevicemotion ondeviceorientation ondeviceorientationabsolute ondrag ondragend ',
  'ondragenter ondragleave ondragover ondragstart ondrop ondurationchange onemptied onencrypted onended ',
  'onenterpictureinpicture onerror onfocus onformdata onfreeze onfullscreenchange onfullscreenerror ',
  'ongamepadconnected ongamepaddisconnected ongotpointercapture onhashchange oninput oninvalid ',
  'onkeydown onkeypress onkeyup onlanguagechange onleavepictureinpicture onload onloadeddata ',
  'onloadedmetadata onloadend onloadstart onlostpointercapture onmessage onmessageerror onmousedown ',
  'onmouseenter onmouseleave onmousemove onmouseout onmouseover onmouseup onmousewheel onoffline ',
  'ononline onopen onorientationchange onpagehide onpagereveal onpageshow onpageswap onpaste onpause ',
  'onplay onplaying onpointercancel onpointerdown onpointerenter onpointerleave onpointerlockchange ',
  'onpointerlockerror onpointermove onpointerout onpointerover onpointerrawupdate onpointerup ',
  'onpopstate onprerenderingchange onprogress onratechange onreadystatechange onrejectionhandled ',
  'onreset onresize onresume onscroll onscrollend onscrollsnapchange onscrollsnapchanging onsearch ',
  'onsecuritypolicyviolation onseeked onseeking onselect onselectionchange onselectstart onslotchange ',
  'onstalled onstorage onsubmit onsuccess onsuspend ontimeout ontimeupdate ontoggle ontouchcancel ',
  'ontouchend ontouchmove ontouchstart ontransitioncancel ontransitionend ontransitionrun ',
  'ontransitionstart onunhandledrejection onunload onupgradeneeded onversionchange onvisibilitychange ',
  'onvolumechange onwaiting onwaitingforkey onwebkitanimationend onwebkitanimationiteration ',
  'onwebkitanimationstart onwebkitfullscreenchange onwebkitfullscreenerror onwebkittransitionend ',
  'onwheel'
].join('').split(' ').forEach(function (name) {
  HANDLER_NAMES[name] = true;
});

function handlerOf(object, type) {
  var name = 'on' + type;
  return HANDLER_NAMES[name] === true ? object[name] : undefined;
}

function hasHandlerPlace(list) {
  return list !== undefined && list.indexOf(HANDLER_PLACE) >= 0;
}

function entryOf(list, listener, capture) {
  for (var i = 0; i < list.length; ++i) {
    if (list[i] !== HANDLER_PLACE && list[i].listener === listener && list[i].capture === capture) return i;
  }
  return -1;
}

// The third argument: the capture flag itself or an options object.
function captureOf(options) {
  if (options !== null && typeof options === 'object') return !!options.capture;
  return !!options;
}

function addEventListener(type, listener, options) {
  // No listener: nothing to add, as browsers do.
  if (listener === null || listener === undefined) return;
  if (typeof listener !== 'function' && typeof listener !== 'object') {
    throw new TypeError("Failed to execute 'addEventListener' on 'EventTarget': parameter 2 is not of type 'Object'.");
  }
  var capture = captureOf(options);
  var once = options !== null && typeof options === 'object' && !!options.once;
  var passive = options !== null && typeof options === 'object' && !!options.passive;
  var r = record(this);
  if (!r.listeners) r.listeners = Object.create(null);
  var list = r.listeners[type] || [];
  if (entryOf(list, listener, capture) >= 0) return;
  list = list.slice();
  var handlerSet = typeof handlerOf(this, type) === 'function';
  if (!handlerSet && hasHandlerPlace(list)) list.splice(list.indexOf(HANDLER_PLACE), 1);
  if (handlerSet && !hasHandlerPlace(list)) list.push(HANDLER_PLACE);
  list.push({ listener: listener, removed: false, capture: capture, once: once, passive: passive });
  r.listeners[type] = list;
}

function removeEntry(object, type, listener, capture) {
  var r = records.get(object);
  if (!r || !r.listeners) return;
  var list = r.listeners[type];
  if (list === undefined) return;
  var at = entryOf(list, listener, capture);
  if (at < 0) return;
  list[at].removed = true;
  list = list.slice(0, at).concat(list.slice(at + 1));
  if (list.length === 0 || (list.length === 1 && list[0] === HANDLER_PLACE)) delete r.listeners[type];
  else r.listeners[type] = list;
}

function removeEventListener(type, listener, options) {
  removeEntry(this, type, listener, captureOf(options));
}

function isHTMLElement(object) {
  var cls = native.HTMLElement;
  return support.isInstance(object, cls);
}

// The handler that an element's "on..." attribute holds, compiled; a text
// that does not compile is logged and skipped.
function attributeHandler(object, name) {
  if (!isHTMLElement(object) || typeof object.getAttribute !== 'function') return null;
  var text = object.getAttribute(name);
  if (typeof text !== 'string') return null;
  try {
    return new Function('event', text);
  } catch (e) {
    console.error('cannot compile the ' + name + ' attribute: ' + e);
    return null;
  }
}

// The runtime's callbacks under way (a reply, a picture loaded, a timer of
// fireLater) and the listeners running now. A listener called by a runtime
// callback and by no other listener has only the adapter beneath it: the
// promise work it queued runs when it returns, before the next listener,
// as in browsers. A page's own dispatchEvent waits for the page's script.
var runtimeCalls = 0;
var listenerDepth = 0;

// fn as a callback of the runtime: the events it fires take turns with the
// promise work of their listeners.
function fromRuntime(fn) {
  return function () {
    runtimeCalls++;
    try {
      return fn.apply(this, arguments);
    } finally {
      runtimeCalls--;
    }
  };
}
exports.fromRuntime = fromRuntime;

function runQueuedPromiseWork() {
  listenerDepth++;
  try {
    native.runMicrotasks();
  } finally {
    listenerDepth--;
  }
}

// True when the listener threw (reported later, as a browser does). A
// handler property that answers false cancels the event.
function callListener(object, listener, event, isHandler) {
  var checkpoint = runtimeCalls > 0 && listenerDepth === 0 && typeof native.runMicrotasks === 'function';
  listenerDepth++;
  try {
    if (typeof listener === 'function') {
      var answer = listener.call(object, event);
      if (isHandler && answer === false && typeof event.preventDefault === 'function') event.preventDefault();
    } else if (listener && typeof listener.handleEvent === 'function') {
      listener.handleEvent(event);
    }
  } catch (e) {
    reportLater(e);
    return true;
  } finally {
    listenerDepth--;
    if (checkpoint) runQueuedPromiseWork();
  }
  return false;
}

// Sets what an event says about its dispatch (a frozen event keeps it).
function mark(event, name, value) {
  try {
    event[name] = value;
  } catch (e) {
    // Read-only here.
  }
}

// A property of the dispatch's own that the page does not list.
function hide(event, name, value) {
  try {
    Object.defineProperty(event, name, { value: value, configurable: true, writable: true });
  } catch (e) {
    // A frozen event keeps none.
  }
}

// Whether a listener stopped the listeners after it
// (stopImmediatePropagation).
function stoppedNow(event) {
  return !!(event && event.immediatePropagationStopped_);
}

// Dispatches event on object: the handler property in its place among the
// listeners (or, when it was set after them, last), the element's
// attribute handler first, unless skipped; then the listeners of the type
// as they were when the dispatch began, less those removed meanwhile.
// While they run, currentTarget is the object; afterwards null, as the
// dispatch is over. Answers false when a listener cancelled the event.
// outcome, when given, learns whether a listener threw (outcome.threw).
function dispatch(object, event, skipHandler, outcome) {
  // What the runtime fires comes from the player, not from the page.
  mark(event, 'isTrusted', true);
  return dispatchAlong([object], event, skipHandler, outcome);
}
exports.dispatch = dispatch;

// The same along a path the runtime knows (a request, its transaction, its
// database), which no node tree gives.
exports.dispatchPath = function (path, event) {
  mark(event, 'isTrusted', true);
  return dispatchAlong(path, event, false);
};

// The same along a path, the target first, then its ancestors: the
// ancestors' capture listeners from the outermost in, the target's
// listeners, then (for an event that bubbles) the ancestors' other
// listeners and handlers from the innermost out. stopPropagation ends the
// walk after the listeners of the object where it was called.
function dispatchAlong(path, event, skipHandler, outcome) {
  var object = path[0];
  mark(event, 'target', object);
  hide(event, 'path_', path);
  var threw = false;
  function visit(at, phase) {
    mark(event, 'currentTarget', at);
    mark(event, 'eventPhase', phase);
    var part = { threw: false };
    runListeners(at, event, skipHandler, part, phase);
    if (part.threw) threw = true;
    return !event.cancelBubble;
  }
  try {
    var going = true;
    for (var i = path.length - 1; i > 0 && going; --i) going = visit(path[i], 1);
    if (going) going = visit(object, 2);
    if (event.bubbles) {
      for (var j = 1; j < path.length && going; ++j) going = visit(path[j], 3);
    }
  } finally {
    mark(event, 'currentTarget', null);
    mark(event, 'eventPhase', 0);
    // The stop holds for this dispatch only (the same event may go on to
    // another object, as touches do).
    if (stoppedNow(event)) delete event.immediatePropagationStopped_;
    mark(event, 'cancelBubble', false);
    hide(event, 'path_', null);
  }
  if (outcome) outcome.threw = threw;
  return !event.defaultPrevented;
}

// Where an event sent to object travels: its ancestors by parentNode, and,
// when they lead up to the page's root element, the document and the
// window; from the document, the window.
function pathOf(object) {
  var path = [object];
  var doc = global.document;
  if (object === global || !doc) return path;
  if (object === doc) return [object, global];
  var root = null;
  try {
    root = doc.body ? doc.body.parentNode : null;
  } catch (e) {
    root = null;
  }
  var top = object;
  for (var depth = 0; depth < 1024; ++depth) {
    var parent = top.parentNode;
    if (!parent || typeof parent !== 'object' || parent === doc || parent === global) break;
    path.push(parent);
    top = parent;
  }
  if (root && top === root) path.push(doc, global);
  return path;
}

// phase 1: only capture listeners, and no handler; 3: only the others and
// the handler; 2 (at the target) or none: all of them.
function runListeners(object, event, skipHandler, outcome, phase) {
  var type = event.type;
  var handler = null, attribute = false;
  if (!skipHandler && phase !== 1) {
    handler = handlerOf(object, type);
    if (typeof handler !== 'function' && HANDLER_NAMES['on' + type] === true) {
      handler = attributeHandler(object, 'on' + type);
      attribute = true;
    }
    if (typeof handler !== 'function') handler = null;
  }
  var r = records.get(object);
  var current = r && r.listeners ? r.listeners[type] : undefined;
  var list = current === undefined ? [] : current;
  if (handler) {
    var own = { listener: handler, removed: false, isHandler: true };
    // The markup's attribute was there before any script listener.
    if (attribute) list = [own].concat(list);
    else if (!hasHandlerPlace(list)) list = list.concat([own]);
  } else if (current === undefined) {
    // Reported where it is aimed, not on the ancestors it passes.
    if (type === 'error' && r && r.listeners && phase !== 1 && phase !== 3) {
      // What went wrong, not the event object (which a console shows as
      // [object Object]).
      var what = event.error !== undefined ? event.error : event.message !== undefined ? event.message : event.type;
      console.error('unhandled error event: ' + String(what));
    }
    return;
  }
  var threw = false;
  for (var i = 0; i < list.length && !stoppedNow(event); ++i) {
    var entry = list[i];
    if (entry === HANDLER_PLACE) {
      if (handler && callListener(object, handler, event, true)) threw = true;
    } else if (!entry.removed && (phase === 1 ? entry.capture : phase !== 3 || !entry.capture)) {
      if (entry.once) removeEntry(object, type, entry.listener, entry.capture);
      if (entry.passive) hide(event, 'inPassiveListener_', true);
      try {
        if (callListener(object, entry.listener, event, entry.isHandler)) threw = true;
      } finally {
        if (entry.passive) hide(event, 'inPassiveListener_', false);
      }
    }
  }
  if (outcome) outcome.threw = threw;
}

// The events a page's dispatchEvent is sending now: one of them sent again
// from its own listener is refused, as browsers do.
var dispatching = new WeakSet();

function dispatchEvent(event) {
  if (event === null || typeof event !== 'object') {
    throw new TypeError("Failed to execute 'dispatchEvent' on 'EventTarget': parameter 1 is not of type 'Event'.");
  }
  if (dispatching.has(event)) {
    throw new DOMException("Failed to execute 'dispatchEvent' on 'EventTarget': The event is already being dispatched.",
                           'InvalidStateError');
  }
  dispatching.add(event);
  try {
    return dispatchAlong(pathOf(this), event, false);
  } finally {
    dispatching.delete(event);
  }
}

// Fires a new Event of type with the initialiser's properties now.
exports.fire = function (object, type, init, skipHandler) {
  var event = new events.Event(type, init);
  dispatch(object, event, skipHandler);
  return event;
};
// The same, answering whether a listener threw.
exports.fireTellingThrows = function (object, type, init) {
  var outcome = { threw: false };
  dispatch(object, new events.Event(type, init), false, outcome);
  return outcome.threw;
};
// The same from a timer callback without delay.
exports.fireLater = function (object, type, init, skipHandler) {
  timers.setTimeout(fromRuntime(function () {
    exports.fire(object, type, init, skipHandler);
  }), 0);
};
exports.fireEvent = function (object, event, skipHandler) {
  return dispatch(object, event, skipHandler);
};

// The number of listeners of a type (0 when none).
exports.listenerCount = function (object, type) {
  var r = records.get(object);
  if (!r || !r.listeners || r.listeners[type] === undefined) return 0;
  var list = r.listeners[type];
  return list.length - (hasHandlerPlace(list) ? 1 : 0);
};

exports.addEventListener = addEventListener;
exports.removeEventListener = removeEventListener;
exports.dispatchEvent = dispatchEvent;

// Puts the three methods on a prototype (or on one object, the window).
exports.install = function (target) {
  Object.defineProperty(target, 'addEventListener', { value: addEventListener, writable: true, configurable: true });
  Object.defineProperty(target, 'removeEventListener', { value: removeEventListener, writable: true, configurable: true });
  Object.defineProperty(target, 'dispatchEvent', { value: dispatchEvent, writable: true, configurable: true });
};
