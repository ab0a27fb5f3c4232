// Script elements that join the document run once: a source is downloaded
// and run as a file, inline text (innerHTML, text or textContent, set
// before or after) is run as it is, at once; an element with neither runs
// once its src or text is set. Anchors save their image when a mouse
// event is dispatched on them.
//
// A script made by createElement loads async (runs as it arrives) until
// the page sets async = false: such scripts run in the order they were
// inserted, each once it and those before it arrived, as an engine-then-
// game loader expects. Scripts of the page's markup are run by the page
// loader, which fires their load and error events (onLoadEnd).
//
// text, textContent and innerHTML are one text: the one the page set, or
// the markup's. A script of a type that is not JavaScript (a shader
// source, JSON data, a template) is never run and keeps its text.
'use strict';
var native = require('native');
var target = require('event_target');
var download = require('download');
var timers = require('timers');
var support = require('class_support');
var pageLoad = require('page_load');

var TEXT_PROPERTIES = ['text', 'textContent', 'innerHTML'];

// Elements that ran, or whose source is on its way: never run again.
var started = new WeakSet();
// The text the page set on an element (any of the three names).
var texts = new WeakMap();
// Elements inserted with neither source nor text: the first text set runs.
var awaitingText = new WeakSet();
// Elements made by createElement that are still async by default.
var forceAsync = new WeakSet();
// The ordered (async = false) scripts not yet run, in insertion order:
// {element, state: 'waiting' | 'arrived' | 'failed', path}.
var ordered = [];

function attribute(element, name) {
  return typeof element.getAttribute === 'function' ? element.getAttribute(name) : null;
}

function isAsync(element) {
  return forceAsync.has(element) || attribute(element, 'async') !== null;
}

function present(value) {
  return value !== undefined && value !== null && value !== '';
}

function sourceOf(element) {
  return present(element.src) ? element.src : attribute(element, 'src');
}

// The page's text, else the markup's, else "".
function scriptText(element) {
  if (texts.has(element)) return texts.get(element);
  var markup = element.innerText;
  return typeof markup === 'string' ? markup : '';
}

function setScriptText(element, value) {
  var text = value === null || value === undefined ? '' : String(value);
  texts.set(element, text);
  if (awaitingText.has(element) && !started.has(element) && present(text)) {
    awaitingText.delete(element);
    runText(element, text);
  }
}

function textOf(element) {
  var text = scriptText(element);
  return present(text) ? text : attribute(element, 'text');
}

// A fetched script: the path of its file, or a data: URL, which the
// runtime reads as the page's own data: URL scripts (false: it holds no
// text).
function runFile(element, path) {
  if (native.require(path) === false) target.fire(element, 'error');
  else target.fire(element, 'load');
}

// Fetches a script's source; a data: URL is its own source, there as late
// as a fetch would answer.
function fetchScript(url, arrived, failedToArrive) {
  if (!/^data:/i.test(url)) {
    download.download(url, arrived, failedToArrive);
    return;
  }
  timers.setTimeout(function () {
    arrived(url);
  }, 0);
}

// A script that failed to arrive: its error event.
function failed(element) {
  target.fire(element, 'error');
}

// Runs the ordered scripts at the head of the list that have arrived.
function runOrdered() {
  while (ordered.length > 0 && ordered[0].state !== 'waiting') {
    var entry = ordered.shift();
    if (entry.state === 'arrived') runFile(entry.element, entry.path);
    else failed(entry.element);
    if (entry.hold) entry.hold();
  }
}

// The window's load waits for a script the page adds while it loads.
function runSource(element, url) {
  started.add(element);
  var hold = pageLoad.hold();
  if (isAsync(element)) {
    fetchScript(String(url), function (path) {
      try {
        runFile(element, path);
      } finally {
        if (hold) hold();
      }
    }, function () {
      failed(element);
      if (hold) hold();
    });
    return;
  }
  var entry = { element: element, state: 'waiting', path: null, hold: hold };
  ordered.push(entry);
  fetchScript(String(url), function (path) {
    entry.state = 'arrived';
    entry.path = path;
    runOrdered();
  }, function () {
    entry.state = 'failed';
    runOrdered();
  });
}

function runText(element, text) {
  started.add(element);
  native.requireSource(String(text), 'index');
  target.fireLater(element, 'load');
}

// Neither a source nor text yet: the first src or text set later runs it.
function runWhenGiven(element) {
  var src;
  Object.defineProperty(element, 'src', {
    configurable: true,
    enumerable: true,
    get: function () {
      return src;
    },
    set: function (v) {
      src = v;
      if (!started.has(element) && present(v)) runSource(element, v);
    },
  });
  awaitingText.add(element);
}

function onAddToDocument() {
  if (started.has(this)) return;
  var src = sourceOf(this);
  if (present(src)) {
    runSource(this, src);
    return;
  }
  var text = textOf(this);
  if (present(text)) {
    runText(this, text);
    return;
  }
  runWhenGiven(this);
}

// A script of the page's markup ran (loaded true; also when it threw or
// did not compile) or could not be fetched.
function onLoadEnd(loaded) {
  target.fire(this, loaded ? 'load' : 'error');
}

// The element was made by createElement: async until the page says not.
exports.created = function (element) {
  if (element && typeof element === 'object') forceAsync.add(element);
};

exports.install = function () {
  var Script = native.HTMLScriptElement;
  if (support.isClass(Script)) {
    Script.prototype.onAddToDocument = onAddToDocument;
    Script.prototype.onLoadEnd = onLoadEnd;
    TEXT_PROPERTIES.forEach(function (name) {
      Object.defineProperty(Script.prototype, name, {
        configurable: true,
        enumerable: true,
        get: function () {
          return scriptText(this);
        },
        set: function (value) {
          setScriptText(this, value);
        },
      });
    });
    support.define(Script.prototype, {
      // The type attribute ("" without one).
      get type() {
        var value = attribute(this, 'type');
        return value === null ? '' : value;
      },
      set type(value) {
        this.setAttribute('type', String(value));
      },
      get async() {
        return isAsync(this);
      },
      set async(value) {
        forceAsync.delete(this);
        if (value) this.setAttribute('async', '');
        else this.removeAttribute('async');
      },
    });
  }

  var Anchor = native.HTMLAnchorElement;
  if (support.isClass(Anchor)) {
    Anchor.prototype.dispatchEvent = function (event) {
      if (event && event.type === 'MouseEvents') {
        native.saveToFile(this.download, this.href);
        return true;
      }
      return target.dispatchEvent.call(this, event);
    };
  }
};
