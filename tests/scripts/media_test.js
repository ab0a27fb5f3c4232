// Images, ImageData, Blob with the UTF-8 helpers, Audio and the video
// element.
loadAdapter();

test('a new image is linked to its native image', function () {
  var img = new Image();
  var n = img.nativeImage;
  ok(n instanceof vorel_native.Image, 'a native Image');
  eq(n.nativeId, n.imageId);
  eq(img.$nrImageId, n.imageId);
  eq(n.element, img);
  deepEq([img.complete, img.src, img.width, img.height], [true, '', 0, 0], 'without a source it is complete');
  ok(img instanceof HTMLImageElement, 'an HTMLImageElement');
});

test('src of a URL downloads, loads by path and raises load', function () {
  var img = new Image();
  var events = [];
  img.onload = function () { events.push('load'); };
  img.src = 'http://h/a.png';
  eq(img.src, 'http://h/a.png');
  eq(img.complete, false, 'loading');
  net.respondFile('http://h/a.png', 200, '/cache/a.png', 'PNG');
  deepEq(rec.of('image.loadByPath'), [['/cache/a.png']]);
  images.finish(img.nativeImage, true, 64, 32);
  deepEq(events, ['load']);
  deepEq([img.complete, img.width, img.height], [true, 64, 32]);
  img.width = 5;
  deepEq([img.width, img.naturalWidth, img.height], [5, 64, 32], 'a display size given, the picture\'s kept');
});

test('images of one URL share a download and all load from the same file', function () {
  var a = new Image();
  var b = new Image();
  a.src = 'http://h/shared.png';
  b.src = 'http://h/shared.png';
  eq(rec.count('loadResource'), 1);
  net.respondFile('http://h/shared.png', 200, '/cache/shared.png', 'PNG');
  deepEq(rec.of('image.loadByPath').map(function (args) { return args[0]; }), ['/cache/shared.png', '/cache/shared.png']);
  var c = new Image();
  c.src = 'http://h/shared.png';
  eq(rec.count('loadResource'), 2, 'a finished download is not shared');
});

test('images of one download fire in the order they asked, whichever decode ends first', function () {
  var a = new Image();
  var b = new Image();
  var c = new Image();
  var events = [];
  a.onload = function () { events.push('a ' + a.complete); };
  b.onerror = function () { events.push('b error'); };
  c.onload = function () { events.push('c'); };
  a.src = 'http://h/order.png';
  b.src = 'http://h/order.png';
  c.src = 'http://h/order.png';
  net.respondFile('http://h/order.png', 200, '/cache/order.png', 'PNG');
  images.finish(c.nativeImage, true, 8, 8);
  images.finish(b.nativeImage, false);
  deepEq(events, [], 'the later ones wait for the first');
  eq(c.complete, false, 'not complete before its event');
  images.finish(a.nativeImage, true, 8, 8);
  deepEq(events, ['a true', 'b error', 'c']);
  var d = new Image();
  var e = new Image();
  d.onload = function () { events.push('d'); };
  e.onload = function () { events.push('e'); };
  d.src = 'http://h/left.png';
  e.src = 'http://h/left.png';
  net.respondFile('http://h/left.png', 200, '/cache/left.png', 'PNG');
  images.finish(e.nativeImage, true, 8, 8);
  d.src = '';
  deepEq(events.slice(3), ['e'], 'one that takes another source leaves its turn');
});

test('a failed download raises error on every waiting image', function () {
  var a = new Image();
  var b = new Image();
  var errors = 0;
  a.onerror = b.onerror = function () { ++errors; };
  a.src = 'http://h/gone.png';
  b.src = 'http://h/gone.png';
  net.respondFile('http://h/gone.png', 404, '/cache/404', '');
  eq(errors, 2);
  deepEq([a.complete, b.complete], [true, true], 'a broken image is complete');
  ok(logged('error', 'Downloading http://h/gone.png FAILED. errorCode: 404'));
  eq(rec.count('image.loadByPath'), 0);
  var c = new Image();
  c.onerror = function () { ++errors; };
  c.src = 'http://h/offline.png';
  net.fail('http://h/offline.png', -1009);
  eq(errors, 3);
});

