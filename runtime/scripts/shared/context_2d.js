// The script side of CanvasRenderingContext2D: the browser-style state
// (styles, gradients, fonts, composite names, line width, cap and join)
// kept per context and passed to the native methods, image data, drawImage,
// and the font mapping of the game engine's namespace.
'use strict';
var native = require('native');
var global = require('global');
var support = require('class_support');
var color = require('color');
var cssFont = require('css_font');
var canvasContext = require('canvas_context');
var ImageData = require('image').ImageData;

var compositeCodes = {
  'source-over': 1, 'source-in': 2, 'source-out': 3, 'source-atop': 4, 'destination-over': 5,
  'destination-in': 6, 'destination-out': 7, 'destination-atop': 8, lighter: 9, copy: 10, xor: 11,
};
exports.compositeCodes = compositeCodes;

// The exception the standard names (IndexSizeError, SyntaxError...).
function namedError(name, message) {
  return new support.DOMException(message, name);
}

// A whole number as the browser takes a `long` it checks the range of: a
// value that is not finite, or outside 32 bits, is a TypeError.
function checkedLong(value, what) {
  var n = Math.trunc(Number(value));
  if (!isFinite(n)) throw new TypeError('The ' + what + ' is not a finite number.');
  if (n < -2147483648 || n > 2147483647) throw new TypeError('The ' + what + ' is outside the range of a long.');
  return n === 0 ? 0 : n;
}

// The whole width and height of an image data request, signed (w, h) and
// without sign (width, height); a zero size is an error.
function imageDataSize(w, h) {
  w = checkedLong(w, 'width');
  h = checkedLong(h, 'height');
  if (w === 0 || h === 0) throw namedError('IndexSizeError', 'The image data width or height is 0.');
  return { w: w, h: h, width: Math.abs(w), height: Math.abs(h) };
}

var needArguments = support.needArguments;

function allFinite(values) {
  for (var i = 0; i < values.length; ++i) {
    if (!isFinite(values[i])) return false;
  }
  return true;
}

// A colour text as a canvas takes it: "currentColor" is the canvas's own
// text colour, which the runtime keeps black as an unstyled canvas's is.
function canvasColor(text) {
  if (/^[ \t\n\f\r]*currentcolor[ \t\n\f\r]*$/i.test(text)) return 0x000000ff;
  return color.parseColor(text);
}

// --- gradients ---------------------------------------------------------------
// A gradient keeps the contexts it was given to as a style, so that a stop
// added later reaches the ones still using it. Pages get gradients from
// the context only: the class itself refuses `new`.
function CanvasGradient() {
  throw new TypeError('Illegal constructor');
}
function makeGradient(kind, geometry) {
  var gradient = Object.create(CanvasGradient.prototype);
  gradient._kind = kind;
  gradient._geometry = geometry;
  gradient._stops = [];
  gradient._contexts = [];
  return gradient;
}
Object.defineProperty(CanvasGradient.prototype, Symbol.toStringTag, { value: 'CanvasGradient', configurable: true });
support.define(CanvasGradient.prototype, {
  addColorStop: function (offset, text) {
    offset = Number(offset);
    if (!isFinite(offset)) throw new TypeError('The offset is not a finite number.');
    if (offset < 0 || offset > 1) throw namedError('IndexSizeError', 'The offset is outside 0 to 1.');
    var value = canvasColor(String(text));
    if (value === null) throw namedError('SyntaxError', 'The colour is not a CSS colour: ' + text);
    this._stops.push({ offset: offset, color: value });
    var gradient = this;
    this._contexts = this._contexts.filter(function (ctx) {
      var s = state(ctx);
      if (s.fillStyle === gradient) ctx.nativeSetFillStyle(gradient._kind, gradientBuffer(gradient));
      if (s.strokeStyle === gradient) ctx.nativeSetStrokeStyle(gradient._kind, gradientBuffer(gradient));
      return s.fillStyle === gradient || s.strokeStyle === gradient;
    });
  },
});
exports.CanvasGradient = CanvasGradient;

// Geometry floats, then per stop its offset (float) and colour (uint32),
// the stops in the order of their offsets (equal offsets as added).
function gradientBuffer(gradient) {
  var stops = gradient._stops.map(function (stop, i) {
    return { offset: stop.offset, color: stop.color, i: i };
  });
  stops.sort(function (a, b) {
    return a.offset - b.offset || a.i - b.i;
  });
  var words = gradient._geometry.length + stops.length * 2;
  var buffer = new ArrayBuffer(words * 4);
  var floats = new Float32Array(buffer);
  var uints = new Uint32Array(buffer);
  var i = 0;
  gradient._geometry.forEach(function (v) {
    floats[i++] = v;
  });
  stops.forEach(function (stop) {
    floats[i++] = stop.offset;
    uints[i++] = stop.color;
  });
  return buffer;
}
exports.gradientBuffer = gradientBuffer;

