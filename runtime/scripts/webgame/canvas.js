// The canvas element of the page: its DOM initialisation, the main canvas
// (the one presented on screen) and its style, and the touch lists that its
// listeners join. Its rendering contexts come from canvas_context.
'use strict';
var native = require('native');
var global = require('global');
var support = require('class_support');
var style = require('style');
var touch = require('touch');
var target = require('event_target');
var fpsPanel = require('fps_panel');
var canvasContext = require('canvas_context');

var mainCanvas = null;
var documentCanvas = null;
var initialised = new WeakSet();

exports.mainCanvas = function () {
  return mainCanvas;
};

// First canvas initialisation of an element (made by createElement, which
// says so with `created`, or first found by a query).
exports.initElement = function (element, created) {
  if (!element || initialised.has(element)) return element;
  if (typeof element.nativeDomInit === 'function') {
    initialised.add(element);
    element.nativeDomInit(!!created);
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

// The screen canvas's box on the view in whole CSS pixels, as layout
// gives it (a game scales touches by width / clientWidth); another canvas,
// which is not shown, answers its own size.
function layoutBox(canvas) {
  if (canvas !== mainCanvas) return { left: 0, top: 0, width: canvas.width, height: canvas.height };
  var rect = canvas.getBoundingClientRect();
  return { left: Math.round(rect.left), top: Math.round(rect.top), width: Math.round(rect.width),
           height: Math.round(rect.height) };
}

var members = {
  get clientWidth() {
    return layoutBox(this).width;
  },
  get clientHeight() {
    return layoutBox(this).height;
  },
  get offsetWidth() {
    return layoutBox(this).width;
  },
  get offsetHeight() {
    return layoutBox(this).height;
  },
  get offsetLeft() {
    return layoutBox(this).left;
  },
  get offsetTop() {
    return layoutBox(this).top;
  },
  // A canvas the page makes keeps the web's 300x150 until the page sizes
  // it (offscreen canvases cost no more than that). The screen's canvas of
  // the markup without a size starts at the view's size, as there is no
  // layout here to place a smaller one; a size the markup gives stays.
  nativeDomInit: function (created) {
    fpsPanel.replaceOnce();
    if (created) return;
    var sized = typeof this.getAttribute === 'function' &&
                (this.getAttribute('width') !== null || this.getAttribute('height') !== null);
    if (sized) return;
    this.width = global.innerWidth;
    this.height = global.innerHeight;
  },

  // Where the screen canvas lies on the view, as the runtime draws it: its
  // style box; with only one side given the other follows the canvas's
  // aspect; with no style size the canvas fills the view.
  getBoundingClientRect: function () {
    var left = native.getCanvasStyleLeft();
    var top = native.getCanvasStyleTop();
    var width = native.getCanvasStyleWidth();
    var height = native.getCanvasStyleHeight();
    var shown = mainCanvas || this;
    var cw = shown.width, ch = shown.height;
    if (!(width > 0) && !(height > 0)) {
      width = global.innerWidth;
      height = global.innerHeight;
    } else if (!(height > 0)) {
      height = cw > 0 ? (width * ch) / cw : global.innerHeight;
    } else if (!(width > 0)) {
      width = ch > 0 ? (height * cw) / ch : global.innerWidth;
    }
    return {
      x: left, y: top, width: width, height: height,
      top: top, left: left, bottom: top + height, right: left + width,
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
    var context = canvasContext.contextOf(this);
    if (context && canvasContext.isKind(context, 1) && typeof context.drawToDrawingBuffer === 'function') {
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

  // A canvas of the markup joins the document when the runtime first
  // presents it; the page draws on it before that. Its first context makes
  // it the screen's canvas, so its style reaches the view from the start.
  getContext: function (type, attributes) {
    support.needArguments(arguments.length, 1, 'getContext', 'HTMLCanvasElement');
    var free = !mainCanvas;
    var context = canvasContext.members.getContext.call(this, type, attributes);
    if (context && free && !documentCanvas && this.parentNode) this.onAddToDocument();
    return context;
  },

  focus: function () {},

  addEventListener: function (type, listener, options) {
    target.addEventListener.call(this, type, listener, options);
    if (listener !== null && listener !== undefined) touch.add(type, this);
  },
  removeEventListener: function (type, listener, options) {
    target.removeEventListener.call(this, type, listener, options);
    touch.remove(type, this);
  },
};

exports.install = function () {
  var cls = native.HTMLCanvasElement;
  if (support.isClass(cls)) {
    support.define(cls.prototype, canvasContext.members);
    support.define(cls.prototype, members);
  }
  canvasContext.install();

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
