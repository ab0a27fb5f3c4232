// Audio over the runtime's NativeAudio: the file is downloaded first and
// then loaded natively; the native object's events become DOM events, fired
// from a timer callback.
'use strict';
var native = require('native');
var support = require('class_support');
var target = require('event_target');
var download = require('download');

var NOT_LOADED = 0;
var DOWNLOADING = 1;
var DOWNLOADED = 2;

var eventNames = {
  onCanplay: 'canplaythrough', onPlay: 'play', onPause: 'pause', onStop: 'stop', onEnd: 'ended',
  onTimeUpdate: 'timeupdate', onError: 'error', onWaiting: 'waiting', onSeeking: 'seeking', onSeeked: 'seeked',
};

function hidden(audio) {
  return target.record(audio).audio;
}

function Audio(src) {
  if (!(this instanceof Audio)) throw new TypeError("Failed to construct 'Audio': Please use the 'new' operator.");
  var audio = this;
  var sound = new native.NativeAudio();
  var callbacks = {};
  Object.keys(eventNames).forEach(function (method) {
    callbacks[method] = function () {
      target.fireLater(audio, eventNames[method]);
    };
  });
  target.record(this).audio = {
    source: undefined, path: undefined, state: NOT_LOADED, sound: sound, status: undefined, callbacks: callbacks,
  };
  if (typeof sound.setCallbackObject === 'function') sound.setCallbackObject(callbacks);
  if (src !== undefined && src !== null && src !== '') setSource(this, src);
}
target.install(Audio.prototype);

function setSource(audio, src) {
  var h = hidden(audio);
  h.source = src;
  h.path = src;
  if (h.state !== NOT_LOADED) return;
  h.state = DOWNLOADING;
  download.download(String(src), function (path) {
    h.state = DOWNLOADED;
    h.status = 200;
    h.path = path;
    h.sound.load(path);
  }, function (url, code) {
    h.state = NOT_LOADED;
    h.status = code;
    h.sound.onLoadError();
  });
}

function soundProperty(name, writable) {
  var d = {
    get: function () {
      return hidden(this).sound[name];
    },
  };
  d.set = writable
    ? function (v) {
      hidden(this).sound[name] = v;
    }
    : function () {};
  return d;
}

var members = {
  get src() {
    var s = hidden(this).source;
    return s === undefined ? '' : s;
  },
  // Only the first source counts; a later one is ignored.
  set src(value) {
    if (hidden(this).source !== undefined) return;
    if (value === undefined || value === null || value === '') return;
    setSource(this, value);
  },
  play: function () {
    hidden(this).sound.play();
  },
  pause: function () {
    hidden(this).sound.pause();
  },
  load: function () {},
  cloneNode: function () {
    var h = hidden(this);
    var copy = new Audio();
    var c = hidden(copy);
    if (h.state === DOWNLOADED) c.state = DOWNLOADED;
    if (h.source !== undefined) setSource(copy, h.source);
    if (h.state === DOWNLOADED) {
      c.path = h.path;
      c.sound.load(h.path);
    }
    return copy;
  },
  // "timeupdate" is sent by the native object only while someone listens.
  addEventListener: function (type, listener) {
    var before = target.listenerCount(this, type);
    target.addEventListener.call(this, type, listener);
    if (type === 'timeupdate' && target.listenerCount(this, type) > before) hidden(this).sound.onSetTimeCallback(true);
  },
  removeEventListener: function (type, listener) {
    var before = target.listenerCount(this, type);
    target.removeEventListener.call(this, type, listener);
    if (type === 'timeupdate' && target.listenerCount(this, type) < before) hidden(this).sound.onSetTimeCallback(false);
  },
};
Object.defineProperty(members, 'duration', Object.assign({ configurable: true }, soundProperty('duration', false)));
['currentTime', 'volume', 'loop', 'autoplay'].forEach(function (name) {
  Object.defineProperty(members, name, Object.assign({ configurable: true }, soundProperty(name, true)));
});
Object.defineProperty(members, 'paused', Object.assign({ configurable: true }, soundProperty('paused', false)));
support.define(Audio.prototype, members);

exports.Audio = Audio;
exports.stateOf = function (audio) {
  var h = hidden(audio);
  return h ? h.state : -1;
};
