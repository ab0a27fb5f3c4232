// Sprites drawn with drawImage from one atlas: each moves, bounces and
// takes one of the atlas's 64 cells; the frame is cleared first.
(function () {
  'use strict';
  var W = 960, H = 640, CELL = 32;
  var canvas = document.getElementById('stage');
  var ctx = canvas.getContext('2d');
  var random = benchRandom(12345);
  var sprites = [];

  function grow(n) {
    while (sprites.length < n) {
      sprites.push({
        x: random() * (W - CELL), y: random() * (H - CELL),
        vx: (random() - 0.5) * 6, vy: (random() - 0.5) * 6,
        cell: Math.floor(random() * 64),
      });
    }
  }

  function draw(n, frame) {
    grow(n);
    ctx.fillStyle = '#203040';
    ctx.fillRect(0, 0, W, H);
    for (var i = 0; i < n; i++) {
      var s = sprites[i];
      s.x += s.vx;
      s.y += s.vy;
      if (s.x < 0 || s.x > W - CELL) s.vx = -s.vx;
      if (s.y < 0 || s.y > H - CELL) s.vy = -s.vy;
      var c = s.cell;
      ctx.drawImage(atlas, (c & 7) * CELL, (c >> 3) * CELL, CELL, CELL, s.x, s.y, CELL, CELL);
    }
  }

  var atlas = new Image();
  atlas.onload = function () {
    benchRamp({ name: 'canvas2d', start: 250, draw: draw });
  };
  atlas.onerror = function () {
    benchReport('error atlas did not load');
  };
  atlas.src = 'atlas.png';
})();
