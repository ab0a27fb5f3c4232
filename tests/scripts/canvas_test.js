// The canvas element: contexts and attribute bits, the main canvas and its
// style, temporary files, and the WebGL context's script side.
loadAdapter();

test('getContext asks for the kind and the attribute bits', function () {
  var table = [
    ['webgl', undefined, 1, 7],
    ['experimental-webgl', { stencil: true }, 1, 15],
    ['webgl', { alpha: false, antialias: false, depth: false }, 1, 0],
    ['webgl', { stencil: 1 }, 1, 7],
    ['2d', null, 0, 7],
  ];
  table.forEach(function (row) {
    var c = document.createElement('canvas');
    var ctx = c.getContext(row[0], row[1]);
    deepEq(rec.last('getContext').slice(1), [row[2], row[3]], row[0] + ' ' + JSON.stringify(row[1]));
    eq(ctx.canvas, c, 'the context knows its canvas');
  });
  eq(document.createElement('canvas').getContext('webgl2'), null, 'other kinds give null');
});

test('one context per canvas: the same kind gives it again, the other kind null', function () {
  var c = document.createElement('canvas');
  var gl = c.getContext('webgl');
  ok(gl instanceof WebGLRenderingContext, 'a WebGL context');
  eq(c.getContext('experimental-webgl'), gl);
  eq(c.getContext('2d'), null);
  var d = document.createElement('canvas');
  var ctx = d.getContext('2d');
  eq(d.getContext('webgl'), null);
  eq(d.getContext('2d'), ctx);
  eq(rec.count('getContext'), 2, 'asked natively once per canvas');
});

test('the canvas element reports its size and marks itself', function () {
  var c = document.createElement('canvas');
  c.width = 123;
  c.height = 45;
  deepEq([c.clientWidth, c.clientHeight, c.nativeTypeMarker], [123, 45, 1]);
  c.focus();
});

test('toTempFilePathSync fills in the canvas and fixes the quality', function () {
  var c = document.createElement('canvas');
  c.width = 200;
  c.height = 100;
  eq(c.toTempFilePathSync({}), '', 'nothing without a context');
  c.getContext('2d');
  var table = [
    [{}, [0, 0, 200, 100, 200, 100, false, 1]],
    [{ x: 5, y: 6, width: 50, height: 40, fileType: 'jpg', quality: 0.5 }, [5, 6, 50, 40, 50, 40, true, 0.5]],
    [{ destWidth: 20, destHeight: 10, quality: 0 }, [0, 0, 200, 100, 20, 10, false, 1]],
    [{ quality: 1.5, fileType: 'png' }, [0, 0, 200, 100, 200, 100, false, 1]],
  ];
  table.forEach(function (row) {
    eq(c.toTempFilePathSync(row[0]), 'user://tmp/x.png');
    deepEq(rec.last('2d.toTempFilePathSync'), row[1], JSON.stringify(row[0]));
  });
});

test('the first canvas added to the document is the main canvas; its style is the screen\'s', function () {
  native.styleWidth = 320;
  native.styleHeight = 568;
  var first = document.createElement('canvas');
  var gl = first.getContext('webgl');
  gl.drawToDrawingBuffer = recordFn('drawToDrawingBuffer');
  document.body.appendChild(first);
  eq(rec.count('drawToDrawingBuffer'), 1, 'a WebGL main canvas draws into the drawing buffer');
  eq(first.parentElement, document.body);
  deepEq([document.body.clientWidth, document.body.clientHeight], [native.innerWidth, native.innerHeight]);
  eq(first.style.width, '320', 'the style reads the runtime\'s');
  first.style.width = '640';
  first.style.height = 1136;
  first.style.top = '10px';
  first.style.left = '-5';
  deepEq([rec.last('setCanvasStyleWidth'), rec.last('setCanvasStyleHeight'), rec.last('setCanvasStyleTop'),
          rec.last('setCanvasStyleLeft')], [[640], [1136], [10], [-5]]);
  eq(first.style.width, '640');

  var second = document.createElement('canvas');
  document.body.appendChild(second);
  rec.reset();
  second.style.width = '99';
  eq(rec.count('setCanvasStyleWidth'), 0, 'a second canvas does not become the main canvas');
  eq(vorel_native.markMainCanvas(second), false);
});

