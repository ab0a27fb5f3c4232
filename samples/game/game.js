// Coin Hop: a small side-scroller. The world is drawn with WebGL (one
// textured-quad shader, quads batched per texture); the score board is
// drawn with a 2D canvas and handed to WebGL as a texture whenever its text
// changes. A tap makes the hero jump; without taps it plays by itself. The
// best score is kept in localStorage.
//
// In an application that carries the game's commands to its publisher (it
// answers "@channel"), a start screen comes first, over the world playing
// by itself: "Log in" sends "@login", and once the login answer
// ("loginToJS") names the player the game reports the role ("@role"),
// greets the player and offers "Play"; "Top up" sends "@pay" with an order
// for that player. A bare runtime, which answers nothing, plays at once.
//
// Everything moves by frame count and a seeded random generator, so frame N
// looks the same on every run. A page that sets window.coinHopFreezeAt
// stops the world after that many frames (the screenshots of the tests).
(function () {
  'use strict';

  var W = 480, H = 320;
  var GROUND = 288;
  var BEST_KEY = 'coinhop.best';

  var stage = document.getElementById('stage');
  stage.width = W;
  stage.height = H;
  // Letterboxed to the window, keeping the aspect; taps are mapped through
  // the same fit.
  var scale = Math.min(window.innerWidth / W, window.innerHeight / H) || 1;
  var fit = {
    left: Math.round((window.innerWidth - W * scale) / 2),
    top: Math.round((window.innerHeight - H * scale) / 2),
    width: Math.round(W * scale),
    height: Math.round(H * scale),
  };
  stage.style.width = fit.width + 'px';
  stage.style.height = fit.height + 'px';
  stage.style.left = fit.left + 'px';
  stage.style.top = fit.top + 'px';

  var gl = stage.getContext('webgl', { alpha: false, antialias: false });
  if (!gl) {
    console.error('Coin Hop: no WebGL');
    return;
  }

  // ---- random numbers: the same sequence on every run -----------------------
  var seed = 20261214;
  function random() {
    seed = (seed + 0x6d2b79f5) | 0;
    var t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  }

  // ---- the quad batch ----------------------------------------------------------
  var VS = [
    'attribute vec2 aPos;',
    'attribute vec2 aUv;',
    'attribute vec4 aColor;',
    'uniform vec2 uSize;',
    'varying vec2 vUv;',
    'varying vec4 vColor;',
    'void main() {',
    '  vUv = aUv;',
    '  vColor = aColor;',
    '  vec2 p = aPos / uSize * 2.0 - 1.0;',
    '  gl_Position = vec4(p.x, -p.y, 0.0, 1.0);',
    '}'].join('\n');
  var FS = [
    'precision mediump float;',
    'uniform sampler2D uTex;',
    'varying vec2 vUv;',
    'varying vec4 vColor;',
    'void main() {',
    '  gl_FragColor = texture2D(uTex, vUv) * vColor;',
    '}'].join('\n');

  function shader(type, source) {
    var s = gl.createShader(type);
    gl.shaderSource(s, source);
    gl.compileShader(s);
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) console.error('Coin Hop shader: ' + gl.getShaderInfoLog(s));
    return s;
  }
  var program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER, VS));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, FS));
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) console.error('Coin Hop link: ' + gl.getProgramInfoLog(program));
  var aPos = gl.getAttribLocation(program, 'aPos');
  var aUv = gl.getAttribLocation(program, 'aUv');
  var aColor = gl.getAttribLocation(program, 'aColor');
  var uSize = gl.getUniformLocation(program, 'uSize');
  var uTex = gl.getUniformLocation(program, 'uTex');

  var MAX_QUADS = 256;
  var FLOATS = 8;  // x, y, u, v, r, g, b, a
  var vertices = new Float32Array(MAX_QUADS * 4 * FLOATS);
  var indices = new Uint16Array(MAX_QUADS * 6);
  for (var q = 0; q < MAX_QUADS; ++q) {
    indices.set([q * 4, q * 4 + 1, q * 4 + 2, q * 4 + 2, q * 4 + 1, q * 4 + 3], q * 6);
  }
  var vbo = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, vbo);
  gl.bufferData(gl.ARRAY_BUFFER, vertices.byteLength, gl.DYNAMIC_DRAW);
  var ibo = gl.createBuffer();
  gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, ibo);
  gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, indices, gl.STATIC_DRAW);

  var batchTexture = null;
  var quads = 0;

  function flush() {
    if (quads === 0) return;
    gl.bindTexture(gl.TEXTURE_2D, batchTexture);
    gl.bufferSubData(gl.ARRAY_BUFFER, 0, vertices.subarray(0, quads * 4 * FLOATS));
    gl.drawElements(gl.TRIANGLES, quads * 6, gl.UNSIGNED_SHORT, 0);
    quads = 0;
  }

  // A quad at x, y (top left) of w x h, the texture's part u0..u1, v0..v1,
  // with a colour per corner: top (ct) and bottom (cb), [r, g, b, a].
  function quad(texture, x, y, w, h, u0, v0, u1, v1, ct, cb) {
    if (texture !== batchTexture || quads === MAX_QUADS) {
      flush();
      batchTexture = texture;
    }
    cb = cb || ct;
    var o = quads * 4 * FLOATS;
    var corners = [[x, y, u0, v0, ct], [x + w, y, u1, v0, ct], [x, y + h, u0, v1, cb], [x + w, y + h, u1, v1, cb]];
    for (var i = 0; i < 4; ++i) {
      var c = corners[i];
      vertices[o++] = c[0];
      vertices[o++] = c[1];
      vertices[o++] = c[2];
      vertices[o++] = c[3];
      vertices[o++] = c[4][0];
      vertices[o++] = c[4][1];
      vertices[o++] = c[4][2];
      vertices[o++] = c[4][3];
    }
    ++quads;
  }

  var WHITE = [1, 1, 1, 1];
  function sprite(texture, x, y, w, h, alpha) {
    var c = alpha === undefined ? WHITE : [1, 1, 1, alpha];
    quad(texture, x, y, w, h, 0, 0, 1, 1, c);
  }

  // ---- textures -----------------------------------------------------------------
  function makeTexture(repeat) {
    var t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    var wrap = repeat ? gl.REPEAT : gl.CLAMP_TO_EDGE;
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, wrap);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, wrap);
    return t;
  }

  var white = makeTexture(false);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array([255, 255, 255, 255]));

  var textures = {};
  var names = ['hero', 'coin', 'tile', 'cloud', 'star'];
  var pending = names.length;
  names.forEach(function (name) {
    var image = new Image();
    image.onload = function () {
      textures[name] = makeTexture(name === 'tile');
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, image);
      --pending;
    };
    image.onerror = function () {
      console.error('Coin Hop: img/' + name + '.png did not load');
      textures[name] = white;
      --pending;
    };
    image.src = 'img/' + name + '.png';
  });

  // ---- the score board: a 2D canvas ---------------------------------------------
  var board = document.createElement('canvas');
  board.width = W;
  board.height = H;
  var ctx = board.getContext('2d');
  var boardTexture = makeTexture(false);
  var boardText = '';

  function roundRect(x, y, w, h, r) {
    ctx.beginPath();
    ctx.moveTo(x + r, y);
    ctx.lineTo(x + w - r, y);
    ctx.arc(x + w - r, y + r, r, -Math.PI / 2, 0);
    ctx.lineTo(x + w, y + h - r);
    ctx.arc(x + w - r, y + h - r, r, 0, Math.PI / 2);
    ctx.lineTo(x + r, y + h);
    ctx.arc(x + r, y + h - r, r, Math.PI / 2, Math.PI);
    ctx.lineTo(x, y + r);
    ctx.arc(x + r, y + r, r, Math.PI, Math.PI * 1.5);
    ctx.closePath();
  }

  function drawBoard(score, best) {
    var text = score + '/' + best;
    if (text === boardText) return;
    boardText = text;
    ctx.clearRect(0, 0, W, H);
    ctx.fillStyle = 'rgba(20, 30, 60, 0.55)';
    roundRect(8, 8, 222, 56, 10);
    ctx.fill();
    ctx.textBaseline = 'top';
    ctx.textAlign = 'left';
    ctx.fillStyle = '#ffd84a';
    ctx.font = 'bold 20px sans-serif';
    ctx.fillText('Coin Hop 金币跳跳', 18, 14);
    ctx.fillStyle = '#ffffff';
    ctx.font = '16px sans-serif';
    ctx.fillText('Score 分数: ' + score, 18, 40);
    ctx.fillStyle = 'rgba(20, 30, 60, 0.55)';
    roundRect(W - 128, 8, 120, 32, 10);
    ctx.fill();
    ctx.fillStyle = '#9ff0ff';
    ctx.textAlign = 'right';
    ctx.fillText('Best 最高: ' + best, W - 18, 16);
    ctx.textAlign = 'center';
    ctx.fillStyle = 'rgba(255, 255, 255, 0.9)';
    ctx.font = 'bold 15px sans-serif';
    ctx.strokeStyle = 'rgba(40, 60, 20, 0.8)';
    ctx.lineWidth = 3;
    ctx.strokeText('Tap to jump · 点击跳跃', W / 2, H - 24);
    ctx.fillText('Tap to jump · 点击跳跃', W / 2, H - 24);
    gl.bindTexture(gl.TEXTURE_2D, boardTexture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, board);
  }

  // ---- the world ----------------------------------------------------------------
  var best = parseInt(localStorage.getItem(BEST_KEY) || '0', 10) || 0;
  var score = 0;
  var frame = 0;
  var hero = { x: 84, y: GROUND - 64, vy: 0, onGround: true };
  var coins = [];
  var stars = [];
  var clouds = [];
  var tapped = false;
  for (var i = 0; i < 4; ++i) clouds.push({ x: i * 140 + random() * 60, y: 20 + random() * 70, s: 0.7 + random() * 0.5 });

  // ---- the start screen -------------------------------------------------------------
  var start = { shown: false, player: '', playerId: '', hint: '' };
  var BUTTON_W = 150, BUTTON_H = 46, BUTTON_Y = 200;
  var buttons = [
    { id: 'login', x: W / 2 - BUTTON_W - 10, color: '#2e9d5b' },
    { id: 'pay', x: W / 2 + 10, color: '#e8850c' }
  ];

  function buttonText(id) {
    if (id === 'pay') return '充值 Top up';
    return start.player ? '开始 Play' : '登录 Log in';
  }

  function hasHost() {
    return typeof vorel_native !== 'undefined' && typeof vorel_native.sendInfoToPlugin === 'function';
  }

  function send(command, value) {
    vorel_native.sendInfoToPlugin(JSON.stringify({ functionName: command, value: value || '' }));
  }

  // A point of the view into the stage's own, through the letterbox the
  // stage is drawn in.
  function stagePoint(x, y) {
    return { x: (x - fit.left) * W / (fit.width || W), y: (y - fit.top) * H / (fit.height || H) };
  }

  function tapStartScreen(viewX, viewY) {
    var p = stagePoint(viewX, viewY);
    buttons.forEach(function (b) {
      if (p.x < b.x || p.x > b.x + BUTTON_W || p.y < BUTTON_Y || p.y > BUTTON_Y + BUTTON_H) return;
      if (b.id === 'login' && !start.player) {
        console.log('Coin Hop: log in asked');
        start.hint = '登录中… Signing in';
        send('@login');
      } else if (b.id === 'login') {
        console.log('Coin Hop: play');
        start.shown = false;
        score = 0;
      } else if (!start.player) {
        start.hint = '请先登录 Log in first';
      } else {
        console.log('Coin Hop: top-up asked');
        start.hint = '';
        send('@pay', JSON.stringify({
          cpfid: 1, cprodid: 'coins60', subject: '60 金币 coins', money: 6, ram: '6.00',
          server: '1', userServer: '一区 Zone 1', actorid: start.playerId, actorname: start.player
        }));
      }
    });
  }

  function signedIn(value) {
    var data = null;
    try {
      data = JSON.parse(value);
    } catch (e) {
      data = null;
    }
    var name = data && typeof data.loginname === 'string' ? data.loginname : '';
    if (!name) {
      console.error('Coin Hop: the login answer names no player');
      start.hint = '登录失败 Sign-in failed';
      return;
    }
    start.player = name;
    start.playerId = data.uid !== undefined ? String(data.uid) : name;
    start.hint = '';
    console.log('Coin Hop: signed in as ' + name);
    send('@role', JSON.stringify({
      serverId: '1', serverName: '一区 Zone 1', userRoleId: start.playerId, userRoleName: name,
      userRoleLevel: '1', vipLevel: '0', isCreateRole: false
    }));
  }

  if (hasHost()) {
    var earlier = vorel_native.invokeCallback;
    vorel_native.invokeCallback = function (text) {
      var message = null;
      try {
        message = JSON.parse(text);
      } catch (e) {
        message = null;
      }
      if (message && message.functionName === 'channelToJS') {
        // Once, before the player signed in.
        if (!start.shown && !start.player) {
          start.shown = true;
          console.log('Coin Hop: start screen');
        }
      } else if (message && message.functionName === 'loginToJS') {
        signedIn(message.value);
      } else if (typeof earlier === 'function') {
        earlier(text);
      }
    };
    send('@channel');
  }

  function drawStartScreen() {
    var text = 'start|' + start.player + '|' + start.hint;
    if (text === boardText) return;
    boardText = text;
    ctx.clearRect(0, 0, W, H);
    ctx.fillStyle = 'rgba(10, 20, 50, 0.45)';
    ctx.fillRect(0, 0, W, H);
    ctx.fillStyle = 'rgba(20, 30, 60, 0.8)';
    roundRect(W / 2 - 180, 40, 360, 236, 16);
    ctx.fill();
    ctx.textAlign = 'center';
    ctx.textBaseline = 'top';
    ctx.fillStyle = '#ffd84a';
    ctx.font = 'bold 30px sans-serif';
    ctx.fillText('Coin Hop 金币跳跳', W / 2, 62);
    ctx.fillStyle = '#ffffff';
    ctx.font = '18px sans-serif';
    ctx.fillText(start.player ? '欢迎 Welcome, ' + start.player : '未登录 Not signed in', W / 2, 118);
    ctx.fillStyle = '#9ff0ff';
    ctx.font = '15px sans-serif';
    ctx.fillText(start.hint, W / 2, 156);
    buttons.forEach(function (b) {
      ctx.fillStyle = b.color;
      roundRect(b.x, BUTTON_Y, BUTTON_W, BUTTON_H, 12);
      ctx.fill();
      ctx.strokeStyle = 'rgba(255, 255, 255, 0.85)';
      ctx.lineWidth = 2;
      ctx.stroke();
      ctx.fillStyle = '#ffffff';
      ctx.font = 'bold 18px sans-serif';
      ctx.fillText(buttonText(b.id), b.x + BUTTON_W / 2, BUTTON_Y + 13);
    });
    gl.bindTexture(gl.TEXTURE_2D, boardTexture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, board);
  }

  function jump() {
    if (!hero.onGround) return;
    hero.vy = -9.5;
    hero.onGround = false;
  }

  // Touches arrive at the canvas they are on.
  stage.addEventListener('touchstart', function (e) {
    var t = e.touches && e.touches[0];
    if (t) console.log('Coin Hop: tap at ' + Math.round(t.clientX) + ',' + Math.round(t.clientY));
    if (start.shown) {
      if (t) tapStartScreen(t.clientX, t.clientY);
      return;
    }
    tapped = true;
  });

  function step() {
    ++frame;
    if (tapped) {
      tapped = false;
      jump();
    }
    // Clouds drift slower than the ground.
    clouds.forEach(function (c) {
      c.x -= 0.4 * c.s;
      if (c.x < -110) {
        c.x = W + random() * 60;
        c.y = 20 + random() * 70;
      }
    });
    if (frame % 48 === 1) coins.push({ x: W + 20, y: 150 + random() * 90, phase: random() * 6.28 });
    coins.forEach(function (c) {
      c.x -= 2.5;
    });
    coins = coins.filter(function (c) {
      return c.x > -40 && !c.taken;
    });
    // The hero plays by itself: it jumps for a coin it would pass under.
    var ahead = coins.some(function (c) {
      return c.x > hero.x + 10 && c.x < hero.x + 70 && c.y < GROUND - 72;
    });
    if (ahead) jump();
    hero.vy += 0.45;
    hero.y += hero.vy;
    if (hero.y >= GROUND - 64) {
      hero.y = GROUND - 64;
      hero.vy = 0;
      hero.onGround = true;
    }
    coins.forEach(function (c) {
      var cy = c.y + Math.sin(frame * 0.1 + c.phase) * 6;
      var dx = c.x + 16 - (hero.x + 32), dy = cy + 16 - (hero.y + 32);
      if (dx * dx + dy * dy < 40 * 40) {
        c.taken = true;
        if (start.shown) return;
        ++score;
        for (var k = 0; k < 8; ++k) {
          var a = k * Math.PI / 4 + random() * 0.4;
          stars.push({ x: c.x + 8, y: cy + 8, vx: Math.cos(a) * 2.5, vy: Math.sin(a) * 2.5 - 1, life: 40 });
        }
        if (score > best) {
          best = score;
          localStorage.setItem(BEST_KEY, String(best));
        }
      }
    });
    stars.forEach(function (s) {
      s.x += s.vx;
      s.y += s.vy;
      s.vy += 0.08;
      --s.life;
    });
    stars = stars.filter(function (s) {
      return s.life > 0;
    });
  }

  function draw() {
    gl.viewport(0, 0, W, H);
    gl.clearColor(0.45, 0.75, 1.0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
    gl.useProgram(program);
    gl.uniform2f(uSize, W, H);
    gl.uniform1i(uTex, 0);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindBuffer(gl.ARRAY_BUFFER, vbo);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, ibo);
    var stride = FLOATS * 4;
    gl.enableVertexAttribArray(aPos);
    gl.enableVertexAttribArray(aUv);
    gl.enableVertexAttribArray(aColor);
    gl.vertexAttribPointer(aPos, 2, gl.FLOAT, false, stride, 0);
    gl.vertexAttribPointer(aUv, 2, gl.FLOAT, false, stride, 8);
    gl.vertexAttribPointer(aColor, 4, gl.FLOAT, false, stride, 16);

    // Sky: a gradient, a sun and distant hills.
    quad(white, 0, 0, W, GROUND, 0, 0, 1, 1, [0.25, 0.5, 0.95, 1], [0.7, 0.88, 1, 1]);
    if (pending > 0) {
      flush();
      return;
    }
    // The sun (the star picture) and bushes (clouds, tinted green).
    quad(textures.star, 366, 28, 64, 64, 0, 0, 1, 1, [1, 0.95, 0.55, 0.9]);
    for (var h = 0; h < 6; ++h) {
      var hx = ((h * 110 - frame * 0.8) % 660 + 660) % 660 - 110;
      var hs = 1 + (h % 3) * 0.25;
      quad(textures.cloud, hx, GROUND - 50 * hs + 6, 110 * hs, 60 * hs, 0, 0, 1, 1,
           [0.45, 0.8, 0.45, 1], [0.25, 0.55, 0.3, 1]);
    }
    clouds.forEach(function (c) {
      sprite(textures.cloud, c.x, c.y, 96 * c.s, 56 * c.s, 0.95);
    });
    // Ground: the tile repeated, scrolling with the world.
    var offset = (frame * 2.5) % 32;
    quad(textures.tile, -offset, GROUND, W + 32, 32, 0, 0, (W + 32) / 32, 1, WHITE);
    coins.forEach(function (c) {
      var cy = c.y + Math.sin(frame * 0.1 + c.phase) * 6;
      var squeeze = Math.abs(Math.cos(frame * 0.08 + c.phase));
      sprite(textures.coin, c.x + 16 - 16 * squeeze, cy, 32 * squeeze + 2, 32);
    });
    // The hero stretches a little while it rises.
    var stretch = hero.onGround ? 0 : Math.max(-6, Math.min(6, -hero.vy));
    quad(white, hero.x + 8, GROUND - 4, 48, 6, 0, 0, 1, 1, [0, 0, 0, 0.2]);
    sprite(textures.hero, hero.x + stretch / 2, hero.y - stretch, 64 - stretch, 64 + stretch);
    stars.forEach(function (s) {
      sprite(textures.star, s.x, s.y, 16, 16, Math.min(1, s.life / 20));
    });
    if (start.shown) drawStartScreen();
    else drawBoard(score, best);
    sprite(boardTexture, 0, 0, W, H);
    flush();
  }

  var freezeAt = typeof window.coinHopFreezeAt === 'number' ? window.coinHopFreezeAt : -1;
  function tick() {
    if (pending === 0 && (freezeAt < 0 || frame < freezeAt)) step();
    draw();
    requestAnimationFrame(tick);
  }
  console.log('Coin Hop: best score so far ' + best);
  requestAnimationFrame(tick);
})();
