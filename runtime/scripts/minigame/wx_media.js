// wx.createInnerAudioContext over the runtime's NativeAudio. A source is
// made a file on disk first (package files are copied out, downloads land
// in user://tmp), then loaded natively; the native object's events go to
// the context's on<Event> listeners.
'use strict';
var native = require('native');
var calls = require('wx_calls');
var files = require('wx_files');

var EVENTS = ['Canplay', 'Play', 'Pause', 'Stop', 'Ended', 'TimeUpdate', 'Error', 'Waiting', 'Seeking', 'Seeked'];
// NativeAudio's callback names for the events above.
var NATIVE_NAMES = {
  onCanplay: 'Canplay', onPlay: 'Play', onPause: 'Pause', onStop: 'Stop', onEnd: 'Ended',
  onTimeUpdate: 'TimeUpdate', onError: 'Error', onWaiting: 'Waiting', onSeeking: 'Seeking', onSeeked: 'Seeked',
};

var live = new Set();

function InnerAudioContext() {
  var self = this;
  this._src = '';
  this._startTime = 0;
  this._listeners = {};
  this._sound = new native.NativeAudio();
  this._destroyed = false;
  this._loading = 0;
  EVENTS.forEach(function (e) {
    self._listeners[e] = new calls.Listeners();
  });
  var callbacks = {};
  Object.keys(NATIVE_NAMES).forEach(function (method) {
    callbacks[method] = function () {
      var event = NATIVE_NAMES[method];
      calls.later(function () {
        if (self._destroyed) return;
        self._listeners[event].emit(event === 'Error' ? { errMsg: 'audio error', errCode: -1 } : {});
      });
    };
  });
  this._sound.setCallbackObject(callbacks);
  this.obeyMuteSwitch = true;
  live.add(this);
}

Object.defineProperties(InnerAudioContext.prototype, {
  src: {
    get: function () {
      return this._src;
    },
    set: function (value) {
      if (this._destroyed) return;
      var src = String(value === undefined || value === null ? '' : value);
      this._src = src;
      if (src === '') return;
      var self = this;
      var ticket = ++this._loading;
      files.fetchFile(src, true, function (path) {
        if (self._destroyed || ticket !== self._loading) return;
        self._sound.load(path);
        if (self._startTime > 0) self._sound.currentTime = self._startTime;
      }, function () {
        if (self._destroyed || ticket !== self._loading) return;
        self._sound.onLoadError();
      });
    },
    enumerable: true,
  },
  startTime: {
    get: function () {
      return this._startTime;
    },
    set: function (v) {
      var n = Number(v);
      this._startTime = n > 0 ? n : 0;
    },
    enumerable: true,
  },
  autoplay: {
    get: function () {
      return this._sound.autoplay;
    },
    set: function (v) {
      this._sound.autoplay = !!v;
    },
    enumerable: true,
  },
  loop: {
    get: function () {
      return this._sound.loop;
    },
    set: function (v) {
      this._sound.loop = !!v;
    },
    enumerable: true,
  },
  volume: {
    get: function () {
      return this._sound.volume;
    },
    set: function (v) {
      var n = Number(v);
      if (!(n >= 0)) n = 0;
      this._sound.volume = n > 1 ? 1 : n;
    },
    enumerable: true,
  },
  duration: {
    get: function () {
      return this._sound.duration;
    },
    enumerable: true,
  },
  currentTime: {
    get: function () {
      return this._sound.currentTime;
    },
    enumerable: true,
  },
  paused: {
    get: function () {
      return this._sound.paused;
    },
    enumerable: true,
  },
  buffered: {
    get: function () {
      return this._sound.buffered;
    },
    enumerable: true,
  },
});

InnerAudioContext.prototype.play = function () {
  if (!this._destroyed) this._sound.play();
};
InnerAudioContext.prototype.pause = function () {
  if (!this._destroyed) this._sound.pause();
};
InnerAudioContext.prototype.stop = function () {
  if (!this._destroyed) this._sound.stop();
};
InnerAudioContext.prototype.seek = function (position) {
  var n = Number(position);
  if (!this._destroyed && n >= 0) this._sound.currentTime = n;
};
InnerAudioContext.prototype.destroy = function () {
  if (this._destroyed) return;
  this._destroyed = true;
  this._sound.destroy();
  live.delete(this);
};
EVENTS.forEach(function (event) {
  InnerAudioContext.prototype['on' + event] = function (fn) {
    this._listeners[event].on(fn);
    if (event === 'TimeUpdate' && this._listeners[event].count() === 1) this._sound.onSetTimeCallback(true);
  };
  InnerAudioContext.prototype['off' + event] = function (fn) {
    var had = this._listeners[event].count();
    this._listeners[event].off(fn);
    if (event === 'TimeUpdate' && had > 0 && this._listeners[event].count() === 0) this._sound.onSetTimeCallback(false);
  };
});

exports.InnerAudioContext = InnerAudioContext;
exports.liveCount = function () {
  return live.size;
};

exports.install = function (wx) {
  wx.createInnerAudioContext = function () {
    return new InnerAudioContext();
  };
};