test('base64 texts and blobs load by base64', function () {
  var img = new Image();
  img.src = 'data:image/png;base64,AAAA';
  deepEq(rec.last('image.loadByBase64'), ['data:image/png;base64,AAAA']);
  eq(img.src, 'data:image/png;base64,AAAA');
  var blob = new Blob([new Uint8Array([0xff, 0xd8, 0xff])], { type: 'image/jpeg' });
  img.src = blob;
  deepEq(rec.last('image.loadByBase64'), ['data:image/jpeg;base64,/9j/']);
  img.src = new Blob(['ab']);
  deepEq(rec.last('image.loadByBase64'), ['data:image/png;base64,YWI=']);
  window.vorel.Base64Util = { encode: function () { return 'ENGINE'; } };
  img.src = new Blob(['x']);
  deepEq(rec.last('image.loadByBase64'), ['data:image/png;base64,ENGINE'], 'the engine\'s encoder when it has one');
  delete window.vorel.Base64Util;
});

test('src reads back as the absolute address against the page', function () {
  vorel_native.launch('http://h/levels/world/page.html?from=menu#top');
  var img = new Image();
  [['a.png', 'http://h/levels/world/a.png'], ['../b.png?v=2', 'http://h/levels/b.png?v=2'],
   ['?only=query', 'http://h/levels/world/page.html?only=query'], ['/c.png', 'http://h/c.png'],
   ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA']].forEach(function (c) {
    img.src = c[0];
    eq(img.src, c[1], c[0]);
  });
  vorel_native.launch('');
  img.src = 'd.png';
  eq(img.src, 'd.png', 'without a page address it reads as it was set');
});

test('an empty src fails with an error event and drops the load under way', function () {
  vorel_native.launch('http://h/page.html');
  var img = new Image();
  var events = [];
  img.onload = function () { events.push('load'); };
  img.onerror = function (e) { events.push(e.type + ' ' + img.complete); };
  img.src = 'http://h/slow.png';
  img.src = '';
  eq(img.src, 'http://h/page.html', 'the page\'s own address');
  deepEq(events, [], 'the error comes later');
  net.respondFile('http://h/slow.png', 200, '/cache/slow.png', 'PNG');
  eq(rec.count('image.loadByPath'), 0, 'the dropped download loads nothing');
  timers.runAll();
  deepEq(events, ['error true']);
  vorel_native.launch('');
});

test('ImageData is zeroed RGBA of its size', function () {
  var d = new ImageData(3, 2);
  deepEq([d.width, d.height, d.data.length, d.data[5]], [3, 2, 24, 0]);
  ok(d.data instanceof Uint8ClampedArray, 'clamped bytes');
  eq(new ImageData(-4, 2).data.length, 0, 'a negative size is empty, not an exception');
});

test('Blob joins its parts; a view gives only the bytes it sees', function () {
  var buffer = new Uint8Array([1, 2, 3, 4, 5]).buffer;
  var view = new Uint8Array(buffer, 1, 2);
  var inner = new Blob(['é']);
  var b = new Blob([buffer, view, 'A', inner, new Uint16Array([0x0201])]);
  deepEq(Array.from(new Uint8Array(b.data)), [1, 2, 3, 4, 5, 2, 3, 65, 0xc3, 0xa9, 1, 2]);
  eq(b.size, 12);
  eq(b.type, '');
  eq(new Blob().size, 0);
  eq(new Blob([], { type: 'a/b' }).type, 'a/b');
});

