// Star Garden: a small mini-game for the runtime's mini-game mode. Stars
// drift across a 2D canvas; a tap plants a new star where it lands and
// plays a click; the number of taps is kept in storage between runs; a
// line of news is fetched with a request (settings.json names the URL) and
// shown at the top.
//
// Everything moves by frame count and a seeded random generator, so frame N
// looks the same on every run; settings.json's freezeAt (when above 0)
// stops the garden after that many frames (the screenshots of the tests).
'use strict';

var TAPS_KEY = 'stargarden.taps';

var settings = { newsUrl: '', freezeAt: 0 };
try {
  var text = wx.getFileSystemManager().readFileSync('settings.json', 'utf8');
  settings = Object.assign(settings, JSON.parse(text));
} catch (e) {
  console.warn('Star Garden: no settings (' + e.message + ')');
}

var canvas = wx.createCanvas();
var ctx = canvas.getContext('2d');
var W = canvas.width;
var H = canvas.height;

// ---- random numbers: the same sequence on every run ---------------------------
var seed = 20261215;
function random() {
  seed = (seed + 0x6d2b79f5) | 0;
  var t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}

// ---- state --------------------------------------------------------------------
var stars = [];
function plant(x, y, size) {
  stars.push({ x: x, y: y, size: size, vx: (random() - 0.5) * 1.2, vy: (random() - 0.5) * 1.2,
               hue: Math.floor(random() * 360) });
  if (stars.length > 60) stars.shift();
}
for (var i = 0; i < 12; ++i) plant(random() * W, random() * H, 16 + random() * 24);

var taps = Number(wx.getStorageSync(TAPS_KEY)) || 0;
console.log('Star Garden: taps so far ' + taps);
var news = 'fetching news...';
var frame = 0;

// ---- the picture of a star ------------------------------------------------------
var starImage = wx.createImage();
var starReady = false;
starImage.onload = function () {
  starReady = true;
};
starImage.onerror = function () {
  console.error('Star Garden: img/star.png did not load');
};
starImage.src = 'img/star.png';

// ---- sound ------------------------------------------------------------------------
var click = wx.createInnerAudioContext();
click.src = 'audio/tap.wav';
click.onError(function (e) {
  console.warn('Star Garden: the click cannot play (' + e.errMsg + ')');
});

// ---- news -------------------------------------------------------------------------
if (settings.newsUrl) {
  wx.request({
    url: settings.newsUrl,
    success: function (r) {
      news = r.statusCode === 200 && r.data && r.data.text ? String(r.data.text) : 'no news (' + r.statusCode + ')';
      console.log('Star Garden: news ' + news);
    },
    fail: function (r) {
      news = 'offline';
      console.log('Star Garden: news unavailable (' + r.errMsg + ')');
    },
  });
} else {
  news = 'no news today';
}

// ---- input ------------------------------------------------------------------------
wx.onTouchStart(function (e) {
  var t = e.changedTouches[0];
  if (!t) return;
  plant(t.clientX, t.clientY, 28);
  taps += 1;
  wx.setStorageSync(TAPS_KEY, taps);
  click.stop();
  click.play();
});

// ---- frames -----------------------------------------------------------------------
function update() {
  if (settings.freezeAt > 0 && frame >= settings.freezeAt) return;
  ++frame;
  // Without taps the garden plants a star of its own now and then.
  if (frame % 45 === 0) plant(random() * W, random() * H, 12 + random() * 20);
  stars.forEach(function (s) {
    s.x += s.vx;
    s.y += s.vy;
    if (s.x < 0 || s.x > W) s.vx = -s.vx;
    if (s.y < 0 || s.y > H) s.vy = -s.vy;
  });
}

function draw() {
  var sky = ctx.createLinearGradient(0, 0, 0, H);
  sky.addColorStop(0, '#10163a');
  sky.addColorStop(1, '#3b2a6b');
  ctx.fillStyle = sky;
  ctx.fillRect(0, 0, W, H);
  stars.forEach(function (s) {
    ctx.fillStyle = 'hsla(' + s.hue + ', 80%, 70%, 0.35)';
    ctx.beginPath();
    ctx.arc(s.x, s.y, s.size * 0.75, 0, Math.PI * 2);
    ctx.fill();
    if (starReady) ctx.drawImage(starImage, s.x - s.size / 2, s.y - s.size / 2, s.size, s.size);
  });
  ctx.fillStyle = 'rgba(0, 0, 0, 0.45)';
  ctx.fillRect(0, 0, W, 36);
  ctx.fillStyle = '#ffffff';
  ctx.font = '18px sans-serif';
  ctx.textBaseline = 'middle';
  ctx.fillText('Taps: ' + taps, 12, 18);
  ctx.fillText(news, 140, 18);
}

function tick() {
  update();
  draw();
  requestAnimationFrame(tick);
}
requestAnimationFrame(tick);
