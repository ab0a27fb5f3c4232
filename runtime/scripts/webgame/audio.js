// Audio over the runtime's NativeAudio: the file is downloaded first and
// then loaded natively; the native object's events become DOM events, fired
// from a timer callback. A new source replaces the sound (a download still
// running for the old one is dropped when it arrives). play() answers a
// promise that is kept when playback starts and broken when the sound
// cannot play or a pause or new source comes first.
'use strict';
var native = require('native');
var support = require('class_support');
var target = require('event_target');
var download = require('download');
var global = require('global');
var timers = require('timers');
var DOMException = support.DOMException;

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
  var h = {
    source: undefined, path: undefined, state: NOT_LOADED, sound: sound, status: undefined, callbacks: callbacks,
    generation: 0, failed: false, plays: [], ended: false, playAnnounced: false, loaded: false, volume: 1,
    muted: false,
  };
  // Loaded: the length is known from here on, and the events a browser
  // sends as it learns it come before canplaythrough.
  callbacks.onCanplay = function () {
    h.loaded = true;
    ['durationchange', 'loadedmetadata', 'loadeddata', 'canplay', 'canplaythrough'].forEach(function (type) {
      target.fireLater(audio, type);
    });
  };
  // The play event comes when play() is called, as in browsers (play() says
  // so, and the sound may still be loading); playback starting sends
  // playing, then the promise is kept. A start play() did not ask for
  // (autoplay) sends play first.
  callbacks.onPlay = function () {
    if (!h.playAnnounced) target.fireLater(audio, 'play');
    h.playAnnounced = false;
    target.fireLater(audio, 'playing');
    timers.setTimeout(function () {
      settlePlays(h, true);
    }, 0);
  };
  // At its end a sound stays there: currentTime reads the duration, ended
  // is true, and it pauses (a pause event, then ended) until played again.
  callbacks.onEnd = function () {
    h.ended = true;
    target.fireLater(audio, 'pause');
    target.fireLater(audio, 'ended');
  };
  callbacks.onError = function () {
    h.failed = true;
    h.playAnnounced = false;
    settlePlays(h, false, new DOMException('Failed to load because no supported source was found.',
                                           'NotSupportedError'));
    target.fireLater(audio, 'error');
  };
  target.record(this).audio = h;
  if (typeof sound.setCallbackObject === 'function') sound.setCallbackObject(callbacks);
  if (src !== undefined && src !== null && src !== '') {
    setSource(this, src);
  } else if (src === '') {
    // An empty source is no source a browser can load: an error.
    h.failed = true;
    target.fireLater(audio, 'error');
  }
}
target.install(Audio.prototype);

// Keeps (or breaks, with the reason) the promises of the play() calls
// waiting for playback.
function settlePlays(h, started, reason) {
  var plays = h.plays;
  h.plays = [];
  plays.forEach(function (p) {
    if (started) p.resolve();
    else p.reject(reason);
  });
}
exports.settlePlays = settlePlays;

// The web's MediaError of a source that cannot be loaded or played
// (MEDIA_ERR_SRC_NOT_SUPPORTED), which media elements hold after their
// error event.
function sourceError() {
  return { code: 4, message: 'MEDIA_ELEMENT_ERROR: Format error' };
}
exports.sourceError = sourceError;

// A native object of its own for a new source: the old sound stops at
// once, and a play() before the new file arrives waits for it (the old
// object would start the old sound, or count as playing and start nothing).
function replaceSound(audio, h) {
  var old = h.sound;
  var sound = new native.NativeAudio();
  sound.loop = old.loop;
  sound.autoplay = old.autoplay;
  sound.volume = old.volume;
  for (var n = target.listenerCount(audio, 'timeupdate'); n > 0; --n) sound.onSetTimeCallback(true);
  old.destroy();
  if (typeof sound.setCallbackObject === 'function') sound.setCallbackObject(h.callbacks);
  h.sound = sound;
}

function setSource(audio, src) {
  var h = hidden(audio);
  var generation = ++h.generation;
  if (h.plays.length > 0) {
    settlePlays(h, false, new DOMException('The play() request was interrupted by a new load request.', 'AbortError'));
  }
  if (h.source !== undefined) replaceSound(audio, h);
  h.source = src;
  h.path = src;
  h.failed = false;
  h.ended = false;
  h.loaded = false;
  h.playAnnounced = false;
  h.state = DOWNLOADING;
  download.download(String(src), function (path) {
    if (h.generation !== generation) return;
    h.state = DOWNLOADED;
    h.status = 200;
    h.path = path;
    h.sound.load(path);
  }, function (url, code) {
    if (h.generation !== generation) return;
    h.state = NOT_LOADED;
    h.status = code;
    h.sound.onLoadError();
  });
}

var AUDIO_TYPES = ['audio/mpeg', 'audio/mp3', 'audio/wav', 'audio/x-wav', 'audio/wave', 'audio/ogg', 'audio/mp4',
                   'audio/aac', 'audio/x-m4a', 'audio/m4a', 'audio/webm', 'audio/flac'];
var VIDEO_TYPES = ['video/mp4', 'video/webm', 'video/ogg', 'video/x-msvideo', 'video/avi', 'video/quicktime'];
var CODECS = ['mp3', 'mp4a', 'aac', 'vorbis', 'opus', 'flac', '1', 'avc1', 'h264', 'mp4v', 'vp8', 'vp9', 'theora'];

