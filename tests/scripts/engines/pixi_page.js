// A page on pixi.js: the engine's build runs after the adapter, then the
// page starts an application the usual way and checks what the engine
// found: WebGL on a canvas, the ticker on animation frames, images loaded
// through the adapter, and touch input on the canvas.
loadAdapter();
vorel_native.launch('http://127.0.0.1/game/index.html');
vorel_native.onHtmlLoaded();
var engineLoaded = __evalFile(__engineBuild);
var app = null;

function startApp() {
  if (!app) {
    app = new PIXI.Application({ width: 320, height: 480, backgroundColor: 0x102030 });
    document.body.appendChild(app.view);
  }
  return app;
}

test('the build loads and defines PIXI', function () {
  ok(engineLoaded, 'evaluated without an exception');
  eq(typeof PIXI, 'object');
  eq(typeof PIXI.Application, 'function');
});

test('WebGL is detected through a canvas context with a stencil', function () {
  rec.reset();
  ok(PIXI.utils.isWebGLSupported(), 'WebGL supported');
  ok(rec.of('getContext').some(function (args) { return args[1] === 1 && (args[2] & 8) === 8; }),
     'asked for WebGL with a stencil');
});

test('an application gets a WebGL renderer on a canvas element', function () {
  var a = startApp();
  eq(a.renderer.type, PIXI.RENDERER_TYPE.WEBGL);
  ok(a.view instanceof HTMLCanvasElement, 'its view is the runtime\'s canvas');
  deepEq([a.view.width, a.view.height], [320, 480]);
  ok(a.renderer.gl instanceof WebGLRenderingContext, 'the runtime\'s WebGL context');
  eq(a.renderer.gl.canvas, a.view);
  eq(dom.mainCanvas(), a.view, 'added to the document, it is the main canvas');
});

test('the ticker runs on animation frames and draws', function () {
  var a = startApp();
  var g = new PIXI.Graphics();
  g.beginFill(0xff0000);
  g.drawRect(0, 0, 10, 10);
  a.stage.addChild(g);
  rec.reset();
  var ran = false;
  for (var i = 0; i < 3; ++i) {
    timers.run(17);
    ran = vorel_native.onTick(timers.now) || ran;
  }
  ok(ran, 'the ticker asked for frames');
  ok(rec.count('gl.clear') > 0, 'the renderer cleared the frame');
  ok(rec.count('gl.drawElements') > 0, 'and drew');
});

test('a texture from a URL downloads through the adapter and loads natively', function () {
  var texture = PIXI.Texture.from('http://127.0.0.1/game/hero.png');
  var request = net.find('http://127.0.0.1/game/hero.png');
  ok(request && request.twoArg, 'downloaded through the disk cache');
  net.respondFile(request, 200, '/cache/hero.png', 'PNG');
  deepEq(rec.last('image.loadByPath'), ['/cache/hero.png']);
  var image = images.live[images.live.length - 1];
  images.finish(image, true, 64, 48);
  timers.runAll();
  ok(texture.baseTexture.valid, 'the texture is valid');
  deepEq([texture.width, texture.height], [64, 48]);
});

test('touches on the canvas reach the engine\'s event system', function () {
  var a = startApp();
  a.stage.eventMode = 'static';
  a.stage.hitArea = a.screen;
  var downs = 0;
  a.stage.on('pointerdown', function () { ++downs; });
  ok(vorel_native.onTouch(0, [1], [20], [30]) > 0, 'the canvas listens for touches');
  vorel_native.onTouch(1, [1], [20], [30]);
  timers.run(17);
  vorel_native.onTick(timers.now);
  ok(downs > 0, 'a pointerdown on the stage');
});
