// A page on Phaser: the engine's build runs after the adapter, then the
// page boots a game; its device checks, default textures, renderer and
// game loop all stand on what the adapter gives.
loadAdapter();
vorel_native.launch('http://127.0.0.1/game/index.html');
vorel_native.onHtmlLoaded();
var engineLoaded = __evalFile(__engineBuild);
var game = null;
var booted = [];

function finishImages() {
  images.live.forEach(function (image) {
    if (!image.__done && rec.calls.some(function (c) { return c.self === image && c.name.indexOf('image.load') === 0; })) {
      image.__done = true;
      images.finish(image, true, 32, 32);
    }
  });
}

function frames(n) {
  for (var i = 0; i < n; ++i) {
    finishImages();
    timers.run(17);
    vorel_native.onTick(timers.now);
  }
}

test('the build loads and defines Phaser', function () {
  ok(engineLoaded, 'evaluated without an exception');
  eq(typeof Phaser, 'object');
  eq(typeof Phaser.Game, 'function');
});

test('a game boots, loads its default textures and runs its loop', function () {
  game = new Phaser.Game({
    type: Phaser.WEBGL,
    width: 320,
    height: 480,
    banner: false,
    audio: { noAudio: true },
    scene: {
      create: function () {
        booted.push('create');
        this.add.rectangle(10, 10, 20, 20, 0xff0000);
      },
      update: function () {
        if (booted.indexOf('update') < 0) booted.push('update');
      },
    },
  });
  frames(6);
  ok(game.isBooted, 'booted');
  eq(game.config.renderType, Phaser.WEBGL);
  ok(game.canvas instanceof HTMLCanvasElement, 'the runtime\'s canvas');
  ok(game.renderer.gl instanceof WebGLRenderingContext, 'the runtime\'s WebGL context');
  eq(dom.mainCanvas(), game.canvas, 'the game canvas is the main canvas');
  ok(game.textures.exists('__DEFAULT') && game.textures.exists('__MISSING'), 'default textures from base64 images');
  ok(rec.count('image.loadByBase64') >= 2, 'loaded by base64');
  deepEq(booted, ['create', 'update'], 'the scene was created and updated');
});

test('the device checks read the adapter\'s navigator, canvas and window', function () {
  var device = game.device;
  ok(device.os.iOS, 'the user agent names an iPhone');
  ok(device.features.canvas, 'a 2D canvas');
  ok(device.features.webGL, 'WebGL');
  ok(device.input.touch, 'touch, from ontouchstart');
});

test('touches reach the game\'s input', function () {
  var downs = 0;
  game.scene.scenes[0].input.on('pointerdown', function () { ++downs; });
  ok(vorel_native.onTouch(0, [1], [50], [60]) > 0, 'the canvas listens for touches');
  frames(2);
  vorel_native.onTouch(1, [1], [50], [60]);
  frames(2);
  ok(downs > 0, 'a pointerdown');
});
