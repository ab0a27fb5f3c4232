// A long-running page for memory checks: what a game does over and over,
// at a steady load. Each frame draws sprites and changing Latin and Chinese
// text; every second it loads an image afresh, fetches a small file, draws
// through a throw-away canvas, stores a value and starts a few timers. All
// of it is dropped again, so the runtime's memory should level off.
(function () {
  'use strict';
  var W = 960, H = 640, CELL = 32;
  var canvas = document.getElementById('stage');
  var ctx = canvas.getContext('2d');
  var random = benchRandom(99);
  var sprites = [];
  for (var i = 0; i < 300; i++) {
    sprites.push({ x: random() * W, y: random() * H, vx: random() * 4 - 2, vy: random() * 4 - 2,
                   cell: Math.floor(random() * 64) });
  }
  var atlas = null;
  var frames = 0;
  var loads = 0, fetches = 0, timers = 0, failures = 0;
  var start = Date.now();
  var words = ['金币', '任务', '勇士', '排行', 'Score', 'Level', 'Gold', 'Combo'];

  function draw() {
    frames++;
    ctx.fillStyle = '#203040';
    ctx.fillRect(0, 0, W, H);
    if (atlas) {
      for (var i = 0; i < sprites.length; i++) {
        var s = sprites[i];
        s.x += s.vx; s.y += s.vy;
        if (s.x < 0 || s.x > W - CELL) s.vx = -s.vx;
        if (s.y < 0 || s.y > H - CELL) s.vy = -s.vy;
        ctx.drawImage(atlas, (s.cell & 7) * CELL, (s.cell >> 3) * CELL, CELL, CELL, s.x, s.y, CELL, CELL);
      }
    }
    ctx.font = '18px sans-serif';
    ctx.fillStyle = '#ffffff';
    for (var line = 0; line < 20; line++) {
      // Numbers change every frame: new strings, new glyph runs.
      ctx.fillText(words[line % words.length] + ' ' + (frames * 7 + line * 131) % 100000, 20 + (line % 4) * 230, 30 + line * 30);
    }
    requestAnimationFrame(draw);
  }

  function everySecond() {
    var img = new Image();
    img.onload = function () { loads++; ctx.drawImage(img, 0, 0, 64, 64); };
    img.onerror = function () { failures++; };
    img.src = 'atlas.png?n=' + loads;  // a new URL: no cached copy

    var xhr = new XMLHttpRequest();
    xhr.onload = function () { if (xhr.responseText.length > 0) fetches++; else failures++; };
    xhr.onerror = function () { failures++; };
    xhr.open('GET', 'ramp.js?n=' + fetches);
    xhr.send();

    var scratch = document.createElement('canvas');
    scratch.width = 256; scratch.height = 256;
    var sc = scratch.getContext('2d');
    sc.fillStyle = 'rgba(255,128,0,0.5)';
    sc.fillRect(0, 0, 256, 256);
    sc.fillText('临时 ' + frames, 10, 20);
    ctx.drawImage(scratch, W - 128, H - 128, 128, 128);

    try { localStorage.setItem('soak', String(frames)); } catch (e) { failures++; }
    for (var k = 0; k < 5; k++) setTimeout(function () { timers++; }, k * 10);
  }

  setInterval(everySecond, 1000);
  setInterval(function () {
    benchReport('soak seconds=' + Math.round((Date.now() - start) / 1000) + ' frames=' + frames +
                ' loads=' + loads + ' fetches=' + fetches + ' timers=' + timers + ' failures=' + failures);
  }, 10000);
  var first = new Image();
  first.onload = function () { atlas = first; };
  first.src = 'atlas.png';
  requestAnimationFrame(draw);
})();