test('the main canvas transform: quarter turns and matrices reach the runtime', function () {
  var main = document.getElementsByTagName('canvas')[0];
  var table = [
    ['rotate(90deg)', [[0, 1, -1, 0, 0, 0]]],
    ['rotate(-90deg)', [[0, 1, -1, 0, 0, 0]]],
    ['rotate(180deg)', []],
    ['rotate(0deg)', []],
    ['matrix(1, 0, 0, 1, 10, 20)', [[1, 0, 0, 1, 10, 20]]],
    ['', []],
    ['scale(2)', []],
  ];
  table.forEach(function (row) {
    rec.reset();
    main.style.transform = row[0];
    deepEq(rec.of('setCanvasStyleTransform'), row[1], row[0]);
  });
});

test('getBoundingClientRect of a canvas is the runtime\'s canvas style', function () {
  native.styleLeft = 3;
  native.styleTop = 4;
  native.styleWidth = 300;
  native.styleHeight = 500;
  var c = document.createElement('canvas');
  deepEq(c.getBoundingClientRect(), { x: 3, y: 4, width: 300, height: 500, top: 4, left: 3, bottom: 504, right: 303 });
  // No style size: the canvas fills the view.
  native.styleLeft = 0;
  native.styleTop = 0;
  native.styleWidth = 0;
  native.styleHeight = 0;
  deepEq(c.getBoundingClientRect(),
         { x: 0, y: 0, width: innerWidth, height: innerHeight, top: 0, left: 0, bottom: innerHeight, right: innerWidth });
  ok(innerWidth > 0 && innerHeight > 0, 'a view');
  // One side given: the other follows the screen canvas's aspect.
  var main = document.getElementsByTagName('canvas')[0] || c;
  main.width = 200;
  main.height = 100;
  native.styleWidth = 300;
  eq(c.getBoundingClientRect().height, 150, 'the height from the width');
  native.styleWidth = 0;
  native.styleHeight = 50;
  eq(c.getBoundingClientRect().width, 100, 'the width from the height');
  native.styleHeight = 0;
});

test('style lengths: what was set reads back; shares of the view become points', function () {
  var e = document.createElement('div');
  var sizes = [];
  e.onWidthChanged = function (v) { sizes.push(['w', v]); };
  e.onHeightChanged = function (v) { sizes.push(['h', v]); };
  var table = [
    ['width', '50%', ['w', Math.round(innerWidth / 2)]],
    ['height', '100%', ['h', innerHeight]],
    ['width', '25vh', ['w', Math.round(innerHeight / 4)]],
    ['height', ' 64px ', ['h', 64]],
  ];
  table.forEach(function (row) {
    sizes = [];
    e.style[row[0]] = row[1];
    deepEq(sizes, [row[2]], row[1]);
    eq(e.style[row[0]], row[1].trim(), row[1] + ' reads back');
  });
});

test('createCanvas with true makes the first main canvas only', function () {
  var made = vorel_native.createCanvas(true);
  ok(made instanceof HTMLCanvasElement, 'a canvas');
  eq(vorel_native.markMainCanvas(document.createElement('canvas')), false, 'a main canvas exists already');
});