// --- per-context state ----------------------------------------------------------
// What the getters answer and what a set compares with. save() keeps a copy
// and restore() brings it back, as the native side does with its own state.
var STATE_DEFAULTS = {
  fillStyle: '#000000', strokeStyle: '#000000', font: '10px sans-serif', globalAlpha: 1,
  globalCompositeOperation: 'source-over', lineCap: 'butt', lineJoin: 'miter', lineWidth: 1, miterLimit: 10,
  textAlign: 'start',
  textBaseline: 'alphabetic', imageSmoothingEnabled: true,
};
// fillGiven / strokeGiven: the colour text last set and taken, and
// fillValue / strokeValue its colour (null while a gradient is in force),
// so a colour set again costs no call to the native side.
var STATE_KEYS = Object.keys(STATE_DEFAULTS).concat(['fontSet', 'fillGiven', 'fillValue', 'strokeGiven', 'strokeValue']);
// What the default font sets on the native side.
var DEFAULT_FONT_SET = { text: '10px sans-serif', size: 10, bold: false, italic: false, family: 'sans-serif' };

var states = new WeakMap();
// The context asked for last and its state: a page draws with one context
// for many calls in a row.
var lastContext = null;
var lastState = null;
function state(ctx) {
  if (ctx === lastContext) return lastState;
  var s = states.get(ctx);
  if (!s) {
    s = { saved: [], lastFamily: '' };
    STATE_KEYS.forEach(function (key) {
      s[key] = STATE_DEFAULTS[key];
    });
    s.fontSet = DEFAULT_FONT_SET;
    s.fillGiven = s.strokeGiven = null;
    s.fillValue = s.strokeValue = 0x000000ff;
    states.set(ctx, s);
  }
  lastContext = ctx;
  lastState = s;
  return s;
}

function forgetState(ctx) {
  states.delete(ctx);
  if (ctx === lastContext) lastContext = lastState = null;
}

function copyState(from, to) {
  STATE_KEYS.forEach(function (key) {
    to[key] = from[key];
  });
  return to;
}

// Colour texts already parsed, with the text the getter answers: a game
// sets the same few colours before every line it draws. Short texts only,
// and a bounded count, so odd scripts cannot make it hold much.
var parsedStyles = new Map();
var PARSED_STYLES_MAX = 256;
var PARSED_STYLE_TEXT_MAX = 64;

function parsedStyle(text) {
  var known = parsedStyles.get(text);
  if (known !== undefined) return known;
  var value = canvasColor(text);
  known = { value: value, text: value === null ? null : color.serializeColor(value) };
  if (text.length <= PARSED_STYLE_TEXT_MAX) {
    if (parsedStyles.size >= PARSED_STYLES_MAX) parsedStyles.clear();
    parsedStyles.set(text, known);
  }
  return known;
}

// A colour: the native side is told only when it differs from the one in
// force (games set the same few colours before every line they draw).
function setColourStyle(ctx, s, text, nativeName, key, givenKey, valueKey) {
  if (text === s[givenKey]) return;
  var parsed = parsedStyle(text);
  if (parsed.value === null) return;
  if (parsed.value !== s[valueKey]) ctx[nativeName](parsed.value);
  s[key] = parsed.text;
  s[givenKey] = text;
  s[valueKey] = parsed.value;
}

function setGradientStyle(ctx, s, gradient, nativeName, key, givenKey, valueKey) {
  if (gradient._kind !== 0 && gradient._kind !== 1) {
    console.error('unsupport gradient type');
    return;
  }
  ctx[nativeName](gradient._kind, gradientBuffer(gradient));
  s[key] = gradient;
  s[givenKey] = s[valueKey] = null;
  if (gradient._contexts.indexOf(ctx) < 0) gradient._contexts.push(ctx);
}

// fillStyle or strokeStyle set: a colour text or a gradient; anything else
// is ignored.
function setStyle(ctx, value, nativeName, key, givenKey, valueKey) {
  var s = state(ctx);
  if (typeof value === 'string') setColourStyle(ctx, s, value, nativeName, key, givenKey, valueKey);
  else if (value instanceof CanvasGradient) setGradientStyle(ctx, s, value, nativeName, key, givenKey, valueKey);
}

