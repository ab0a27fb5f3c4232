// The mini-game API after the web adapter, as a local package runs them:
// the adapter's plumbing stays and is used, launch is wrapped, touches and
// host messages reach both scripts.
vorel_native.mode = 2;
loadAdapter();
var adapterTick = vorel_native.onTick;
var adapterSetTimeout = setTimeout;
var adapterPromise = Promise;
loadMiniGame(2);

test('the adapter\'s timers, frames and Promise stay in place', function () {
  eq(vorel_native.onTick, adapterTick);
  eq(setTimeout, adapterSetTimeout);
  eq(Promise, adapterPromise);
  ok(typeof wx.request === 'function' && GameGlobal === window, 'wx on the page\'s window');
  eq(typeof require, 'undefined', 'the page has no module require');
});

test('launch runs the adapter\'s launch (the page location) and does not look for game.js', function () {
  gameFiles['game.js'] = 'GameGlobal.ranGameJs = true;';
  vorel_native.launch('http://local/index.html');
  eq(location.href, 'http://local/index.html');
  ok(!GameGlobal.ranGameJs, 'the page\'s scripts are the game');
});

test('a touch reaches the canvas listeners of the page and the touch listeners of wx', function () {
  var canvas = document.createElement('canvas');
  document.body.appendChild(canvas);
  var seen = [];
  canvas.addEventListener('touchstart', function () { seen.push('canvas'); });
  wx.onTouchStart(function () { seen.push('wx'); });
  eq(vorel_native.onTouch(0, [1], [5], [5]), 2);
  deepEq(seen, ['canvas', 'wx']);
});

test('runtime events and host calls go to wx (the page\'s host link is the web game\'s alone)', function () {
  var readings = [];
  wx.onAccelerometerChange(function (r) { readings.push(r.x); });
  globalEvent('AccelerometerChange', { x: 1, y: 0, z: 0 });
  deepEq(readings, [1]);
  var heard = [];
  wx.onCustomEvent(function (e) { heard.push(e.name + '=' + e.value); });
  hostCall('notice', 'v1');
  deepEq(heard, ['notice=v1']);
});
