// The engine sprite case as a pixi.js 7 page writes it: an Application of
// 960x640 (WebGL; pixi asks for stencil), N moving, turning 32 px sprites
// cut from sixteen textures, so pixi's batch renderer draws them with its
// multi-texture shader (one texture unit per base texture, as many as
// MAX_TEXTURE_IMAGE_UNITS allows); ?textures=1 cuts them all from one, as a
// game of one sprite sheet does. ?antialias=0 asks for no anti-aliasing,
// ?antialias=1 (the default, as pixi's) for it. The page draws each frame
// itself (the ticker is not started) from the ramp's callback.
(function () {
  'use strict';
  var params = benchParams;
  var W = 960, H = 640, CELL = 32, BASES = Math.max(1, Math.min(16, parseInt(params.textures, 10) || 16));
  var antialias = params.antialias !== '0' && params.antialias !== 'false';
  var app = new PIXI.Application({
    width: W, height: H, antialias: antialias, backgroundColor: 0x1a2633, autoStart: false,
    sharedTicker: false,
  });
  document.body.appendChild(app.view);
  var gl = app.renderer.gl;
  var attributes = gl && gl.getContextAttributes();
  benchReport('info antialias_asked=' + (antialias ? 1 : 0) + ' antialias=' +
              (attributes && attributes.antialias ? 1 : 0) + ' stencil=' +
              (attributes && attributes.stencil ? 1 : 0) + ' samples=' + (gl ? gl.getParameter(gl.SAMPLES) : -1) +
              ' texture_units=' + (gl ? gl.getParameter(gl.MAX_TEXTURE_IMAGE_UNITS) : -1));
  var random = benchRandom(777);
  var textures = [];
  var sprites = [];

  function grow(n) {
    while (sprites.length < n) {
      var s = new PIXI.Sprite(textures[sprites.length % textures.length][Math.floor(random() * 64)]);
      s.anchor.set(0.5);
      s.position.set(random() * W, random() * H);
      s.rotation = random() * Math.PI * 2;
      s.scale.set(0.75 + random() * 0.5);
      s.tint = ((160 + random() * 95) << 16) | ((160 + random() * 95) << 8) | (160 + random() * 95);
      s.vx = (random() - 0.5) * 6;
      s.vy = (random() - 0.5) * 6;
      s.spin = (random() - 0.5) * 0.1;
      sprites.push(s);
    }
  }

  function draw(n) {
    grow(n);
    var stage = app.stage;
    if (stage.children.length > n) stage.removeChildren(n);
    for (var i = stage.children.length; i < n; i++) stage.addChild(sprites[i]);
    for (var k = 0; k < n; k++) {
      var s = sprites[k];
      var x = s.x + s.vx, y = s.y + s.vy;
      if (x < 0 || x > W) s.vx = -s.vx;
      if (y < 0 || y > H) s.vy = -s.vy;
      s.position.set(x, y);
      s.rotation += s.spin;
    }
    app.renderer.render(stage);
  }

  var atlas = new Image();
  atlas.onload = function () {
    // Sixteen base textures of the same picture: each is a texture of its
    // own to the batch, as a game's sixteen sprite sheets are.
    for (var b = 0; b < BASES; b++) {
      var base = new PIXI.BaseTexture(atlas);
      var cells = [];
      for (var c = 0; c < 64; c++) {
        cells.push(new PIXI.Texture(base, new PIXI.Rectangle((c & 7) * CELL, (c >> 3) * CELL, CELL, CELL)));
      }
      textures.push(cells);
    }
    benchRamp({ name: 'pixi-sprites', start: 500, draw: draw });
  };
  atlas.onerror = function () {
    benchReport('error atlas did not load');
  };
  atlas.src = 'atlas.png';
})();
