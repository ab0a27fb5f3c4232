// The mini-game API's system and life-cycle entries, touches, canvases,
// images, fonts and the launch of game.js with its modules.
loadMiniGame();

test('getSystemInfoSync builds the window from the runtime and the device facts from its JSON', function () {
  var info = wx.getSystemInfoSync();
  eq(info.windowWidth, 640);
  eq(info.windowHeight, 1136);
  eq(info.screenWidth, 640);
  eq(info.pixelRatio, 2);
  eq(info.brand, 'Apple');
  eq(info.platform, 'ios');
  eq(info.language, 'zh', 'no language in the JSON');
  deepEq(info.safeArea, { left: 0, right: 640, top: 0, bottom: 1136, width: 640, height: 1136 });
  var answered = null;
  wx.getSystemInfo({ success: function (r) { answered = r; } });
  eq(answered, null);
  settle();
  eq(answered.errMsg, 'getSystemInfo:ok');
  eq(answered.windowWidth, 640);
});

test('show and hide follow the runtime resuming and pausing; errors and rejections reach their listeners', function () {
  var seen = [];
  wx.onHide(function () { seen.push('hide'); });
  wx.onShow(function (r) { seen.push('show ' + r.scene); });
  wx.onError(function (r) { seen.push('error ' + r.message); });
  wx.onUnhandledRejection(function (r) { seen.push('rejection ' + r.reason); });
  vorel_native.onPause();
  vorel_native.onResume();
  vorel_native.onError(new Error('boom'));
  vorel_native.onUncaughtReject({}, 'why');
  deepEq(seen, ['hide', 'show 1001', 'error boom', 'rejection why']);
});

test('audio interruptions arrive as runtime events', function () {
  var seen = [];
  wx.onAudioInterruptionBegin(function () { seen.push('begin'); });
  wx.onAudioInterruptionEnd(function () { seen.push('end'); });
  globalEvent('AudioInterruptionBegin', {});
  globalEvent('AudioInterruptionEnd', {});
  deepEq(seen, ['begin', 'end']);
});

test('frame rate, collector, performance clock and debug switch reach the runtime', function () {
  wx.setPreferredFramesPerSecond(30);
  wx.setPreferredFramesPerSecond(0);
  wx.setPreferredFramesPerSecond(500);
  deepEq(rec.of('setFrameRate'), [[30]], 'only rates from 1 to 60');
  wx.triggerGC();
  eq(rec.count('gc'), 1);
  timers.now = 1234;
  eq(wx.getPerformance().now(), 1234);
  var order = [];
  wx.setEnableDebug({ enableDebug: 'yes', fail: function (r) { order.push(r.errMsg); } });
  wx.setEnableDebug({ enableDebug: true, success: function (r) { order.push(r.errMsg); } });
  settle();
  deepEq(order, ['setEnableDebug:fail parameter error: parameter.enableDebug should be Boolean instead of String;',
                 'setEnableDebug:ok']);
  deepEq(rec.of('enableConsole'), [[true]]);
  var checked = null;
  wx.getUpdateManager().onCheckForUpdate(function (r) { checked = r; });
  settle();
  deepEq(checked, { hasUpdate: false });
  var rect = wx.getMenuButtonBoundingClientRect();
  eq(rect.right, 633);
  eq(rect.right - rect.left, rect.width);
});

test('touches go to every touch listener with touches, changedTouches and a time stamp', function () {
  var seen = [];
  function start(e) { seen.push(['start', e.touches.length, e.changedTouches[0].identifier, e.changedTouches[0].clientX]); }
  wx.onTouchStart(start);
  wx.onTouchMove(function (e) { seen.push(['move', e.touches[0].pageY]); });
  wx.onTouchEnd(function (e) { seen.push(['end', e.touches.length, typeof e.timeStamp]); });
  eq(vorel_native.onTouch(0, [7], [10], [20]), 1, 'one listener reached');
  vorel_native.onTouch(2, [7], [11], [25]);
  vorel_native.onTouch(1, [7], [11], [25]);
  wx.offTouchStart(start);
  eq(vorel_native.onTouch(0, [8], [1], [1]), 0, 'removed');
  eq(vorel_native.onTouch(4, [8], [1], [1]), 0, 'clicks are not touches of the API');
  deepEq(seen, [['start', 1, 7, 10], ['move', 25], ['end', 0, 'number']]);
  wx.offTouchMove();
  wx.offTouchEnd();
});

