// A plain WebGL 1 sprite batcher: every sprite is a quad of four vertices
// (position, texture coordinate, colour as four normalised bytes) written
// into one array each frame, uploaded with bufferSubData and drawn with one
// drawElements call per 16,384 sprites (16-bit indices).
(function () {
  'use strict';
  var W = 960, H = 640, CELL = 32, ATLAS = 256;
  var MAX_PER_DRAW = 16384;
  var STRIDE = 20;  // bytes: x, y, u, v as floats, colour as 4 bytes
  var canvas = document.getElementById('stage');
  var gl = canvas.getContext('webgl', { antialias: false, alpha: false });
  var random = benchRandom(4242);
  var sprites = [];
  var capacity = 0;
  var vertexBytes = null, floats = null, words = null;
  var vbo, ibo, program, uScreen;

  function setUp(image) {
    program = benchProgram(gl,
        'attribute vec2 aPos; attribute vec2 aUv; attribute vec4 aColor;\n' +
        'uniform vec2 uScreen; varying vec2 vUv; varying vec4 vColor;\n' +
        'void main() {\n' +
        '  vUv = aUv; vColor = aColor;\n' +
        '  gl_Position = vec4(aPos / uScreen * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0);\n' +
        '}\n',
        'precision mediump float; uniform sampler2D uTex;\n' +
        'varying vec2 vUv; varying vec4 vColor;\n' +
        'void main() { gl_FragColor = texture2D(uTex, vUv) * vColor; }\n',
        ['aPos', 'aUv', 'aColor']);
    uScreen = gl.getUniformLocation(program, 'uScreen');
    gl.uniform2f(uScreen, W, H);
    gl.uniform1i(gl.getUniformLocation(program, 'uTex'), 0);

    var texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, image);

    var indices = new Uint16Array(MAX_PER_DRAW * 6);
    for (var i = 0, v = 0; i < indices.length; i += 6, v += 4) {
      indices[i] = v; indices[i + 1] = v + 1; indices[i + 2] = v + 2;
      indices[i + 3] = v + 2; indices[i + 4] = v + 1; indices[i + 5] = v + 3;
    }
    ibo = gl.createBuffer();
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, ibo);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, indices, gl.STATIC_DRAW);
    vbo = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, vbo);
    gl.enableVertexAttribArray(0);
    gl.enableVertexAttribArray(1);
    gl.enableVertexAttribArray(2);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
    gl.viewport(0, 0, W, H);
    gl.clearColor(0.1, 0.15, 0.2, 1);
  }

  function grow(n) {
    while (sprites.length < n) {
      var tint = 0xff000000 | (Math.floor(128 + random() * 127) << 16) |
                 (Math.floor(128 + random() * 127) << 8) | Math.floor(128 + random() * 127);
      sprites.push({
        x: random() * (W - CELL), y: random() * (H - CELL),
        vx: (random() - 0.5) * 6, vy: (random() - 0.5) * 6,
        cell: Math.floor(random() * 64), tint: tint >>> 0,
      });
    }
    if (n > capacity) {
      capacity = Math.max(n, capacity * 2, 1024);
      vertexBytes = new ArrayBuffer(capacity * 4 * STRIDE);
      floats = new Float32Array(vertexBytes);
      words = new Uint32Array(vertexBytes);
      gl.bufferData(gl.ARRAY_BUFFER, vertexBytes.byteLength, gl.DYNAMIC_DRAW);
    }
  }

  function draw(n, frame) {
    grow(n);
    var k = 0;  // index in 32-bit words; 5 per vertex
    var cellUv = CELL / ATLAS;
    for (var i = 0; i < n; i++) {
      var s = sprites[i];
      s.x += s.vx;
      s.y += s.vy;
      if (s.x < 0 || s.x > W - CELL) s.vx = -s.vx;
      if (s.y < 0 || s.y > H - CELL) s.vy = -s.vy;
      var u0 = (s.cell & 7) * cellUv, v0 = (s.cell >> 3) * cellUv;
      var u1 = u0 + cellUv, v1 = v0 + cellUv;
      var x0 = s.x, y0 = s.y, x1 = x0 + CELL, y1 = y0 + CELL, c = s.tint;
      floats[k] = x0; floats[k + 1] = y0; floats[k + 2] = u0; floats[k + 3] = v0; words[k + 4] = c;
      floats[k + 5] = x1; floats[k + 6] = y0; floats[k + 7] = u1; floats[k + 8] = v0; words[k + 9] = c;
      floats[k + 10] = x0; floats[k + 11] = y1; floats[k + 12] = u0; floats[k + 13] = v1; words[k + 14] = c;
      floats[k + 15] = x1; floats[k + 16] = y1; floats[k + 17] = u1; floats[k + 18] = v1; words[k + 19] = c;
      k += 20;
    }
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.bufferSubData(gl.ARRAY_BUFFER, 0, floats.subarray(0, k));
    for (var first = 0; first < n; first += MAX_PER_DRAW) {
      var count = Math.min(MAX_PER_DRAW, n - first);
      var base = first * 4 * STRIDE;
      gl.vertexAttribPointer(0, 2, gl.FLOAT, false, STRIDE, base);
      gl.vertexAttribPointer(1, 2, gl.FLOAT, false, STRIDE, base + 8);
      gl.vertexAttribPointer(2, 4, gl.UNSIGNED_BYTE, true, STRIDE, base + 16);
      gl.drawElements(gl.TRIANGLES, count * 6, gl.UNSIGNED_SHORT, 0);
    }
  }

  var atlas = new Image();
  atlas.onload = function () {
    setUp(atlas);
    benchRamp({ name: 'webgl', start: 1000, draw: draw });
  };
  atlas.onerror = function () {
    benchReport('error atlas did not load');
  };
  atlas.src = 'atlas.png';
})();