test('text parts: pairs give four bytes, a lone surrogate U+FFFD, NUL is kept', function () {
  var table = [
    ['a', [0x61]], ['\u00e9', [0xc3, 0xa9]], ['\u20ac', [0xe2, 0x82, 0xac]], ['\ud83d\ude00', [0xf0, 0x9f, 0x98, 0x80]],
    ['\ud800', [0xef, 0xbf, 0xbd]], ['a\ud800b', [0x61, 0xef, 0xbf, 0xbd, 0x62]], ['a\u0000b', [0x61, 0, 0x62]],
  ];
  table.forEach(function (row) {
    deepEq(Array.from(new Uint8Array(new Blob([row[0]]).data)), row[1], JSON.stringify(row[0]));
  });
});

test('Audio downloads its source, then loads it natively', function () {
  var a = new Audio('http://h/s.mp3');
  var native = lastNativeAudio;
  eq(a.src, 'http://h/s.mp3');
  ok(native.__cb && typeof native.__cb.onCanplay === 'function', 'the callback object is set');
  net.respondFile('http://h/s.mp3', 200, '/cache/s.mp3', 'MP3');
  deepEq(rec.of('audio.load'), [['/cache/s.mp3']]);
  a.src = 'http://h/s.mp3';
  eq(rec.count('loadResource'), 1, 'the same source again does nothing');
  a.loop = true;
  a.volume = 0.25;
  a.src = 'http://h/other.mp3';
  eq(a.src, 'http://h/other.mp3', 'a new source replaces the sound');
  eq(rec.count('loadResource'), 2);
  var first = native;
  native = lastNativeAudio;
  ok(native !== first, 'a new source has a native sound of its own');
  deepEq([native.loop, native.volume], [true, 0.25], 'what the page set carries over');
  ok(native.__cb === first.__cb, 'with the same callbacks');
  net.respondFile('http://h/other.mp3', 200, '/cache/other.mp3', 'MP3');
  deepEq(rec.of('audio.load'), [['/cache/s.mp3'], ['/cache/other.mp3']]);
  a.play();
  a.pause();
  a.load();
  deepEq(rec.names().filter(function (n) { return n.indexOf('audio.') === 0; }),
         ['audio.setCallbackObject', 'audio.load', 'audio.destroy', 'audio.setCallbackObject', 'audio.load',
          'audio.play', 'audio.pause']);
  native.duration = 3.5;
  native.__cb.onCanplay();  // loaded: the length is known
  a.currentTime = 1.25;
  a.volume = 0.5;
  a.loop = true;
  deepEq([a.duration, native.currentTime, native.volume, native.loop, a.paused], [3.5, 1.25, 0.5, true, true]);
});

test('a download for a source that was replaced meanwhile is dropped', function () {
  var a = new Audio('http://h/old.mp3');
  a.src = 'http://h/new.mp3';
  net.respondFile('http://h/new.mp3', 200, '/cache/new.mp3', 'MP3');
  net.respondFile('http://h/old.mp3', 200, '/cache/old.mp3', 'MP3');
  net.fail('http://h/old.mp3', 0);
  deepEq(rec.of('audio.load'), [['/cache/new.mp3']]);
  eq(rec.count('audio.onLoadError'), 0);
});

test('play() answers a promise: kept after the play event, broken by an error or a pause', function () {
  var a = new Audio('http://h/p.mp3');
  var cb = lastNativeAudio.__cb;
  var seen = [];
  a.addEventListener('play', function () { seen.push('play'); });
  var kept = a.play();
  ok(typeof kept.then === 'function', 'a promise');
  kept.then(function (v) { seen.push('kept ' + v); });
  cb.onPlay();
  timers.runAll();
  deepEq(seen, ['play', 'kept undefined']);
  lastNativeAudio.paused = false;
  a.play().then(function () { seen.push('already playing'); });
  timers.runAll();
  eq(seen[2], 'already playing');
  lastNativeAudio.paused = true;

  var reasons = [];
  function reason(e) { reasons.push(e.name + (e instanceof DOMException ? '' : ' (no DOMException)')); }
  var b = new Audio('http://h/b.mp3');
  b.play().catch(reason);
  b.pause();
  var c = new Audio('http://h/c.mp3');
  c.play().catch(reason);
  c.src = 'http://h/c2.mp3';
  var d = new Audio('http://h/d.mp3');
  var dcb = lastNativeAudio.__cb;
  d.play().catch(reason);
  dcb.onError();
  d.play().catch(reason);
  timers.runAll();
  deepEq(reasons, ['AbortError', 'AbortError', 'NotSupportedError', 'NotSupportedError']);
});

