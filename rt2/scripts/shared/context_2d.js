// The script side of CanvasRenderingContext2D: the browser-style state
// (styles, gradients, fonts, composite names, line width and cap) kept per
// context and passed to the native methods, image data, drawImage, and the
// font mapping of the game engine's namespace.
'use strict';
var native = require('native');
var global = require('global');
var support = require('class_support');
var color = require('color');
var ImageData = require('image').ImageData;

var compositeCodes = {
  'source-over': 1, 'source-in': 2, 'source-out': 3, 'source-atop': 4, 'destination-over': 5,
  'destination-in': 6, 'destination-out': 7, 'destination-atop': 8, lighter: 9, copy: 10, xor: 11,
};
exports.compositeCodes = compositeCodes;

// --- gradients ---------------------------------------------------------------
function CanvasGradient(kind, geometry) {
  this._kind = kind;
  this._geometry = geometry;
  this._stops = [];
}
support.define(CanvasGradient.prototype, {
  addColorStop: function (offset, text) {
    this._stops.push({ offset: Number(offset), color: color.parseColorString(text) });
  },
});
exports.CanvasGradient = CanvasGradient;

// Geometry floats, then per stop its offset (float) and colour (uint32).
function gradientBuffer(gradient) {
  var words = gradient._geometry.length + gradient._stops.length * 2;
  var buffer = new ArrayBuffer(words * 4);
  var floats = new Float32Array(buffer);
  var uints = new Uint32Array(buffer);
  var i = 0;
  gradient._geometry.forEach(function (v) {
    floats[i++] = v;
  });
  gradient._stops.forEach(function (stop) {
    floats[i++] = stop.offset;
    uints[i++] = stop.color;
  });
  return buffer;
}
exports.gradientBuffer = gradientBuffer;

// --- per-context state ----------------------------------------------------------
var states = new WeakMap();
function state(ctx) {
  var s = states.get(ctx);
  if (!s) {
    s = {
      fillStyle: '#fff', strokeStyle: '#000', font: '10px sans-serif', lastFamily: '', globalAlpha: 1,
      globalCompositeOperation: 'source-over', lineCap: 'butt', lineWidth: 1, textAlign: 'left',
      textBaseline: 'alphabetic',
    };
    states.set(ctx, s);
  }
  return s;
}

function setStyle(ctx, value, nativeName, key) {
  if (typeof value === 'string') {
    ctx[nativeName](color.parseColorString(value));
  } else if (value instanceof CanvasGradient) {
    if (value._kind !== 0 && value._kind !== 1) {
      console.error('unsupport gradient type');
      return;
    }
    ctx[nativeName](value._kind, gradientBuffer(value));
  } else {
    return;
  }
  state(ctx)[key] = value;
}

// Size and family of a CSS font text: the first word with "px" in the
// first comma-separated part gives the size, and the text after that word
// (and the one character after it) the family.
function parseFont(text) {
  var first = text.split(',')[0];
  var words = first.split(' ');
  for (var i = 0; i < words.length; ++i) {
    var word = words[i];
    var px = word.indexOf('px');
    if (px < 0) continue;
    var size = parseFloat(word.slice(0, px));
    var at = text.indexOf(word) + word.length + 1;
    return { size: isNaN(size) ? 10 : size, family: text.slice(at) };
  }
  return { size: 10, family: undefined };
}
exports.parseFont = parseFont;

var fontMapping = {};

function fontPathOf(family) {
  return Object.prototype.hasOwnProperty.call(fontMapping, family) ? fontMapping[family] : family;
}