// The runtime's own font texts that CSS does not take: the first word
// with "px" in the first comma-separated part gives the size, and the
// text after that word (and the one character after it) the family, which
// must name a font the game registered or a font file ("20px res/a.ttf").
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

function isRegisteredFont(family) {
  return Object.prototype.hasOwnProperty.call(fontMapping, family);
}

function fontPathOf(family) {
  return isRegisteredFont(family) ? fontMapping[family] : family;
}

var FONT_FILE = /\.(ttf|otf|ttc|woff2?)$/i;

// The canvas's font size that relative sizes (em, %) count from: while it
// is in the document, its style's pixel size, else the document's 16px it
// inherits; a canvas outside the document counts from the default 10px.
function baseFontSize(ctx) {
  var canvas = ctx.canvas;
  var doc = global.document;
  var shown = canvas && doc && typeof doc.contains === 'function' && doc !== canvas && doc.contains(canvas);
  if (!shown) return 10;
  var given = canvas.style && /^[ ]*([0-9.]+)px[ ]*$/.exec(String(canvas.style.fontSize || ''));
  var size = given ? parseFloat(given[1]) : NaN;
  return size >= 0 && isFinite(size) ? size : 16;
}

// What a font text sets: {text the getter answers, size, bold, italic,
// family for the native side}, or null for a text that is no font.
// Fonts already resolved, by their text: a game sets the same few fonts
// before every line it draws. Short texts only, a bounded count, and only
// those whose size is absolute (a relative one depends on the canvas);
// registering a font empties it.
var resolvedFonts = new Map();
var RESOLVED_FONTS_MAX = 64;
var RESOLVED_FONT_TEXT_MAX = 128;
var RELATIVE_SIZE = /[0-9.](%|(r?em|ex|ch|vw|vh|vmin|vmax)\b)|\b(larger|smaller)\b/i;

function resolveFont(ctx, text) {
  var known = resolvedFonts.get(text);
  if (known !== undefined) return known;
  var font = resolveFontAnew(ctx, text);
  if (text.length <= RESOLVED_FONT_TEXT_MAX && !RELATIVE_SIZE.test(text)) {
    if (resolvedFonts.size >= RESOLVED_FONTS_MAX) resolvedFonts.clear();
    resolvedFonts.set(text, font);
  }
  return font;
}

function resolveFontAnew(ctx, text) {
  var view = { width: global.innerWidth || 0, height: global.innerHeight || 0 };
  var css = cssFont.parseCssFont(text, baseFontSize(ctx), view);
  if (css) {
    var family = cssFont.serializeFamilies(css.families);
    // A family the game registered keeps its file, however it is written.
    var own = parseFont(text).family;
    if (css.families.length === 1 && isRegisteredFont(css.families[0].name)) family = css.families[0].name;
    else if (own !== undefined && isRegisteredFont(own)) family = own;
    return { text: cssFont.serializeCssFont(css), size: css.size, bold: cssFont.isBoldWeight(css.weight),
             italic: css.style === 'italic', family: family };
  }
  var own = parseFont(text);
  if (own.family === undefined || !(isRegisteredFont(own.family) || FONT_FILE.test(own.family))) return null;
  return { text: text, size: own.size, bold: text.indexOf('bold') >= 0,
           italic: text.indexOf('italic') >= 0 || text.indexOf('oblique') >= 0, family: own.family };
}

var BASELINES = ['top', 'hanging', 'middle', 'alphabetic', 'ideographic', 'bottom'];
// measureText's fields in the order the context writes them.
var TEXT_METRICS = ['width', 'actualBoundingBoxLeft', 'actualBoundingBoxRight', 'actualBoundingBoxAscent',
                    'actualBoundingBoxDescent', 'fontBoundingBoxAscent', 'fontBoundingBoxDescent',
                    'alphabeticBaseline', 'hangingBaseline', 'ideographicBaseline'];
var textMetricsScratch = null;  // written by each measure, read at once
// The side each alignment puts the text's anchor on (text runs left to right).
var ALIGN_SIDES = { start: 'left', end: 'right', left: 'left', right: 'right', center: 'center' };

function applyFont(ctx, s) {
  var font = s.fontSet;
  if (font.family !== s.lastFamily) {
    s.lastFamily = font.family;
    ctx.nativeSetFontPath(fontPathOf(font.family));
  }
  ctx.nativeSetFontInfo(font.size, font.bold, font.italic);
}