test('canPlayType answers texts; the document makes audio elements', function () {
  var a = document.createElement('audio');
  ok(a instanceof Audio, 'an Audio');
  var table = [['audio/mpeg', 'maybe'], ['audio/ogg; codecs="vorbis"', 'probably'], ['audio/ogg; codecs=opus', 'probably'],
               ['audio/mp4; codecs="mp4a.40.2"', 'probably'], ['audio/ogg; codecs="nonesuch"', ''], ['audio/x-none', ''],
               ['video/mp4', ''], ['', ''], ['AUDIO/WAV', 'maybe']];
  table.forEach(function (row) {
    eq(a.canPlayType(row[0]), row[1], row[0]);
  });
  var v = document.createElement('video');
  [['video/mp4', 'maybe'], ['video/webm; codecs="vp8, vorbis"', 'probably'], ['video/x-none', ''], ['audio/mpeg', 'maybe']]
    .forEach(function (row) {
      eq(v.canPlayType(row[0]), row[1], row[0]);
    });
});

test('a failed audio download reports a load error natively', function () {
  var a = new Audio();
  a.src = 'http://h/missing.mp3';
  net.respondFile('http://h/missing.mp3', 404, '/cache/404', '');
  eq(rec.count('audio.onLoadError'), 1);
  ok(logged('error', 'Downloading http://h/missing.mp3 FAILED. errorCode: 404'));
});

test('native sound events become DOM events from a timer', function () {
  var a = new Audio();
  var cb = lastNativeAudio.__cb;
  var seen = [];
  ['canplaythrough', 'play', 'pause', 'stop', 'ended', 'timeupdate', 'error', 'waiting', 'seeking', 'seeked']
    .forEach(function (type) {
      a.addEventListener(type, function () { seen.push(type); });
    });
  ['onCanplay', 'onPlay', 'onPause', 'onStop', 'onEnd', 'onTimeUpdate', 'onError', 'onWaiting', 'onSeeking', 'onSeeked']
    .forEach(function (name) { cb[name](); });
  deepEq(seen, []);
  timers.runAll();
  // The end pauses the sound before it is ended.
  deepEq(seen, ['canplaythrough', 'play', 'pause', 'stop', 'pause', 'ended', 'timeupdate', 'error', 'waiting',
                'seeking', 'seeked']);
});

test('an ended sound stays at its end until played again or moved', function () {
  var a = new Audio('http://h/e.mp3');
  var native = lastNativeAudio;
  var seen = [];
  ['play', 'playing', 'pause', 'ended'].forEach(function (type) {
    a.addEventListener(type, function () { seen.push(type + ' ' + a.paused + ' ' + a.ended + ' ' + a.currentTime); });
  });
  native.duration = 2;
  eq(a.ended, false);
  a.play();
  native.paused = false;
  native.__cb.onPlay();
  timers.runAll();
  native.currentTime = 0;  // the native player lets its sound go at the end
  native.paused = true;
  native.__cb.onEnd();
  timers.runAll();
  deepEq(seen, ['play false false 0', 'playing false false 0', 'pause true true 2', 'ended true true 2']);
  deepEq([a.currentTime, a.paused, a.ended], [2, true, true]);
  a.play();
  deepEq([a.currentTime, a.ended], [0, false], 'played again from its start');
  native.__cb.onEnd();
  timers.runAll();
  a.currentTime = 0.5;
  deepEq([native.currentTime, a.currentTime, a.ended], [0.5, 0.5, false], 'moved off its end');
  native.__cb.onEnd();
  a.src = 'http://h/f.mp3';
  eq(a.ended, false, 'a new source is not ended');
});