// The answer of canPlayType: "" for a type the decoders cannot take,
// "probably" when every codec it names is one they take, else "maybe".
function canPlayType(type, video) {
  var parts = String(type).toLowerCase().split(';');
  var mime = parts[0].trim();
  if (AUDIO_TYPES.indexOf(mime) < 0 && !(video && VIDEO_TYPES.indexOf(mime) >= 0)) return '';
  var codecs = null;
  parts.slice(1).forEach(function (part) {
    var m = /^\s*codecs\s*=\s*"?([^"]*)"?\s*$/.exec(part);
    if (m) codecs = m[1];
  });
  if (codecs === null) return 'maybe';
  var known = codecs.split(',').every(function (codec) {
    var name = codec.trim().split('.')[0];
    return CODECS.indexOf(name) >= 0;
  });
  return known ? 'probably' : '';
}
exports.canPlayType = canPlayType;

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
  // A new source loads the new sound; the same one again does nothing.
  set src(value) {
    if (value === undefined || value === null || value === '') return;
    if (hidden(this).source === value) return;
    setSource(this, value);
  },
  play: function () {
    var h = hidden(this);
    var Promise = global.Promise;
    if (h.failed) {
      return Promise.reject(new DOMException('Failed to load because no supported source was found.',
                                             'NotSupportedError'));
    }
    if (!h.sound.paused) return Promise.resolve();
    // An ended sound plays again from its start.
    h.ended = false;
    var promise = new Promise(function (resolve, reject) {
      h.plays.push({ resolve: resolve, reject: reject });
    });
    if (!h.playAnnounced) {
      h.playAnnounced = true;
      target.fireLater(this, 'play');
    }
    h.sound.play();
    return promise;
  },
  pause: function () {
    var h = hidden(this);
    h.playAnnounced = false;
    h.sound.pause();
    if (h.plays.length > 0) {
      settlePlays(h, false, new DOMException('The play() request was interrupted by a call to pause().', 'AbortError'));
    }
  },
  canPlayType: function (type) {
    return canPlayType(type, false);
  },
  load: function () {},
  cloneNode: function () {
    var h = hidden(this);
    var copy = new Audio();
    var c = hidden(copy);
    if (h.state === DOWNLOADED) {
      // The file is here: the copy loads it without downloading.
      c.source = h.source;
      c.state = DOWNLOADED;
      c.status = h.status;
      c.path = h.path;
      c.sound.load(h.path);
    } else if (h.source !== undefined) {
      setSource(copy, h.source);
    }
    return copy;
  },
  // "timeupdate" is sent by the native object only while someone listens.
  addEventListener: function (type, listener, options) {
    var before = target.listenerCount(this, type);
    target.addEventListener.call(this, type, listener, options);
    if (type === 'timeupdate' && target.listenerCount(this, type) > before) hidden(this).sound.onSetTimeCallback(true);
  },
  removeEventListener: function (type, listener, options) {
    var before = target.listenerCount(this, type);
    target.removeEventListener.call(this, type, listener, options);
    if (type === 'timeupdate' && target.listenerCount(this, type) < before) hidden(this).sound.onSetTimeCallback(false);
  },
};
// Not a number until the sound has loaded, as in browsers.
Object.defineProperty(members, 'duration', {
  configurable: true,
  get: function () {
    var h = hidden(this);
    return h.loaded ? h.sound.duration : NaN;
  },
});
// The volume asked for stays while muted (the sound plays at 0); a
// volume outside 0..1 is refused and the old one kept.
Object.defineProperty(members, 'volume', {
  configurable: true,
  get: function () {
    return hidden(this).volume;
  },
  set: function (v) {
    var h = hidden(this);
    var volume = Number(v);
    if (!isFinite(volume)) {
      throw new TypeError("Failed to set the 'volume' property on 'HTMLMediaElement': The provided double value " +
                          'is non-finite.');
    }
    if (volume < 0 || volume > 1) {
      throw new DOMException("Failed to set the 'volume' property on 'HTMLMediaElement': The volume provided (" +
                             volume + ') is outside the range [0, 1].', 'IndexSizeError');
    }
    h.volume = volume;
    h.sound.volume = h.muted ? 0 : volume;
  },
});
Object.defineProperty(members, 'muted', {
  configurable: true,
  get: function () {
    return hidden(this).muted;
  },
  set: function (v) {
    var h = hidden(this);
    h.muted = Boolean(v);
    h.sound.volume = h.muted ? 0 : h.volume;
  },
});
Object.defineProperty(members, 'currentTime', {
  configurable: true,
  get: function () {
    var h = hidden(this);
    return h.ended ? h.sound.duration : h.sound.currentTime;
  },
  set: function (v) {
    var h = hidden(this);
    h.ended = false;
    h.sound.currentTime = v;
  },
});
Object.defineProperty(members, 'error', {
  configurable: true,
  get: function () {
    return hidden(this).failed ? sourceError() : null;
  },
});
Object.defineProperty(members, 'ended', {
  configurable: true,
  get: function () {
    return hidden(this).ended;
  },
});
['loop', 'autoplay'].forEach(function (name) {
  Object.defineProperty(members, name, Object.assign({ configurable: true }, soundProperty(name, true)));
});
// Not paused from the play() call on, while the sound may still load.
Object.defineProperty(members, 'paused', {
  configurable: true,
  get: function () {
    var h = hidden(this);
    return h.playAnnounced ? false : h.sound.paused;
  },
});
support.define(Audio.prototype, members);

exports.Audio = Audio;
exports.stateOf = function (audio) {
  var h = hidden(audio);
  return h ? h.state : -1;
};