// The 2D context members that stand over the native methods.
var members = {
  get fillStyle() { return state(this).fillStyle; },
  set fillStyle(v) { setStyle(this, v, 'nativeSetFillStyle', 'fillStyle', 'fillGiven', 'fillValue'); },
  get strokeStyle() { return state(this).strokeStyle; },
  set strokeStyle(v) { setStyle(this, v, 'nativeSetStrokeStyle', 'strokeStyle', 'strokeGiven', 'strokeValue'); },
  get lineWidth() { return state(this).lineWidth; },
  // A value that is not a finite number above 0 is ignored.
  set lineWidth(v) {
    v = Number(v);
    if (!(v > 0) || v === Infinity) return;
    this.nativeSetLineWidth(v);
    state(this).lineWidth = v;
  },
  get lineCap() { return state(this).lineCap; },
  set lineCap(v) {
    if (v !== 'butt' && v !== 'round' && v !== 'square') return;
    this.nativeSetLineCap(color.lineCapCode(v));
    state(this).lineCap = v;
  },
  get lineJoin() { return state(this).lineJoin; },
  set lineJoin(v) {
    if (v !== 'miter' && v !== 'round' && v !== 'bevel') return;
    this.nativeSetLineJoin(color.lineJoinCode(v));
    state(this).lineJoin = v;
  },
  get miterLimit() { return state(this).miterLimit; },
  set miterLimit(v) {
    v = Number(v);
    if (!(v > 0) || v === Infinity) return;
    this.nativeSetMiterLimit(v);
    state(this).miterLimit = v;
  },
  get font() { return state(this).font; },
  // A text that is no font (as CSS reads it) leaves the font as it was.
  set font(v) {
    var s = state(this);
    var font = resolveFont(this, String(v));
    if (!font) return;
    s.font = font.text;
    s.fontSet = font;
    applyFont(this, s);
  },
  get textBaseline() { return state(this).textBaseline; },
  set textBaseline(v) {
    var s = state(this);
    if (v === s.textBaseline || BASELINES.indexOf(v) < 0) return;
    s.textBaseline = v;
    this.nativeSetTextBaseline(v);
  },
  get textAlign() { return state(this).textAlign; },
  set textAlign(v) {
    var s = state(this);
    if (v === s.textAlign || !Object.prototype.hasOwnProperty.call(ALIGN_SIDES, v)) return;
    s.textAlign = v;
    this.nativeSetTextAlign(ALIGN_SIDES[v]);
  },
  get imageSmoothingEnabled() { return state(this).imageSmoothingEnabled; },
  set imageSmoothingEnabled(v) {
    var s = state(this);
    v = !!v;
    if (v === s.imageSmoothingEnabled) return;
    s.imageSmoothingEnabled = v;
    this.nativeSetImageSmoothing(v);
  },
  get globalAlpha() { return state(this).globalAlpha; },
  set globalAlpha(v) {
    var s = state(this);
    v = Number(v);
    if (v === s.globalAlpha || !(v >= 0 && v <= 1)) return;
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
  save: function () {
    var s = state(this);
    s.saved.push(copyState(s, {}));
    this.nativeSave();
  },
  // With nothing saved, nothing happens. The native side brings back its
  // own state; the text settings it does not keep are set again here.
  restore: function () {
    var s = state(this);
    if (!s.saved.length) return;
    var before = copyState(s, {});
    copyState(s.saved.pop(), s);
    this.nativeRestore();
    if (s.font !== before.font) applyFont(this, s);
    if (s.textAlign !== before.textAlign) this.nativeSetTextAlign(ALIGN_SIDES[s.textAlign]);
    if (s.textBaseline !== before.textBaseline) this.nativeSetTextBaseline(s.textBaseline);
    // A gradient may have had stops added since it was saved.
    if (s.fillStyle instanceof CanvasGradient) this.nativeSetFillStyle(s.fillStyle._kind, gradientBuffer(s.fillStyle));
    if (s.strokeStyle instanceof CanvasGradient) {
      this.nativeSetStrokeStyle(s.strokeStyle._kind, gradientBuffer(s.strokeStyle));
    }
  },
  // Not finite numbers add nothing; a negative radius is an error.
  arc: function (x, y, r, start, end, anticlockwise) {
    var numbers = [x, y, r, start, end].map(Number);
    if (!allFinite(numbers)) return;
    if (numbers[2] < 0) throw namedError('IndexSizeError', 'The radius provided (' + numbers[2] + ') is negative.');
    this.nativeArc(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], !!anticlockwise);
  },
  createLinearGradient: function (x0, y0, x1, y1) {
    var geometry = [x0, y0, x1, y1].map(Number);
    if (!allFinite(geometry)) throw new TypeError('A gradient coordinate is not a finite number.');
    return makeGradient(0, geometry);
  },
  createRadialGradient: function (x0, y0, r0, x1, y1, r1) {
    var geometry = [x0, y0, r0, x1, y1, r1].map(Number);
    if (!allFinite(geometry)) throw new TypeError('A gradient coordinate is not a finite number.');
    if (geometry[2] < 0 || geometry[5] < 0) throw namedError('IndexSizeError', 'A gradient radius is negative.');
    return makeGradient(1, geometry);
  },
  measureText: function (text) {
    var m = textMetricsScratch || (textMetricsScratch = new Float32Array(TEXT_METRICS.length));
    this.nativeMeasureText(text, m);
    var metrics = {};
    for (var i = 0; i < TEXT_METRICS.length; ++i) metrics[TEXT_METRICS[i]] = m[i];
    return metrics;
  },
  // A size is taken whole and without its sign; a zero size is an error.
  // One argument must be an image data, whose size is taken.
  createImageData: function (w, h) {
    if (!canvasContext.isKind(this, 2)) throw new TypeError("Failed to execute 'createImageData': Illegal invocation");
    needArguments(arguments.length, 1, 'createImageData');
    if (arguments.length === 1) {
      if (!(w instanceof ImageData)) throw new TypeError("Failed to execute 'createImageData': The argument is not an ImageData.");
      return new ImageData(w.width, w.height);
    }
    var size = imageDataSize(w, h);
    return new ImageData(size.width, size.height);
  },
  // A negative size reads the rectangle that extends the other way.
  getImageData: function (x, y, w, h) {
    needArguments(arguments.length, 4, 'getImageData');
    x = checkedLong(x, 'x');
    y = checkedLong(y, 'y');
    var size = imageDataSize(w, h);
    if (size.w < 0) x += size.w;
    if (size.h < 0) y += size.h;
    var image = new ImageData(size.width, size.height);
    this.nativeGetImageData(x, y, image.width, image.height, image.data);
    return image;
  },
  // (imageData, dx, dy) or with the dirty rectangle as well: an image data
  // of the page's own making or a number that is not a finite whole is
  // refused, as the browser does.
  putImageData: function (imageData, dx, dy, dirtyX, dirtyY, dirtyWidth, dirtyHeight) {
    var count = arguments.length;
    needArguments(count, 3, 'putImageData');
    if (count > 3 && count < 7) {
      throw new TypeError("Failed to execute 'putImageData': Valid arities are: [3, 7], but " + count +
                          ' arguments provided.');
    }
    if (!(imageData instanceof ImageData)) throw new TypeError("Failed to execute 'putImageData': The first argument is not an ImageData.");
    dx = checkedLong(dx, 'x');
    dy = checkedLong(dy, 'y');
    var w = imageData.width;
    var h = imageData.height;
    var dirty = count >= 7 ? [checkedLong(dirtyX, 'dirty x'), checkedLong(dirtyY, 'dirty y'),
                              checkedLong(dirtyWidth, 'dirty width'), checkedLong(dirtyHeight, 'dirty height')]
                           : [0, 0, w, h];
    this.nativePutImageData(imageData.data, w, h, dx, dy, dirty[0], dirty[1], dirty[2], dirty[3]);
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
  // The native save and restore, which the members below stand over.
  cls.prototype.nativeSave = cls.prototype.save;
  cls.prototype.nativeRestore = cls.prototype.restore;
  support.define(cls.prototype, members);

  // Setting the canvas's size starts its context over (the native side
  // does its own part): the kept state goes back to the defaults.
  native.onCanvasSizeSet = function (canvas) {
    var ctx = canvasContext.contextOf(canvas);
    if (ctx) forgetState(ctx);
  };

  native.fontMapping = fontMapping;
  if (native.mode !== 1) {
    if (!global.vorel) global.vorel = {};
    global.vorel.registerFontMapping = function (name, path) {
      fontMapping[name] = path;
      resolvedFonts.clear();
      if (native.nativeRenderActive) native.nrSetCustomFont(name, path);
    };
  }
  return cls;
};
