// A sprite scene drawn the way a game engine's batch renderer draws it
// (WebGL 1, no engine code): a scene graph of sprites, each with position,
// rotation, scale, tint and alpha; every frame the world transform of each
// sprite is computed in script, its four corners are written into a vertex
// array (position, texture coordinate, tint as four normalised bytes, and a
// texture slot), and a batch is flushed with bufferSubData and one
// drawElements when it holds BATCH_SIZE sprites. The fragment shader picks
// the texture of the slot with an if / else chain over as many samplers as
// MAX_TEXTURE_IMAGE_UNITS reports (the multi-texture batch of engines); all
// sprites come from one 256x256 atlas, bound to every unit as engines do
// for empty slots. The context asks for no anti-aliasing and no stencil
// unless ?antialias=1 or ?stencil=1 say otherwise.
(function () {
  'use strict';
  var W = 960, H = 640, CELL = 32, ATLAS = 256;
  var BATCH_SIZE = 4096;      // sprites per draw call, as engines default to
  var STRIDE = 24;            // bytes: x, y, u, v, slot as floats, tint as 4 bytes
  var WORDS = STRIDE / 4;
  var canvas = document.getElementById('stage');
  var gl = canvas.getContext('webgl', {
    antialias: benchParams.antialias === '1', stencil: benchParams.stencil === '1', alpha: false,
    premultipliedAlpha: true,
  });
  var random = benchRandom(777);
  var sprites = [];
  var units = 1;
  var floats, words, vbo, ibo, program;

  // The engines' generated texture select: one branch per unit.
  function fragmentSource(count) {
    var select = '';
    for (var i = 0; i < count; i++) {
      select += (i > 0 ? ' else ' : '  ') + (i < count - 1 ? 'if (vSlot < ' + (i + 0.5).toFixed(1) + ') ' : '') +
          '{ color = texture2D(uSamplers[' + i + '], vUv); }\n';
    }
    return 'precision mediump float;\n' +
        'varying vec2 vUv; varying vec4 vTint; varying float vSlot;\n' +
        'uniform sampler2D uSamplers[' + count + '];\n' +
        'void main() {\n  vec4 color;\n' + select + '  gl_FragColor = color * vTint;\n}\n';
  }

  function setUp(image) {
    units = Math.min(gl.getParameter(gl.MAX_TEXTURE_IMAGE_UNITS), 32);
    benchReport('info texture_units=' + units + ' antialias=' + (gl.getContextAttributes().antialias ? 1 : 0) +
                ' samples=' + gl.getParameter(gl.SAMPLES));
    program = benchProgram(gl,
        'attribute vec2 aPos; attribute vec2 aUv; attribute vec4 aTint; attribute float aSlot;\n' +
        'uniform mat3 uProjection;\n' +
        'varying vec2 vUv; varying vec4 vTint; varying float vSlot;\n' +
        'void main() {\n' +
        '  vUv = aUv; vSlot = aSlot;\n' +
        '  vTint = vec4(aTint.rgb * aTint.a, aTint.a);\n' +
        '  gl_Position = vec4((uProjection * vec3(aPos, 1.0)).xy, 0.0, 1.0);\n' +
        '}\n',
        fragmentSource(units), ['aPos', 'aUv', 'aTint', 'aSlot']);
    gl.uniformMatrix3fv(gl.getUniformLocation(program, 'uProjection'), false,
        new Float32Array([2 / W, 0, 0, 0, -2 / H, 0, -1, 1, 1]));
    var slots = new Int32Array(units);
    for (var i = 0; i < units; i++) slots[i] = i;
    gl.uniform1iv(gl.getUniformLocation(program, 'uSamplers'), slots);

    var texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, image);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    for (var u = 0; u < units; u++) {
      gl.activeTexture(gl.TEXTURE0 + u);
      gl.bindTexture(gl.TEXTURE_2D, texture);
    }
    gl.activeTexture(gl.TEXTURE0);

    var indices = new Uint16Array(BATCH_SIZE * 6);
    for (var k = 0, v = 0; k < indices.length; k += 6, v += 4) {
      indices[k] = v; indices[k + 1] = v + 1; indices[k + 2] = v + 2;
      indices[k + 3] = v; indices[k + 4] = v + 2; indices[k + 5] = v + 3;
    }
    ibo = gl.createBuffer();
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, ibo);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, indices, gl.STATIC_DRAW);
    var bytes = new ArrayBuffer(BATCH_SIZE * 4 * STRIDE);
    floats = new Float32Array(bytes);
    words = new Uint32Array(bytes);
    vbo = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, vbo);
    gl.bufferData(gl.ARRAY_BUFFER, bytes.byteLength, gl.DYNAMIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.enableVertexAttribArray(1);
    gl.enableVertexAttribArray(2);
    gl.enableVertexAttribArray(3);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, STRIDE, 0);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, STRIDE, 8);
    gl.vertexAttribPointer(3, 1, gl.FLOAT, false, STRIDE, 16);
    gl.vertexAttribPointer(2, 4, gl.UNSIGNED_BYTE, true, STRIDE, 20);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);  // premultiplied, as engines draw
    gl.viewport(0, 0, W, H);
    gl.clearColor(0.1, 0.15, 0.2, 1);
  }

  function grow(n) {
    while (sprites.length < n) {
      var cell = Math.floor(random() * 64);
      sprites.push({
        x: random() * W, y: random() * H,
        vx: (random() - 0.5) * 6, vy: (random() - 0.5) * 6,
        rotation: random() * Math.PI * 2, spin: (random() - 0.5) * 0.1,
        scale: 0.75 + random() * 0.5,
        u0: (cell & 7) * CELL / ATLAS, v0: (cell >> 3) * CELL / ATLAS,
        tint: (0xff000000 | (Math.floor(160 + random() * 95) << 16) |
               (Math.floor(160 + random() * 95) << 8) | Math.floor(160 + random() * 95)) >>> 0,
        slot: 0,
      });
    }
  }

  function flush(count) {
    if (count === 0) return;
    gl.bufferSubData(gl.ARRAY_BUFFER, 0, floats.subarray(0, count * 4 * WORDS));
    gl.drawElements(gl.TRIANGLES, count * 6, gl.UNSIGNED_SHORT, 0);
  }

  function draw(n) {
    grow(n);
    gl.clear(gl.COLOR_BUFFER_BIT);
    var half = CELL / 2, cellUv = CELL / ATLAS;
    var inBatch = 0, k = 0;
    for (var i = 0; i < n; i++) {
      var s = sprites[i];
      s.x += s.vx;
      s.y += s.vy;
      if (s.x < 0 || s.x > W) s.vx = -s.vx;
      if (s.y < 0 || s.y > H) s.vy = -s.vy;
      s.rotation += s.spin;
      // The sprite's world transform, anchored at its centre.
      var cos = Math.cos(s.rotation) * s.scale, sin = Math.sin(s.rotation) * s.scale;
      var ax = -half * cos + half * sin, ay = -half * sin - half * cos;  // (-h, -h)
      var bx = half * cos + half * sin, by = half * sin - half * cos;    // (h, -h)
      var u0 = s.u0, v0 = s.v0, u1 = u0 + cellUv, v1 = v0 + cellUv;
      var slot = s.slot, tint = s.tint;
      floats[k] = s.x + ax; floats[k + 1] = s.y + ay; floats[k + 2] = u0; floats[k + 3] = v0;
      floats[k + 4] = slot; words[k + 5] = tint;
      floats[k + 6] = s.x + bx; floats[k + 7] = s.y + by; floats[k + 8] = u1; floats[k + 9] = v0;
      floats[k + 10] = slot; words[k + 11] = tint;
      floats[k + 12] = s.x - ax; floats[k + 13] = s.y - ay; floats[k + 14] = u1; floats[k + 15] = v1;
      floats[k + 16] = slot; words[k + 17] = tint;
      floats[k + 18] = s.x - bx; floats[k + 19] = s.y - by; floats[k + 20] = u0; floats[k + 21] = v1;
      floats[k + 22] = slot; words[k + 23] = tint;
      k += 4 * WORDS;
      if (++inBatch === BATCH_SIZE) {
        flush(inBatch);
        inBatch = 0;
        k = 0;
      }
    }
    flush(inBatch);
  }

  var atlas = new Image();
  atlas.onload = function () {
    setUp(atlas);
    benchRamp({ name: 'sprites', start: 1000, draw: draw });
  };
  atlas.onerror = function () {
    benchReport('error atlas did not load');
  };
  atlas.src = 'atlas.png';
})();
