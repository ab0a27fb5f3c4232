// The document: its state, the queries forwarded to the runtime's document
// parser (each element handed out gets a style object), element creation,
// document.write, and the end of the page's parse (onHtmlLoaded).
'use strict';
var native = require('native');
var global = require('global');
var support = require('class_support');
var events = require('events');
var target = require('event_target');
var style = require('style');
var canvas = require('canvas');
var scriptElement = require('script_element');
var pageLoad = require('page_load');

function parser() {
  var p = native.DomParser;
  return p && typeof p === 'object' ? p : null;
}

function withStyle(element) {
  if (element && typeof element === 'object') style.ensureStyle(element);
  return element;
}

// A list is an object with length and item(i) whose prototype is the
// parser's array, so indexes and array methods read through to it.
function list(array) {
  if (!array || typeof array !== 'object') array = [];
  for (var i = 0; i < array.length; ++i) withStyle(array[i]);
  var result = Object.create(array);
  Object.defineProperty(result, 'length', { value: array.length, writable: true, configurable: true });
  Object.defineProperty(result, 'item', {
    value: function (index) {
      var e = array[index];
      return e === undefined ? null : e;
    },
    configurable: true,
    writable: true,
  });
  return result;
}
exports.list = list;

function query(name, argument) {
  var p = parser();
  if (!p || typeof p[name] !== 'function') return undefined;
  return p[name](argument);
}

function setReadyState(doc, state) {
  if (doc.readyState === state) return;
  doc.readyState = state;
  target.fire(doc, 'readystatechange');
}

exports.create = function () {
  var Node = native.Node;
  var doc = support.isClass(Node) ? Object.create(Node.prototype) : {};
  if (!support.isClass(Node)) target.install(doc);
  var head;
  var body;
  doc.readyState = 'loading';
  pageLoad.open();
  doc.documentElement = global;
  // The window stands as the document element, so it carries the element's
  // style (engines size the page through it); not enumerable, as no own
  // property of the browser's window is named so.
  if (!(global.style instanceof style.Style)) {
    Object.defineProperty(global, 'style', { value: new style.Style(global), writable: true, configurable: true });
  }
  // The document is the top of the tree (its own property: the node class's
  // parentNode may be a getter without a setter).
  Object.defineProperty(doc, 'parentNode', { value: null, configurable: true, writable: true });
  doc.visibilityState = 'visible';
  doc.hidden = false;
  doc.style = new style.Style(doc);

  function pageAddress() {
    return global.location ? String(global.location.href) : '';
  }

  support.define(doc, {
    // The cookies of the game's requests the page may see (not HttpOnly
    // ones), and one the page sets, which its requests then send.
    get cookie() {
      return typeof native.getCookie === 'function' ? String(native.getCookie(pageAddress())) : '';
    },
    set cookie(text) {
      if (typeof native.setCookie === 'function') native.setCookie(pageAddress(), String(text));
    },
    get head() {
      if (!head) head = doc.getElementsByTagName('head')[0];
      return head;
    },
    get body() {
      if (!body) body = doc.getElementsByTagName('body')[0];
      return body;
    },
    get URL() {
      return global.location ? global.location.href : '';
    },
    // Relative addresses of the page resolve against its own.
    get baseURI() {
      return global.location ? global.location.href : '';
    },
    get scripts() {
      return doc.getElementsByTagName('script');
    },
    // The page's location is the window's, whenever it is read.
    get location() {
      return global.location;
    },
    set location(v) {
      if (global.location) global.location.href = v;
    },
    // No match is null.
    querySelector: function (text) {
      var element = withStyle(query('querySelector', text));
      if (support.isInstance(element, native.HTMLCanvasElement)) canvas.initElement(element);
      return element === undefined ? null : element;
    },
    querySelectorAll: function (selector) {
      return list(query('querySelectorAll', selector));
    },
    getElementById: function (id) {
      var element = withStyle(query('getElementById', id));
      return element === undefined ? null : element;
    },
    getElementsByTagName: function (name) {
      return list(query('getElementsByTagName', name));
    },
    getElementsByName: function (name) {
      return list(query('getElementsByName', name));
    },
    getElementsByClassName: function (name) {
      return list(query('getElementsByClassName', name));
    },
    write: function (text) {
      if (text === undefined || text === null || String(text) === '') return;
      var p = parser();
      if (p && typeof p.write === 'function') p.write(String(text));
    },
    createElement: function (name) {
      var tag = String(name).toLowerCase();
      // Image and audio elements are the adapter's own, which load their src.
      if (tag === 'img') return new global.Image();
      if (tag === 'audio') return new global.Audio();
      var element = query('createElement', tag);
      if (!element) return element;
      var s = new style.Style(element);
      try {
        element.style = s;
      } catch (e) {
        // A node object that refuses new properties keeps no style.
      }
      canvas.initElement(element, true);
      if (tag === 'script') scriptElement.created(element);
      return element;
    },
    createElementNS: function (namespace, name) {
      return doc.createElement(name);
    },
    createEvent: function (name) {
      return events.createEvent(name);
    },
    // The document holds itself and every node whose ancestors lead up to
    // the page's root element.
    contains: function (node) {
      if (node === doc) return true;
      if (!node || typeof node !== 'object') return false;
      var root = doc.body ? doc.body.parentNode : null;
      var top = node;
      for (var depth = 0; top && top.parentNode && depth < 1024; ++depth) top = top.parentNode;
      return !!root && top === root;
    },
  });

  // The page has been parsed. The page's console stays the page's own: no
  // line of the runtime's joins it.
  // The markup is read; deferred scripts run now, before DOMContentLoaded.
  native.onHtmlParsed = function onHtmlParsed() {
    setReadyState(doc, 'interactive');
  };
  native.onHtmlLoaded = function onHtmlLoaded() {
    setReadyState(doc, 'interactive');
    target.fire(doc, 'DOMContentLoaded', undefined, true);
    target.fire(global, 'DOMContentLoaded', undefined, true);
    // The window's load waits for the pictures and scripts still coming.
    pageLoad.whenReleased(function () {
      setReadyState(doc, 'complete');
      target.fire(global, 'load');
    });
  };
  return doc;
};
