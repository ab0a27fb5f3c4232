// A page on three.js: the engine's build runs after the adapter, then the
// page makes a WebGL renderer, renders a scene and loads a texture through
// the engine's own image loader.
loadAdapter();
vorel_native.launch('http://127.0.0.1/game/index.html');
vorel_native.onHtmlLoaded();
var engineLoaded = __evalFile(__engineBuild);
var renderer = null;

test('the build loads and defines THREE', function () {
  ok(engineLoaded, 'evaluated without an exception');
  eq(typeof THREE, 'object');
  eq(typeof THREE.WebGLRenderer, 'function');
});

test('a WebGL renderer on a canvas of the document', function () {
  renderer = new THREE.WebGLRenderer({ antialias: false });
  renderer.setSize(320, 480);
  document.body.appendChild(renderer.domElement);
  ok(renderer.domElement instanceof HTMLCanvasElement, 'the runtime\'s canvas');
  deepEq([renderer.domElement.width, renderer.domElement.height], [320, 480]);
  ok(renderer.getContext() instanceof WebGLRenderingContext, 'the runtime\'s WebGL context');
  eq(renderer.capabilities.isWebGL2, false, 'WebGL 1');
  eq(dom.mainCanvas(), renderer.domElement, 'the main canvas');
});

test('a scene renders through the WebGL context', function () {
  var scene = new THREE.Scene();
  var camera = new THREE.PerspectiveCamera(60, 320 / 480, 0.1, 100);
  camera.position.z = 5;
  scene.add(new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1), new THREE.MeshBasicMaterial({ color: 0x00ff00 })));
  rec.reset();
  renderer.setAnimationLoop(function () {
    renderer.render(scene, camera);
  });
  timers.run(17);
  ok(vorel_native.onTick(timers.now), 'the animation loop runs on frames');
  ok(rec.count('gl.linkProgram') > 0, 'a program was linked');
  ok(rec.count('gl.drawElements') + rec.count('gl.drawArrays') > 0, 'and drawn with');
  renderer.setAnimationLoop(null);
});

test('a texture loads through the engine\'s image loader', function () {
  var loaded = null;
  var texture = new THREE.TextureLoader().load('textures/crate.png', function (t) { loaded = t; });
  var request = net.find('http://127.0.0.1/game/textures/crate.png') || net.find('textures/crate.png');
  ok(request, 'the image was requested');
  net.respondFile(request, 200, '/cache/crate.png', 'PNG');
  images.finish(images.live[images.live.length - 1], true, 16, 16);
  timers.runAll();
  eq(loaded, texture, 'the loader called back');
  deepEq([texture.image.width, texture.image.height], [16, 16]);
});
