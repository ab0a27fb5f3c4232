// Image (also HTMLImageElement) over the runtime's native Image, and
// ImageData. Elements that ask for one URL while it downloads share the
// download and all load from the same file.
'use strict';
var native = require('native');
var global = require('global');
var support = require('class_support');
var target = require('event_target');
var download = require('download');
var blob = require('blob');
var timers = require('timers');
var pageLoad = require('page_load');
var Blob = blob.Blob;

// URL -> the elements waiting for its download.
var downloads = new Map();
// fetch(url, done(path), fail()): how a URL becomes a local file. The web
// adapter downloads through the disk cache; the mini-game API reads its
// package and user files and downloads the rest (setFetcher).
var fetch = function (url, done, fail) {
  download.download(url, done, fail);
};
exports.setFetcher = function (fn) {
  if (typeof fn === 'function') fetch = fn;
};
// resolve(text): the address a src reads back as. The web adapter gives
// the absolute address against the page's, as the browser reads it; the
// mini-game API reads back what was set.
var resolveAddress = function (text) {
  return text;
};
exports.setAddressResolver = function (fn) {
  if (typeof fn === 'function') resolveAddress = fn;
};


// The game engine's own Base64 encoder when it has one.
function engineBase64(data) {
  var ns = global.vorel;
  if (ns && ns.Base64Util && typeof ns.Base64Util.encode === 'function') return ns.Base64Util.encode(data);
  return blob.base64(new Uint8Array(data));
}

// new Image(width, height) gives the element a display size, as the
// width and height attributes do.
function HTMLImageElement(width, height) {
  if (!(this instanceof HTMLImageElement)) {
    throw new TypeError("Failed to construct 'Image': Please use the 'new' operator.");
  }
  var element = this;
  var image = new native.Image();
  image.nativeId = image.imageId;
  image.element = element;
  image.onload = target.fromRuntime(function () {
    settled(element, 'load');
  });
  image.onerror = target.fromRuntime(function () {
    settled(element, 'error');
  });
  // An image without a source, and one whose loading ended (loaded or
  // failed), is complete, as the web's are.
  this.complete = true;
  this.style = {};
  this.nativeImage = image;
  this.$nrImageId = image.imageId;
  // src, the display size given (null: the picture's) and the number of
  // the latest src, by which a download that finishes after the src was
  // replaced is dropped.
  // given: a src was set (before that it reads ""). broken: the latest
  // src failed, so the element has no picture. turn: the element's place
  // among those of one download while its load runs (settled() below).
  // hold: the element's hold on the window's load event while its load
  // runs (page_load).
  Object.defineProperty(this, '_src', { value: { src: '', given: false, width: null, height: null, load: 0,
                                                 broken: false, turn: null, hold: null }, writable: false });
  if (width !== undefined) this.width = width;
  if (height !== undefined) this.height = height;
}
target.install(HTMLImageElement.prototype);

// An element's load ended: its event fires, unless it shares a download
// with elements that asked before it and have not fired yet; then it waits
// for them, so elements of one download fire in the order they asked, as
// the browser's do, whichever decode ends first.
function settled(element, type) {
  var turn = element._src.turn;
  if (!turn) {
    fireEnd(element, type);
    return;
  }
  element._src.turn = null;
  turn.entry.result = type;
  fireInOrder(turn.group);
}

function fireInOrder(group) {
  while (group.length && group[0].result) {
    var w = group.shift();
    fireEnd(w.element, w.result);
  }
}

// An element that takes another src leaves its place in the order.
function leaveTurn(element) {
  var turn = element._src.turn;
  if (!turn) return;
  element._src.turn = null;
  turn.group.splice(turn.group.indexOf(turn.entry), 1);
  fireInOrder(turn.group);
}

// The end of an element's load: complete, with its picture or broken.
function fireEnd(element, type) {
  if (type === 'load') {
    element._src.broken = false;
    element.complete = true;
  } else {
    fail(element);
  }
  target.fire(element, type);
  releaseHold(element);
}

// The window's load waits for the element's new load instead of the one
// it had under way, if any.
function holdAnew(element) {
  releaseHold(element);
  element._src.hold = pageLoad.hold();
}

// The window's load no longer waits for this element.
function releaseHold(element) {
  var release = element._src.hold;
  element._src.hold = null;
  if (release) release();
}

// The element's src failed before any download: its error comes in a
// task of its own.
function failLater(element) {
  fail(element);
  timers.setTimeout(target.fromRuntime(function () {
    fireEnd(element, 'error');
  }), 0);
}

// The element's src failed: it is complete, without a picture (its size
// reads 0 until a src loads), as the web's broken images are.
function fail(element) {
  element._src.broken = true;
  element.complete = true;
}

// Each waiting element is {element, load}: the download reaches it only
// while that src is still its latest.
function loadUrl(element, url) {
  var entry = { element: element, load: element._src.load };
  var waiting = downloads.get(url);
  if (waiting) {
    waiting.push(entry);
    return;
  }
  waiting = [entry];
  downloads.set(url, waiting);
  function current() {
    return waiting.filter(function (w) {
      return w.element._src.load === w.load;
    });
  }
  fetch(url, function (path) {
    downloads.delete(url);
    var group = current();
    group.forEach(function (w) {
      if (group.length > 1) w.element._src.turn = { group: group, entry: w };
      w.element.nativeImage.loadByPath(path);
    });
  }, target.fromRuntime(function () {
    downloads.delete(url);
    current().forEach(function (w) {
      fireEnd(w.element, 'error');
    });
  }));
}

