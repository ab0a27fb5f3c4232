// Many fillText calls per frame, as a game's HUD, chat and lists make them:
// Latin and Chinese strings in three sizes and several colours, each line
// drifting so no frame repeats the last one.
(function () {
  'use strict';
  var W = 960, H = 640;
  var canvas = document.getElementById('stage');
  var ctx = canvas.getContext('2d');
  var random = benchRandom(777);
  var strings = [
    'Score 128450', 'Level 12 complete!', 'Gold x 9999', 'Press START to play',
    '你好，世界', '任务完成', '获得金币 x 250', '排行榜 第 3 名',
    'HP 840 / 1000', '欢迎回来，勇士！', 'Combo x17', '背包已满',
  ];
  var fonts = ['12px sans-serif', '16px sans-serif', '24px sans-serif'];
  var colors = ['#ffffff', '#ffd040', '#80ff80', '#80c0ff', '#ff8080'];
  var items = [];

  function grow(n) {
    while (items.length < n) {
      items.push({
        x: random() * (W - 150), y: 24 + random() * (H - 32),
        v: (random() - 0.5) * 4,
        text: strings[Math.floor(random() * strings.length)],
        font: Math.floor(random() * fonts.length),
        color: Math.floor(random() * colors.length),
      });
    }
  }

  function draw(n, frame) {
    grow(n);
    ctx.fillStyle = '#102030';
    ctx.fillRect(0, 0, W, H);
    // Sorted by font, as a HUD sets its font once for a group of lines.
    for (var f = 0; f < fonts.length; f++) {
      ctx.font = fonts[f];
      for (var i = 0; i < n; i++) {
        var t = items[i];
        if (t.font !== f) continue;
        t.x += t.v;
        if (t.x < 0 || t.x > W - 150) t.v = -t.v;
        ctx.fillStyle = colors[t.color];
        ctx.fillText(t.text, t.x, t.y);
      }
    }
  }

  benchRamp({ name: 'text', start: 100, draw: draw });
})();
