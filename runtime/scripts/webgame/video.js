// The video element over the runtime's NativeVideo, laid under the game
// (absolutely placed at z-index -88888). The element keeps paused and
// ended as the web's media elements do and sends their events: play and
// playing when playback starts, pause, then ended at the end (where
// currentTime stays), canplay and error from the player or from a source
// that cannot be downloaded (error then holds the web's MediaError code 4).
// play() answers a promise kept once playback starts.
'use strict';
var native = require('native');
var support = require('class_support');
var style = require('style');
var download = require('download');
var timers = require('timers');
var target = require('event_target');
var global = require('global');
var canPlayType = require('audio').canPlayType;
var settlePlays = require('audio').settlePlays;
var sourceError = require('audio').sourceError;
var DOMException = support.DOMException;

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

// What the page reads of the element's playback: paused and ended, whether
// the loaded video can play, whether a play waits for it, and the play()
// promises not yet settled.
function playback(element) {
  var r = target.record(element);
  if (!r.video) r.video = { paused: true, ended: false, ready: false, starting: false, plays: [], error: null };
  return r.video;
}

// Playback has begun: playing, then the promises, as browsers keep them.
function startedLater(element, state) {
  state.starting = false;
  timers.setTimeout(function () {
    target.fire(element, 'playing');
    settlePlays(state, true);
  }, 0);
}

function onCanplay(element) {
  var state = playback(element);
  state.ready = true;
  target.fire(element, 'canplay');
  if (state.starting && !state.paused) startedLater(element, state);
}

function onEnded(element) {
  var state = playback(element);
  state.starting = false;
  state.ended = true;
  if (!state.paused) {
    state.paused = true;
    target.fire(element, 'pause');
  }
  target.fire(element, 'ended');
}

function onError(element) {
  var state = playback(element);
  state.ready = false;
  state.starting = false;
  state.error = sourceError();
  settlePlays(state, false, new DOMException('Failed to load because no supported source was found.',
                                            'NotSupportedError'));
  target.fire(element, 'error');
}

function player(element) {
  var p = players.get(element);
  if (!p && support.isClass(native.NativeVideo)) {
    p = new native.NativeVideo();
    players.set(element, p);
    p.addEventListener('canplay', function () { onCanplay(element); });
    p.addEventListener('ended', function () { onEnded(element); });
    p.addEventListener('error', function () { onError(element); });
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
    // The player goes on (or not) with the new video once it can play.
    var state = playback(this);
    state.ready = false;
    state.ended = false;
    state.error = null;
    if (!state.paused) state.starting = true;
    var ticket = ++loads.count;
    if (path === '') return;
    download.download(String(path), function (file) {
      var p = player(element);
      if (!p || loads.count !== ticket) return;
      p.src = file;
      p.load();
    }, function () {
      if (loads.count === ticket) onError(element);
    });
  },
  // Before the video can play, it plays once it can (loading it first when
  // nothing loaded it yet).
  play: function () {
    if (pendingLoad(this).wanted) this.load();
    var state = playback(this);
    var promise = new global.Promise(function (resolve, reject) {
      state.plays.push({ resolve: resolve, reject: reject });
    });
    if (state.paused) {
      // An ended video plays again from its start.
      state.paused = false;
      state.ended = false;
      target.fireLater(this, 'play');
      if (state.ready) startedLater(this, state);
      else state.starting = true;
    } else if (!state.starting) {
      startedLater(this, state);
    }
    var p = player(this);
    if (p) p.play();
    return promise;
  },
  pause: function () {
    var p = player(this);
    if (p) p.pause();
    var state = playback(this);
    if (state.paused) return;
    state.paused = true;
    state.starting = false;
    settlePlays(state, false, new DOMException('The play() request was interrupted by a call to pause().',
                                              'AbortError'));
    target.fireLater(this, 'pause');
  },
  get paused() {
    return playback(this).paused;
  },
  get ended() {
    return playback(this).ended;
  },
  get error() {
    return playback(this).error;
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
Object.defineProperty(members, 'currentTime', {
  configurable: true,
  enumerable: true,
  get: function () {
    var p = player(this);
    return p ? p.currentTime : undefined;
  },
  set: function (v) {
    var p = player(this);
    if (p) p.currentTime = v;
    playback(this).ended = false;
  },
});
['volume', 'width', 'height'].forEach(function (name) {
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