test('volume stays in 0..1, muted keeps it, and the length is known once loaded', function () {
  var a = new Audio('http://h/v.mp3');
  var native = lastNativeAudio;
  deepEq([a.volume, a.muted, String(a.duration)], [1, false, 'NaN'], 'before the sound has loaded');
  a.volume = 0.5;
  throws(function () { a.volume = 1.5; }, 'outside the range [0, 1]');
  throws(function () { a.volume = -0.1; }, 'outside the range [0, 1]');
  throws(function () { a.volume = NaN; }, 'non-finite');
  deepEq([a.volume, native.volume], [0.5, 0.5], 'a refused volume keeps the old one');
  a.muted = true;
  deepEq([a.volume, native.volume, a.muted], [0.5, 0, true], 'muted: the sound at 0, the volume kept');
  a.volume = 0.25;
  eq(native.volume, 0);
  a.muted = false;
  eq(native.volume, 0.25);
  var seen = [];
  ['durationchange', 'loadedmetadata', 'loadeddata', 'canplay', 'canplaythrough'].forEach(function (type) {
    a.addEventListener(type, function () { seen.push(type + ' ' + a.duration); });
  });
  native.duration = 2;
  native.__cb.onCanplay();
  timers.runAll();
  deepEq(seen, ['durationchange 2', 'loadedmetadata 2', 'loadeddata 2', 'canplay 2', 'canplaythrough 2']);
  a.src = 'http://h/w.mp3';
  eq(String(a.duration), 'NaN', 'a new source is not loaded yet');
});

test('an empty source is an error, and play() refuses it', function () {
  var a = new Audio('');
  var errors = 0;
  a.addEventListener('error', function () { errors++; });
  var refused = null;
  a.play().then(null, function (e) { refused = e.name; });
  timers.runAll();
  deepEq([errors, refused, a.error && a.error.code], [1, 'NotSupportedError', 4]);
});

test('time updates are asked for while someone listens', function () {
  var a = new Audio();
  function f() {}
  a.addEventListener('timeupdate', f);
  a.addEventListener('timeupdate', f);
  a.removeEventListener('timeupdate', f);
  a.removeEventListener('timeupdate', f);
  a.removeEventListener('timeupdate', f);
  // One listener, added twice.
  deepEq(rec.of('audio.onSetTimeCallback'), [[true], [false]]);
});

test('cloneNode of a downloaded sound loads the same file without downloading', function () {
  var a = new Audio('http://h/c.mp3');
  net.respondFile('http://h/c.mp3', 200, '/cache/c.mp3', 'MP3');
  var b = a.cloneNode();
  eq(b.src, 'http://h/c.mp3');
  eq(rec.count('loadResource'), 1, 'no second download');
  deepEq(rec.last('audio.load'), ['/cache/c.mp3']);
  ok(lastNativeAudio !== undefined && b !== a, 'a new object');
  var c = new Audio('http://h/d.mp3');
  c.cloneNode();
  eq(rec.count('loadResource'), 3, 'a sound still downloading downloads again for its clone');
});