test('the first canvas is the screen: the main canvas, window-sized; later ones are not', function () {
  var screen = wx.createCanvas();
  deepEq(rec.of('createCanvas'), [[true]]);
  eq(screen.width, 640);
  eq(screen.height, 1136);
  deepEq(rec.of('setCanvasStyleWidth'), [[640]]);
  deepEq(rec.of('setCanvasStyleHeight'), [[1136]]);
  var other = wx.createCanvas();
  deepEq(rec.last('createCanvas'), [false]);
  eq(other.width, 300, 'an off-screen canvas keeps its size');
  var ctx = screen.getContext('2d');
  ok(ctx instanceof vorel_native.CanvasRenderingContext2D, '2D context');
  eq(screen.getContext('2d'), ctx, 'one context per canvas');
  eq(screen.getContext('webgl'), null, 'not a second kind');
  eq(rec.last('getContext')[2], 7, 'attribute bits without attributes');
  var gl = other.getContext('webgl', { antialias: false, stencil: true });
  eq(rec.last('getContext')[2], 1 | 4 | 8);
  ok(gl instanceof vorel_native.WebGLRenderingContext, 'WebGL context');
});

test('images load package files by path and downloads through the file system; load and error reach onload and onerror', function () {
  gameFiles['img/a.png'] = 'PNG';
  var image = wx.createImage();
  var seen = [];
  image.onload = function () { seen.push('load'); };
  image.onerror = function () { seen.push('error'); };
  image.src = 'img/a.png';
  deepEq(rec.last('fs.loadFileWithSrc').slice(0, 1), ['img/a.png']);
  deepEq(rec.last('image.loadByPath'), ['img/a.png'], 'a package file is read where it is');
  images.finish(image.nativeImage, true, 4, 2);
  eq(image.width, 4);
  var remote = wx.createImage();
  remote.onerror = function () { seen.push('error'); };
  remote.src = 'http://127.0.0.1:1/missing.png';
  var request = net.requests[net.requests.length - 1];
  eq(request.kind, 'load');
  request.listener.onError('{"url":"http://127.0.0.1:1/missing.png","path":"","code":404}');
  settle();
  deepEq(seen, ['load', 'error']);
});

test('loadFont answers the font name or null; getTextLineHeight measures with the style', function () {
  gameFiles['fonts/a.ttf'] = 'TTF';
  eq(wx.loadFont('fonts/a.ttf'), 'GameFont');
  eq(wx.loadFont('fonts/none.ttf'), null);
  ok(logged('error', 'loadFont: no font in fonts/none.ttf'), 'logged');
  eq(wx.getTextLineHeight({ fontSize: 20, fontWeight: 'bold', fontStyle: 'italic', fontFamily: 'Arial', text: 'x' }), 25);
  deepEq(rec.last('getTextHeight'), ['Arial', 'x', 20, true, true]);
  wx.getTextLineHeight({});
  deepEq(rec.last('getTextHeight'), ['sans-serif', '', 16, false, false]);
});

test('launch runs game.js as a module; require resolves relative paths, ".js" and index.js, each once', function () {
  gameFiles['game.js'] = "var m = require('./js/main'); GameGlobal.launchOrder.push('game ' + m.name + ' ' + require('js/main').count);";
  gameFiles['js/main.js'] = "GameGlobal.launchOrder.push('main ' + __filename); exports.name = 'main'; " +
    "exports.count = require('./lib').count; module.exports.lib = require('./lib');";
  gameFiles['js/lib/index.js'] = "GameGlobal.launchOrder.push('lib'); module.exports = { count: 3 };";
  GameGlobal.launchOrder = [];
  vorel_native.launch();
  deepEq(GameGlobal.launchOrder, ['main js/main.js', 'lib', 'game main 3']);
  vorel_native.launch();
  eq(GameGlobal.launchOrder.length, 3, 'a second launch runs nothing');
  throws(function () { require('./nowhere'); }, 'module "./nowhere" is not defined');
  deepEq(rec.of('requireSource').map(function (a) { return a[1]; }), ['game.js', 'js/main.js', 'js/lib/index.js']);
});