test('WebGL constants stand on the prototype', function () {
  var gl = document.createElement('canvas').getContext('webgl');
  var table = [['ACTIVE_ATTRIBUTES', 35721], ['ZERO', 0], ['BROWSER_DEFAULT_WEBGL', 37444],
               ['CONTEXT_LOST_WEBGL', 37442], ['UNPACK_COLORSPACE_CONVERSION_WEBGL', 37443],
               ['UNPACK_FLIP_Y_WEBGL', 37440], ['UNPACK_PREMULTIPLY_ALPHA_WEBGL', 37441], ['TEXTURE0', 33984],
               ['TEXTURE31', 34015], ['COLOR_BUFFER_BIT', 16384], ['FRAMEBUFFER_COMPLETE', 36053],
               ['RGBA', 6408], ['UNSIGNED_BYTE', 5121], ['FLOAT', 5126], ['ARRAY_BUFFER', 34962],
               ['STATIC_DRAW', 35044], ['TRIANGLES', 4], ['LINK_STATUS', 35714], ['COMPILE_STATUS', 35713]];
  table.forEach(function (row) {
    eq(gl[row[0]], row[1], row[0]);
    eq(WebGLRenderingContext.prototype[row[0]], row[1], row[0] + ' on the prototype');
  });
  eq(vorel_native.OES_standard_derivatives.prototype.FRAGMENT_SHADER_DERIVATIVE_HINT_OES, 35723);
  eq(vorel_native.WebGLCompressedTexturePVRTC.prototype.COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 35843);
  eq(vorel_native.WebGLCompressedTextureETC1.prototype.COMPRESSED_RGB_ETC1_WEBGL, 36196);
});

test('drawing-buffer size and context attributes', function () {
  var c = document.createElement('canvas');
  c.width = 64;
  c.height = 32;
  var gl = c.getContext('webgl', { stencil: true });
  deepEq([gl.drawingBufferWidth, gl.drawingBufferHeight], [64, 32]);
  // A drawing buffer that is not multisampled says so.
  deepEq(gl.getContextAttributes(), {
    alpha: true, antialias: false, depth: true, failIfMajorPerformanceCaveat: false, powerPreference: 'default',
    premultipliedAlpha: true, preserveDrawingBuffer: false, stencil: true, desynchronized: false,
  });
  var plain = document.createElement('canvas').getContext('webgl', { depth: false });
  var attributes = plain.getContextAttributes();
  deepEq([attributes.depth, attributes.stencil], [false, false]);
});

test('texImage2D and texSubImage2D sources', function () {
  var gl = document.createElement('canvas').getContext('webgl');
  var img = new Image();
  var source = document.createElement('canvas');
  gl.texImage2D(3553, 0, 6408, 6408, 5121, img);
  deepEq(rec.last('gl.texImage2D'), [3553, 0, 6408, 6408, 5121, img.nativeImage], 'an image goes as its native image');
  gl.texImage2D(3553, 0, 6408, 6408, 5121, source);
  deepEq(rec.last('gl.texImage2D_canvas'), [3553, 0, 6408, 6408, 5121, source], 'a canvas has its own method');
  var pixels = new Uint8Array(4);
  gl.texImage2D(3553, 0, 6408, 1, 1, 0, 6408, 5121, pixels);
  deepEq(rec.last('gl.texImage2D'), [3553, 0, 6408, 1, 1, 0, 6408, 5121, pixels], 'nine arguments unchanged');
  var data = new ImageData(2, 1);
  gl.texImage2D(3553, 0, 6408, 6408, 5121, data);
  deepEq(rec.last('gl.texImage2D'), [3553, 0, 6408, 2, 1, 0, 6408, 5121, data.data], 'ImageData goes as its bytes');
  // Any other count goes to the native method unchanged, which judges it.
  gl.texImage2D(3553, 0, 6408, 6408, 5121, img, 1);
  deepEq(rec.last('gl.texImage2D'), [3553, 0, 6408, 6408, 5121, img, 1]);
  gl.texSubImage2D(3553, 0, 1, 2, 6408, 5121, img);
  deepEq(rec.last('gl.texSubImage2D'), [3553, 0, 1, 2, 6408, 5121, img.nativeImage]);
  gl.texSubImage2D(3553, 0, 1, 2, 6408, 5121, source);
  deepEq(rec.last('gl.texSubImage2D_canvas'), [3553, 0, 1, 2, 6408, 5121, source]);
  gl.texSubImage2D(3553, 0, 1, 2);
  deepEq(rec.last('gl.texSubImage2D'), [3553, 0, 1, 2]);
});