// A blob's bytes as a picture: one without a type (a request's answer kept
// as a blob) is read as a picture all the same.
function loadBlob(element, data) {
  element.nativeImage.loadByBase64('data:' + (data.type || 'image/png') + ';base64,' + engineBase64(data.data));
}

// A blob: URL loads its blob's bytes; one that names no blob (revoked)
// fails, as a missing file does.
function loadObjectUrl(element, url) {
  var named = blob.blobOfUrl(url);
  if (named) {
    loadBlob(element, named);
    return;
  }
  failLater(element);
}

// A display size as the width and height attributes take it.
function displaySize(value) {
  var n = Number(value) >>> 0;
  return n > 2147483647 ? 0 : n;
}

support.define(HTMLImageElement.prototype, {
  get src() {
    var src = this._src.src;
    return typeof src === 'string' && this._src.given ? resolveAddress(src) : src;
  },
  set src(value) {
    leaveTurn(this);
    if (value === '') {
      // No picture to load: the load that was under way is dropped and
      // the element fails, as a loader waiting for load or error expects.
      this._src.src = '';
      this._src.given = true;
      ++this._src.load;
      holdAnew(this);
      failLater(this);
      return;
    }
    if (!value) return;
    holdAnew(this);
    this._src.given = true;
    this.complete = false;
    this._src.src = value;
    ++this._src.load;
    if (typeof value === 'string') {
      if (blob.isBlobUrl(value)) {
        loadObjectUrl(this, value);
        return;
      }
      if (value.indexOf('base64,') >= 0) this.nativeImage.loadByBase64(value);
      else loadUrl(this, value);
      return;
    }
    if (value instanceof Blob || (typeof value === 'object' && value.data instanceof ArrayBuffer)) {
      loadBlob(this, value);
      return;
    }
    // Anything else names a URL by its text.
    loadUrl(this, String(value));
  },
  // The display size when one was given, otherwise the loaded picture's
  // (naturalWidth and naturalHeight).
  get width() {
    return this._src.width === null ? this.naturalWidth : this._src.width;
  },
  set width(v) {
    this._src.width = displaySize(v);
  },
  get height() {
    return this._src.height === null ? this.naturalHeight : this._src.height;
  },
  set height(v) {
    this._src.height = displaySize(v);
  },
  get naturalWidth() {
    return this._src.broken ? 0 : this.nativeImage.width;
  },
  get naturalHeight() {
    return this._src.broken ? 0 : this.nativeImage.height;
  },
  setAttribute: function () {},
});

function imageDataError(name, message) {
  return new support.DOMException("Failed to construct 'ImageData': " + message, name);
}

// new ImageData(width, height), or new ImageData(pixels, width[, height])
// over the page's own pixel array (kept, not copied), whose length gives
// the height.
function ImageData(width, height) {
  if (!(this instanceof ImageData)) {
    throw new TypeError("Failed to construct 'ImageData': Please use the 'new' operator.");
  }
  if (width instanceof Uint8ClampedArray) {
    var pixels = width;
    var columns = Math.floor(Number(height)) || 0;
    if (pixels.length === 0 || pixels.length % 4 !== 0) {
      throw imageDataError('InvalidStateError', 'The input data length is not a multiple of 4.');
    }
    if (columns <= 0) throw imageDataError('IndexSizeError', 'The source width is zero or not a number.');
    if ((pixels.length / 4) % columns !== 0) {
      throw imageDataError('IndexSizeError', 'The input data length is not a multiple of (4 * width).');
    }
    var rows = pixels.length / 4 / columns;
    if (arguments.length > 2 && (Math.floor(Number(arguments[2])) || 0) !== rows) {
      throw imageDataError('IndexSizeError', 'The input data length is not equal to (4 * width * height).');
    }
    this[WIDTH] = columns;
    this[HEIGHT] = rows;
    this[PIXELS] = pixels;
    return;
  }
  var w = Math.max(0, Math.floor(Number(width)) || 0);
  var h = Math.max(0, Math.floor(Number(height)) || 0);
  this[WIDTH] = w;
  this[HEIGHT] = h;
  this[PIXELS] = new Uint8ClampedArray(w * h * 4);
}
// Width, height and the pixel array are read-only, as in the browser: an
// assignment to them does not stick.
var WIDTH = Symbol('width');
var HEIGHT = Symbol('height');
var PIXELS = Symbol('data');
Object.defineProperties(ImageData.prototype, {
  width: { get: function () { return this[WIDTH]; }, enumerable: true, configurable: true },
  height: { get: function () { return this[HEIGHT]; }, enumerable: true, configurable: true },
  data: { get: function () { return this[PIXELS]; }, enumerable: true, configurable: true },
});
Object.defineProperty(ImageData.prototype, Symbol.toStringTag, { value: 'ImageData', configurable: true });

exports.HTMLImageElement = HTMLImageElement;
exports.ImageData = ImageData;
exports.downloadingCount = function () {
  return downloads.size;
};
