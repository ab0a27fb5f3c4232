// The rendering contexts of canvas elements: one per canvas, made natively
// with the attribute bits, registered with the GL batch writer when
// batching, and the canvas's temporary image files. Both built-in scripts
// put these members on the runtime's canvas class.
'use strict';
var native = require('native');
var support = require('class_support');

var contexts = new WeakMap();
// Context -> its canvas, read by the contexts' read-only `canvas`.
var canvases = new WeakMap();
// Set by the GL batch writer: the batch id of a new context.
var batchIdOf = null;

exports.setBatchIdProvider = function (fn) {
  batchIdOf = typeof fn === 'function' ? fn : null;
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
exports.isKind = isKind;

// The context a canvas already made, or undefined.
exports.contextOf = function (canvas) {
  return contexts.get(canvas);
};

// A context's `canvas` is read-only and always its own canvas, as in the
// browser: a getter on the prototypes, so an assignment does not stick (and
// throws in strict code).
exports.install = function () {
  [native.WebGLRenderingContext, native.CanvasRenderingContext2D].forEach(function (cls) {
    if (!support.isClass(cls)) return;
    Object.defineProperty(cls.prototype, 'canvas', {
      configurable: true,
      enumerable: true,
      get: function () {
        return canvases.get(this) || null;
      },
    });
  });
};

exports.members = {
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
    canvases.set(context, this);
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
};
