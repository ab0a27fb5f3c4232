// The video element over the runtime's NativeVideo, laid under the game
// (absolutely placed at z-index -88888).
'use strict';
var native = require('native');
var support = require('class_support');
var style = require('style');
var download = require('download');
var timers = require('timers');
var canPlayType = require('audio').canPlayType;

var players = new WeakMap();
// Per element: whether a set source still waits for its load, and the
// number of the latest load (an older download arriving late is dropped).
var loadsOf = new WeakMap();

function pendingLoad(element) {
  var loads = loadsOf.get(element);
  if (!loads) {
    loads = { wanted: false, count: 0 };
    loadsOf.set(element, loads);
  }
  return loads;
}

function player(element) {
  var p = players.get(element);
  if (!p && support.isClass(native.NativeVideo)) {
    p = new native.NativeVideo();
    players.set(element, p);
  }
  return p;
}

function forward(name, writable) {
  var d = {
    get: function () {
      var p = player(this);
      return p ? p[name] : undefined;
    },
  };
  d.set = writable
    ? function (v) {
      var p = player(this);
      if (p) p[name] = v;
    }
    : function () {};
  return d;
}

var members = {
  nativeDomInit: function () {
    style.ensureStyle(this);
    this.style.position = 'absolute';
    this.style.top = '0px';
    this.style.left = '0px';
    this.style.zIndex = '-88888';
    // A build without native video still gives pages a video element
    // (engines probe one for formats at start-up); it just plays nothing.
    player(this);
    this.status = 0;
  },
  get src() {
    return this._path === undefined ? '' : this._path;
  },
  // A new source loads by itself once the page's script has run, unless
  // the script calls load() (or play()) first.
  set src(v) {
    Object.defineProperty(this, '_path', { value: v, writable: true, configurable: true });
    var element = this;
    var loads = pendingLoad(this);
    loads.wanted = true;
    timers.setTimeout(function () {
      if (loads.wanted) element.load();
    }, 0);
  },
  load: function () {
    var element = this;
    var path = this.src;
    var loads = pendingLoad(this);
    loads.wanted = false;
    var ticket = ++loads.count;
    if (path === '') return;
    download.download(String(path), function (file) {
      var p = player(element);
      if (!p || loads.count !== ticket) return;
      p.src = file;
      p.load();
    }, function () {});
  },
  // Before the video can play, it plays once it can (loading it first when
  // nothing loaded it yet).
  play: function () {
    if (pendingLoad(this).wanted) this.load();
    var p = player(this);
    if (p) p.play();
  },
  pause: function () {
    var p = player(this);
    if (p) p.pause();
  },
  addEventListener: function (type, listener) {
    var p = player(this);
    if (p) p.addEventListener(type, listener);
  },
  removeEventListener: function (type, listener) {
    var p = player(this);
    if (p) p.removeEventListener(type, listener);
  },
  setAttribute: function (name, value) {
    this[name] = value;
  },
  removeAttribute: function (name) {
    this[name] = undefined;
  },
  canPlayType: function (type) {
    return canPlayType(type, true);
  },
  cloneNode: function () {
    var doc = native.global && native.global.document;
    return doc && typeof doc.createElement === 'function' ? doc.createElement('video') : null;
  },
  controls: undefined,
  loop: undefined,
};
['currentTime', 'volume', 'width', 'height'].forEach(function (name) {
  Object.defineProperty(members, name, Object.assign({ configurable: true, enumerable: true }, forward(name, true)));
});
Object.defineProperty(members, 'duration', Object.assign({ configurable: true }, forward('duration', false)));
// The size of the video's pictures, 0 until it has loaded.
Object.defineProperty(members, 'videoWidth', Object.assign({ configurable: true }, forward('videoWidth', false)));
Object.defineProperty(members, 'videoHeight', Object.assign({ configurable: true }, forward('videoHeight', false)));

exports.install = function () {
  var Video = native.HTMLVideoElement;
  if (support.isClass(Video)) support.define(Video.prototype, members);
};