test('the video element over NativeVideo', function () {
  var v = document.createElement('video');
  deepEq([v.style.position, v.style.top, v.style.left, v.style.zIndex, v.status], ['absolute', '0px', '0px', '-88888', 0]);
  v.src = 'http://h/m.mp4';
  eq(v.src, 'http://h/m.mp4');
  v.width = 320;
  v.height = 200;
  v.currentTime = 2;
  deepEq([v.width, v.height, v.videoWidth, v.videoHeight, v.currentTime, v.duration], [320, 200, 0, 0, 2, 0]);
  v.load();
  net.respondFile('http://h/m.mp4', 200, '/cache/m.mp4', 'MP4');
  eq(rec.count('video.load'), 1);
  v.play();
  v.pause();
  deepEq(rec.names().filter(function (n) { return n.indexOf('video.') === 0; }),
         ['video.addEventListener', 'video.addEventListener', 'video.addEventListener', 'video.load', 'video.play',
          'video.pause'], 'the element listens to its player once');
  v.setAttribute('loop', true);
  eq(v.loop, true);
  v.removeAttribute('loop');
  eq(v.loop, undefined);
  eq(v.canPlayType('video/mp4'), 'maybe');
  ok(v.cloneNode() instanceof HTMLVideoElement, 'a new video element');
  var w = document.createElement('video');
  w.src = 'http://h/none.mp4';
  w.load();
  net.respondFile('http://h/none.mp4', 500, '/cache/500', '');
  ok(logged('error', 'Downloading http://h/none.mp4 FAILED. errorCode: 500'));
  eq(rec.count('video.load'), 1);
  timers.runAll();
  eq(rec.count('loadResource'), 2, 'a source loaded by the page is not loaded again');
});

test('a video keeps paused and ended and sends play, playing, pause and ended in order', function () {
  var v = document.createElement('video');
  var native = lastNativeVideo;
  var seen = [];
  ['canplay', 'play', 'playing', 'pause', 'ended', 'error'].forEach(function (type) {
    v.addEventListener(type, function (e) { seen.push(type + ' ' + v.paused + ' ' + v.ended + ' ' + (e.target === v)); });
  });
  deepEq([v.paused, v.ended], [true, false]);
  v.src = 'http://h/v.mp4';
  var started = v.play();
  ok(typeof started.then === 'function', 'play() answers a promise');
  started.then(function () { seen.push('kept'); });
  deepEq([v.paused, v.ended], [false, false]);
  net.respondFile('http://h/v.mp4', 200, '/cache/v.mp4', 'MP4');
  timers.runAll();
  native.__fire('canplay');
  timers.runAll();
  deepEq(seen, ['play false false true', 'canplay false false true', 'playing false false true', 'kept']);
  seen = [];
  native.__fire('ended');
  deepEq([v.paused, v.ended], [true, true]);
  v.play();
  timers.runAll();
  v.pause();
  timers.runAll();
  deepEq(seen, ['pause true true true', 'ended true true true', 'play false false true', 'playing false false true',
                'pause true false true']);
  seen = [];
  var reasons = [];
  v.play().catch(function (e) { reasons.push(e.name); });
  v.src = 'http://h/bad.mp4';
  v.load();
  native.__fire('error');
  v.pause();
  v.play().catch(function (e) { reasons.push(e.name); });
  v.pause();
  timers.runAll();
  deepEq(reasons, ['NotSupportedError', 'AbortError']);
  deepEq(seen.filter(function (s) { return s.indexOf('error') === 0; }), ['error false false true']);
});

test('a video source loads by itself, and play() before that loads it', function () {
  var v = document.createElement('video');
  v.src = 'http://h/auto.mp4';
  eq(rec.count('loadResource'), 0, 'not while the script runs');
  timers.runAll();
  eq(rec.count('loadResource'), 1);
  var w = document.createElement('video');
  w.src = 'http://h/play.mp4';
  w.play();
  eq(rec.count('loadResource'), 2, 'play() loads it at once');
  net.respondFile('http://h/play.mp4', 200, '/cache/play.mp4', 'MP4');
  timers.runAll();
  eq(rec.count('loadResource'), 2, 'and only once');
  deepEq(rec.names().filter(function (n) { return n === 'video.load' || n === 'video.play'; }),
         ['video.play', 'video.load']);
  w.src = 'http://h/first.mp4';
  w.load();
  w.src = 'http://h/second.mp4';
  w.load();
  net.respondFile('http://h/second.mp4', 200, '/cache/second.mp4', 'MP4');
  net.respondFile('http://h/first.mp4', 200, '/cache/first.mp4', 'MP4');
  eq(lastNativeVideo.src, '/cache/second.mp4', 'a late download of the old source is dropped');
});
