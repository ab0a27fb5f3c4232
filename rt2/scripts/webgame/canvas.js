// The canvas element: rendering contexts with their attribute bits, the
// main canvas (the one presented on screen) and its style, temporary image
// files, and the touch lists that its listeners join.
'use strict';
var native = require('native');
var global = require('global');
var support = require('class_support');
var style = require('style');
var touch = require('touch');
var target = require('event_target');
var fpsPanel = require('fps_panel');

var mainCanvas = null;
var documentCanvas = null;
var contexts = new WeakMap();
var initialised = new WeakSet();
// Set by the GL batch writer: the batch id of a new context.
var batchIdOf = null;

exports.setBatchIdProvider = function (fn) {
  batchIdOf = typeof fn === 'function' ? fn : null;
};
exports.mainCanvas = function () {
  return mainCanvas;
};

// Attribute bits: alpha 1, antialias 2, depth 4, stencil 8.
function attributeBits(attributes) {
  if (!attributes || typeof attributes !== 'object') return 7;
  var bits = 0;
  if (attributes.alpha !== false) bits |= 1;
  if (attributes.antialias !== false) bits |= 2;
  if (attributes.depth !== false) bits |= 4;
  if (attributes.stencil === true) bits |= 8;
  return bits;
}
exports.attributeBits = attributeBits;

function isKind(context, kind) {
  var cls = kind === 1 ? native.WebGLRenderingContext : native.CanvasRenderingContext2D;
  return support.isInstance(context, cls);
}

// First canvas initialisation of an element (made by createElement or
// first found by a query).
exports.initElement = function (element) {
  if (!element || initialised.has(element)) return element;
  if (typeof element.nativeDomInit === 'function') {
    initialised.add(element);
    element.nativeDomInit();
  }
  return element;
};

function quarterTurnOrNothing(text) {
  var m = /^rotate\((-?\d+)/.exec(text);
  if (!m) return;
  var degrees = parseInt(m[1], 10);
  if (degrees < 0) degrees += 360;
  if (degrees % 180 !== 0) native.setCanvasStyleTransform(0, 1, -1, 0, 0, 0);
}

function matrixOf(text) {
  var m = /^matrix\(([^)]*)\)/.exec(text);
  if (!m) return null;
  var v = m[1].split(',').map(function (part) {
    var n = parseFloat(part);
    return isNaN(n) ? 0 : n;
  });
  while (v.length < 6) v.push(0);
  return v;
}

var members = {
  get clientWidth() {
    return this.width;
  },
  get clientHeight() {
    return this.height;
  },
  nativeTypeMarker: 1,

  getContext: function (type, attributes) {
    var kind = type === 'webgl' || type === 'experimental-webgl' ? 1 : type === '2d' ? 0 : -1;
    if (kind < 0) return null;
    var held = contexts.get(this);
    if (held) return isKind(held, kind) ? held : null;
    var context = native.getContext(this, kind, attributeBits(attributes));
    if (!context) return null;
    if (!isKind(context, kind)) return null;
    if (native.nativeGLBatch && batchIdOf) context.nid = batchIdOf(context);
    contexts.set(this, context);
    context.canvas = this;
    return context;
  },

  toTempFilePathSync: function (options) {
    var o = options || {};
    var x = 0, y = 0, width = this.width, height = this.height;
    if (o.x !== undefined) x = o.x;
    if (o.y !== undefined) y = o.y;
    if (o.width !== undefined) width = o.width;
    if (o.height !== undefined) height = o.height;
    var destWidth = o.destWidth !== undefined ? o.destWidth : width;
    var destHeight = o.destHeight !== undefined ? o.destHeight : height;
    var jpg = o.fileType === 'jpg';
    var quality = o.quality === undefined ? 1 : Number(o.quality);
    if (!(quality > 0 && quality <= 1)) quality = 1;
    var context = contexts.get(this);
    if (!context || typeof context.toTempFilePathSync !== 'function') return '';
    return context.toTempFilePathSync(x, y, width, height, destWidth, destHeight, jpg, quality);
  },

  nativeDomInit: function () {
    fpsPanel.replaceOnce();
    this.width = global.innerWidth;
    this.height = global.innerHeight;
  },

  getBoundingClientRect: function () {
    var left = native.getCanvasStyleLeft();
    var top = native.getCanvasStyleTop();
    return {
      x: left, y: top, width: native.getCanvasStyleWidth(), height: native.getCanvasStyleHeight(),
      top: top, left: left, bottom: 0, right: 0,
    };
  },

  // Called when the canvas joins the document: the first canvas that
  // becomes the main canvas here is the document's canvas, whose style
  // is the screen's.
  onAddToDocument: function () {
    if (documentCanvas || !native.markMainCanvas(this)) return;
    documentCanvas = this;
    style.ensureStyle(this);
    this.getStyleWidth = function () {
      return native.getCanvasStyleWidth();
    };
    this.getStyleHeight = function () {
      return native.getCanvasStyleHeight();
    };
    this.onWidthChanged = function (v) {
      native.setCanvasStyleWidth(v);
    };
    this.onHeightChanged = function (v) {
      native.setCanvasStyleHeight(v);
    };
    this.onTopChanged = function (v) {
      native.setCanvasStyleTop(v);
    };
    this.onLeftChanged = function (v) {
      native.setCanvasStyleLeft(v);
    };
    // A style the page gave before the canvas joined the document (an
    // engine sizes its canvas first) reaches the view now.
    var given = this.style && this.style._s;
    if (given) {
      if (given.width) native.setCanvasStyleWidth(given.width);
      if (given.height) native.setCanvasStyleHeight(given.height);
      if (given.left !== undefined) native.setCanvasStyleLeft(given.left);
      if (given.top !== undefined) native.setCanvasStyleTop(given.top);
    }
    this.onTransformChanged = function (text) {
      if (text === '') return;
      if (text.indexOf('rotate(') === 0) {
        quarterTurnOrNothing(text);
        return;
      }
      if (text.indexOf('matrix') === 0) {
        var v = matrixOf(text);
        if (v) native.setCanvasStyleTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
      }
    };
    var context = contexts.get(this);
    if (context && isKind(context, 1) && typeof context.drawToDrawingBuffer === 'function') {
      context.drawToDrawingBuffer();
    }
    var parent = this.parentNode;
    this.parentElement = parent;
    if (parent && typeof parent.getBoundingClientRect === 'function') {
      var rect = parent.getBoundingClientRect();
      if (rect) {
        parent.clientWidth = rect.width;
        parent.clientHeight = rect.height;
      }
    }
  },

  focus: function () {},

  addEventListener: function (type, listener) {
    target.addEventListener.call(this, type, listener);
    if (listener !== null && listener !== undefined) touch.add(type, this);
  },
  removeEventListener: function (type, listener) {
    target.removeEventListener.call(this, type, listener);
    touch.remove(type, this);
  },
};

exports.install = function () {
  var cls = native.HTMLCanvasElement;
  if (support.isClass(cls)) support.define(cls.prototype, members);

  // The first canvas made with a true argument is the main canvas.
  var createCanvas = native.createCanvas;
  if (typeof createCanvas === 'function') {
    native.createCanvas = function (main) {
      var canvas = createCanvas.call(native, main);
      if (main && canvas && !mainCanvas) mainCanvas = canvas;
      return canvas;
    };
  }
  native.markMainCanvas = function markMainCanvas(canvas) {
    if (mainCanvas) return false;
    mainCanvas = canvas;
    return true;
  };
};
