// First frame of a game engine's page: the engine boots, loads one picture
// through its own loader and draws a scene of sprites, shapes and text.
// The page reports the first frame that shows the scene, then keeps the
// scene moving for a few frames and stops.
//   BENCH first_frame ms=<Date.now() - t0> origin=<performance.now()>
// (ms counts from the runner's stamp just before it started the process,
// origin from the page's own time origin.)
//   BENCH done
// The page loads its engine from /engines/: phaser.html (?renderer=webgl
// or canvas) or pixi.html (WebGL).
(function (global) {
  'use strict';
  var params = global.benchParams;
  var report = global.benchReport;
  var t0 = Number(params.t0) || 0;
  var MOVING_FRAMES = 60;
  var W = 960, H = 640;
  var shown = false;
  var frames = 0;

  // Called by the engine after each drawn frame; `ready` once the scene
  // (picture included) is on the stage.
  function afterFrame(ready) {
    if (!ready) return;
    if (!shown) {
      shown = true;
      report('first_frame ms=' + (t0 ? Date.now() - t0 : -1) +
             ' origin=' + Math.round(global.performance.now()));
    }
    if (++frames === MOVING_FRAMES) report('done');
  }

  function startPhaser(webgl) {
    var sprites = [];
    var ready = false;
    var game = new Phaser.Game({
      type: webgl ? Phaser.WEBGL : Phaser.CANVAS,
      width: W,
      height: H,
      backgroundColor: '#204030',
      banner: false,
      scene: {
        preload: function () { this.load.image('atlas', 'atlas.png'); },
        create: function () {
          var g = this.add.graphics();
          g.fillStyle(0x3050a0, 1);
          g.fillRect(0, H - 80, W, 80);
          g.lineStyle(5, 0xffd040, 1);
          g.strokeCircle(W - 80, 80, 40);
          for (var i = 0; i < 16; ++i) {
            var s = this.add.image(60 + (i % 8) * 110, 200 + Math.floor(i / 8) * 200, 'atlas');
            s.setScale(0.4 + (i % 4) * 0.1);
            sprites.push(s);
          }
          this.add.text(40, 20, 'phaser ' + (webgl ? 'WebGL' : 'canvas'),
                        { fontFamily: 'sans-serif', fontSize: '28px', color: '#ffffff' });
          ready = true;
        },
        update: function () {
          sprites.forEach(function (s, i) { s.angle = frames * (i + 1); });
        },
      },
    });
    game.events.on('postrender', function () { afterFrame(ready); });
  }

  function startPixi() {
    var app = new PIXI.Application({ width: W, height: H, backgroundColor: 0x203050 });
    document.body.appendChild(app.view);
    var sprites = [];
    var ready = false;
    var ring = new PIXI.Graphics();
    ring.lineStyle(6, 0xffd040);
    ring.drawCircle(0, 0, 40);
    ring.position.set(W - 80, 80);
    app.stage.addChild(ring);
    var label = new PIXI.Text('pixi WebGL', { fontFamily: 'sans-serif', fontSize: 28, fill: 0xffffff });
    label.position.set(40, 20);
    app.stage.addChild(label);
    PIXI.Assets.load('atlas.png').then(function (texture) {
      for (var i = 0; i < 16; ++i) {
        var s = new PIXI.Sprite(texture);
        s.anchor.set(0.5);
        s.position.set(60 + (i % 8) * 110, 200 + Math.floor(i / 8) * 200);
        s.scale.set(0.4 + (i % 4) * 0.1);
        app.stage.addChild(s);
        sprites.push(s);
      }
      ready = true;
    }, function (error) {
      report('error picture ' + error);
    });
    app.ticker.add(function () {
      sprites.forEach(function (s, i) { s.rotation = frames * 0.02 * (i + 1); });
    });
    // After the application's own render (it runs at LOW priority).
    app.ticker.add(function () { afterFrame(ready); }, null, PIXI.UPDATE_PRIORITY.UTILITY);
  }

  try {
    if (global.Phaser) startPhaser(params.renderer !== 'canvas');
    else if (global.PIXI) startPixi();
    else report('error no engine on the page');
  } catch (e) {
    report('error ' + e);
  }
})(this);