// The 2D context members that stand over the native methods.
var members = {
  get fillStyle() { return state(this).fillStyle; },
  set fillStyle(v) { setStyle(this, v, 'nativeSetFillStyle', 'fillStyle'); },
  get strokeStyle() { return state(this).strokeStyle; },
  set strokeStyle(v) { setStyle(this, v, 'nativeSetStrokeStyle', 'strokeStyle'); },
  get lineWidth() { return state(this).lineWidth; },
  set lineWidth(v) {
    if (!v) return;
    if (typeof v === 'string') v = Number(v);
    else if (Array.isArray(v)) v = v[0];
    if (typeof v !== 'number' || isNaN(v) || v <= 0) return;
    this.nativeSetLineWidth(v);
    state(this).lineWidth = v;
  },
  get lineCap() { return state(this).lineCap; },
  set lineCap(v) {
    this.nativeSetLineCap(color.lineCapCode(v));
    state(this).lineCap = v;
  },
  get font() { return state(this).font; },
  set font(v) {
    var text = String(v);
    var s = state(this);
    var parsed = parseFont(text);
    s.font = text;
    if (parsed.family !== undefined && parsed.family !== s.lastFamily) {
      s.lastFamily = parsed.family;
      this.nativeSetFontPath(fontPathOf(parsed.family));
    }
    this.nativeSetFontInfo(parsed.size, text.indexOf('bold') >= 0, text.indexOf('italic') >= 0);
  },
  get textBaseline() { return state(this).textBaseline; },
  set textBaseline(v) {
    var s = state(this);
    if (v === s.textBaseline) return;
    s.textBaseline = v;
    this.nativeSetTextBaseline(v);
  },
  get textAlign() { return state(this).textAlign; },
  set textAlign(v) {
    var s = state(this);
    if (v === s.textAlign) return;
    s.textAlign = v;
    this.nativeSetTextAlign(v);
  },
  get globalAlpha() { return state(this).globalAlpha; },
  set globalAlpha(v) {
    var s = state(this);
    if (v === s.globalAlpha) return;
    s.globalAlpha = v;
    this.nativeSetGlobalAlpha(v);
  },
  get globalCompositeOperation() { return state(this).globalCompositeOperation; },
  set globalCompositeOperation(v) {
    var s = state(this);
    if (v === s.globalCompositeOperation || !Object.prototype.hasOwnProperty.call(compositeCodes, v)) return;
    s.globalCompositeOperation = v;
    this.nativeSetComposite(compositeCodes[v]);
  },
  setLineDash: function () {},
  arc: function (x, y, r, start, end, anticlockwise) {
    this.nativeArc(x, y, r, start, end, anticlockwise === undefined ? false : !!anticlockwise);
  },
  createLinearGradient: function (x0, y0, x1, y1) {
    return new CanvasGradient(0, [x0, y0, x1, y1].map(Number));
  },
  createRadialGradient: function (x0, y0, r0, x1, y1, r1) {
    return new CanvasGradient(1, [x0, y0, r0, x1, y1, r1].map(Number));
  },
  measureText: function (text) {
    return { width: this.nativeGetTextWidth(text) };
  },
  createImageData: function (w, h) {
    if (w && typeof w === 'object') {
      h = w.height;
      w = w.width;
    }
    return new ImageData(Number(w) || 1, Number(h) || 1);
  },
  getImageData: function (x, y, w, h) {
    var image = new ImageData(w, h);
    this.nativeGetImageData(x, y, image.width, image.height, image.data);
    return image;
  },
  putImageData: function (imageData, dx, dy, dirtyX, dirtyY, dirtyWidth, dirtyHeight) {
    if (!imageData || !imageData.data) return;
    var w = imageData.width;
    var h = imageData.height;
    this.nativePutImageData(imageData.data, w, h, dx, dy, dirtyX === undefined ? 0 : dirtyX | 0,
                            dirtyY === undefined ? 0 : dirtyY | 0, dirtyWidth === undefined ? w : dirtyWidth,
                            dirtyHeight === undefined ? h : dirtyHeight);
  },
  drawImage: function (source) {
    if (!source) throw new Error('INVALID_STATE_ERR');
    var count = arguments.length;
    var args = Array.prototype.slice.call(arguments, 1);
    if (source.nativeTypeMarker === 1) {
      if (count === 3 || count === 5 || count === 9) this.nativeDrawCanvas.apply(this, [source].concat(args));
      return;
    }
    if (source.nativeImage) {
      if (count === 3 || count === 5 || count === 9) {
        this.nativeDrawImage.apply(this, [source.nativeImage].concat(args));
        return;
      }
      throw new Error(count === 0 ? 'INVALID_STATE_ERR' : 'ARGUMENTS_NUMBER_ERR');
    }
  },
  getContextAttributes: function () {
    return { alpha: true };
  },
};

exports.install = function () {
  var cls = native.CanvasRenderingContext2D;
  if (!support.isClass(cls)) return null;
  cls.prototype.imageSmoothingEnabled = true;
  support.define(cls.prototype, members);

  native.fontMapping = fontMapping;
  if (native.mode !== 1) {
    if (!global.vorel) global.vorel = {};
    global.vorel.registerFontMapping = function (name, path) {
      fontMapping[name] = path;
      if (native.nativeRenderActive) native.nrSetCustomFont(name, path);
    };
  }
  return cls;
};
