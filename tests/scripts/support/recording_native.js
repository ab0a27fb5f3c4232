// A recording stand-in for the runtime's native side of the web adapter,
// installed on vorel_native before the adapter runs. Every native function
// records its calls in `rec`; timers, requests, files, the document and the
// native classes are small script models that tests drive by hand:
//   timers.run(ms) / timers.runAll()       fire due timers
//   net.requests, net.respond(...)         the requests sent and their replies
//   files[path] = data                     what readResource finds
//   dom.parser                             the document parser object
// Flags (mode, jsengine, nativeConsole ...) keep the engine's values unless a
// test file sets them before loading the adapter.
(function (g) {
  'use strict';
  var vn = g.vorel_native;
  if (!vn) {
    vn = {};
    g.vorel_native = vn;
  }
  vn.global = g;
  if (vn.jsengine === undefined) vn.jsengine = 'jsc';
  if (vn.nativeConsole === undefined) vn.nativeConsole = true;
  if (vn.jsinspector === undefined) vn.jsinspector = false;
  if (vn.nativeGLBatch === undefined) vn.nativeGLBatch = false;
  vn.mode = 0;

  // --- the recorder ------------------------------------------------------------
  var rec = {
    calls: [],
    reset: function () {
      rec.calls.length = 0;
    },
    of: function (name) {
      return rec.calls.filter(function (c) {
        return c.name === name;
      }).map(function (c) {
        return c.args;
      });
    },
    count: function (name) {
      return rec.of(name).length;
    },
    last: function (name) {
      var list = rec.of(name);
      return list.length ? list[list.length - 1] : undefined;
    },
    names: function () {
      return rec.calls.map(function (c) {
        return c.name;
      });
    },
  };
  g.rec = rec;

  function record(name, impl) {
    return function () {
      var args = Array.prototype.slice.call(arguments);
      rec.calls.push({ name: name, args: args, self: this });
      return impl ? impl.apply(this, arguments) : undefined;
    };
  }
  g.recordFn = record;

  // --- logs: console output and native logs --------------------------------------
  var logs = [];
  g.logs = logs;
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
    var own = g.console && g.console[level];
    if (!g.console) g.console = {};
    g.console[level] = function () {
      logs.push({ level: level, text: Array.prototype.map.call(arguments, String).join(' '), args: Array.prototype.slice.call(arguments) });
      if (g.__echoConsole && typeof own === 'function') own.apply(g.console, arguments);
    };
  });
  g.logged = function (level, needle) {
    return logs.some(function (l) {
      return (!level || l.level === level) && l.text.indexOf(needle) >= 0;
    });
  };

  // --- the engine's microtasks ---------------------------------------------------------
  // The engine runs promise reactions when the outermost script call
  // returns; a test file runs in one long call. So the page's Promise is a
  // model of the engine's (model_promise.js), in place before the test
  // file runs, whose jobs run when the test runs timers (before and after
  // each timer, as the engine runs them after each callback) or calls
  // microtasks.run().
  var microtasks = { jobs: [] };
  microtasks.run = function () {
    for (var i = 0; i < microtasks.jobs.length; ++i) microtasks.jobs[i]();
    microtasks.jobs.length = 0;
    microtasks.Promise.afterRun();
  };
  microtasks.Promise = g.makeModelPromise(function (job) {
    microtasks.jobs.push(job);
  });
  g.microtasks = microtasks;
  g.Promise = microtasks.Promise;

  // --- timers --------------------------------------------------------------------
  var timers = { list: [], nextId: 1, now: 0 };
  timers.add = function (fn, delay, repeat) {
    var ms = Number(delay) >>> 0;
    var id = timers.nextId++;
    timers.list.push({ id: id, fn: fn, delay: ms, at: timers.now + ms, repeat: !!repeat });
    return id;
  };
  timers.remove = function (id) {
    timers.list = timers.list.filter(function (t) {
      return t.id !== (id >>> 0);
    });
  };
  function nextDue(limit) {
    var best = null;
    timers.list.forEach(function (t) {
      if (t.at <= limit && (!best || t.at < best.at || (t.at === best.at && t.id < best.id))) best = t;
    });
    return best;
  }
  // Advances the clock by ms, firing what falls due in order.
  timers.run = function (ms) {
    var end = timers.now + (ms || 0);
    microtasks.run();
    for (var guard = 0; guard < 100000; ++guard) {
      var t = nextDue(end);
      if (!t) break;
      timers.now = Math.max(timers.now, t.at);
      if (t.repeat) t.at = timers.now + Math.max(1, t.delay);
      else timers.remove(t.id);
      t.fn();
      microtasks.run();
    }
    timers.now = end;
  };
  // Fires one-shot timers until none is left (repeating ones are skipped).
  timers.runAll = function () {
    microtasks.run();
    for (var guard = 0; guard < 100000; ++guard) {
      var once = timers.list.filter(function (t) {
        return !t.repeat;
      });
      if (once.length === 0) return;
      var t = once.reduce(function (a, b) {
        return b.at < a.at || (b.at === a.at && b.id < a.id) ? b : a;
      });
      timers.now = Math.max(timers.now, t.at);
      timers.remove(t.id);
      t.fn();
      microtasks.run();
    }
    throw new Error('timers never settle');
  };
  timers.pending = function () {
    return timers.list.length;
  };
  g.timers = timers;
  vn.addTimer = record('addTimer', timers.add);
  vn.removeTimer = record('removeTimer', timers.remove);

  // --- requests and files ----------------------------------------------------------
  var files = {};
  g.files = files;
  var net = { requests: [], nextId: 1, syncResponder: null };
  g.net = net;
  function addRequest(request) {
    request.id = net.nextId++;
    net.requests.push(request);
    return request;
  }
  net.find = function (url) {
    for (var i = net.requests.length - 1; i >= 0; --i) if (net.requests[i].url === url) return net.requests[i];
    return undefined;
  };
  // A GET into a file: headers with status, then the file (which
  // readResource then finds).
  net.respondFile = function (request, status, path, data, headers) {
    if (typeof request === 'string') request = net.find(request);
    files[path] = data;
    var l = request.listener;
    if (l.onHeader) l.onHeader(JSON.stringify(headers || {}), status);
    l.onSuccess(request.url, path);
  };
  net.respondData = function (request, status, data, headers) {
    if (typeof request === 'string') request = net.find(request);
    var l = request.listener;
    if (l.onHeader) l.onHeader(JSON.stringify(headers || {}), status);
    l.onSuccess(request.url, data);
  };
  net.fail = function (request, code) {
    if (typeof request === 'string') request = net.find(request);
    request.listener.onError(JSON.stringify({ url: request.url, path: '', code: code }));
  };
  net.timeout = function (request) {
    if (typeof request === 'string') request = net.find(request);
    request.listener.onTimeout(JSON.stringify({ url: request.url, path: '', code: -1001 }));
  };
  vn.loadResource = record('loadResource', function (url, method, headers, body, bytes, listener, timeout) {
    if (arguments.length === 2) return addRequest({ url: url, method: 'get', listener: method, twoArg: true }).id;
    if (arguments.length !== 7) return undefined;
    return addRequest({ url: url, method: method, headers: headers, body: body, bytes: bytes, listener: listener,
                        timeout: timeout }).id;
  });
  vn.loadResourceSync = record('loadResourceSync', function (url, method, headers, body, bytes, listener, timeout) {
    var request = addRequest({ url: url, method: method, headers: headers, body: body, bytes: bytes,
                               listener: listener, timeout: timeout, sync: true });
    if (net.syncResponder) net.syncResponder(request);
  });
  vn.readResource = record('readResource', function (path, listener, bytesFlag, async) {
    function answer() {
      if (!Object.prototype.hasOwnProperty.call(files, path)) {
        listener.onError('');
        return;
      }
      var data = files[path];
      if (bytesFlag === 1) {
        var bytes = typeof data === 'string' ? Array.from(data).map(function (c) {
          return c.charCodeAt(0) & 255;
        }) : Array.from(new Uint8Array(data));
        listener.onSuccess(new Uint8Array(bytes).buffer);
      } else {
        listener.onSuccess(data === '' ? null : String(data));
      }
    }
    if (async) timers.add(answer, 0, false);
    else answer();
  });
  vn.require = record('require');
  vn.requireSource = record('requireSource');
  vn.loadArchive = record('loadArchive', function (path) {
    return path.indexOf('bad') < 0;
  });

  // --- storage -----------------------------------------------------------------------
  function storageFunctions(prefix) {
    var map = new Map();
    g[prefix + 'Map'] = map;
    vn[prefix + 'SetItem'] = record(prefix + 'SetItem', function (k, v) {
      map.set(String(k), String(v));
    });
    vn[prefix + 'GetItem'] = record(prefix + 'GetItem', function (k) {
      return map.has(String(k)) ? map.get(String(k)) : null;
    });
    vn[prefix + 'RemoveItem'] = record(prefix + 'RemoveItem', function (k) {
      map.delete(String(k));
    });
    vn[prefix + 'Clear'] = record(prefix + 'Clear', function () {
      map.clear();
    });
  }
  storageFunctions('localStorage');
  storageFunctions('sessionStorage');

  // --- system ------------------------------------------------------------------------
  g.native = { innerWidth: 640, innerHeight: 1136, pixelRatio: 2, styleLeft: 0, styleTop: 0, styleWidth: 320, styleHeight: 568 };
  var N = g.native;
  vn.getWindowInnerWidth = record('getWindowInnerWidth', function () { return N.innerWidth; });
  vn.getWindowInnerHeight = record('getWindowInnerHeight', function () { return N.innerHeight; });
  vn.getDevicePixelRatio = record('getDevicePixelRatio', function () { return N.pixelRatio; });
  vn.getUserAgent = record('getUserAgent', function () {
    return 'Mozilla/5.0 (iPhone; CPU iPhone OS 12_1 like Mac OS X) AppleWebKit/537.36 (KHTML, like Gecko) ' +
      'Chrome/61.0.2883.95 Mobile Safari/537.36 VorelNative';
  });
  vn.getPlatform = record('getPlatform', function () { return 'iPhone'; });
  vn.getSystemInfo = record('getSystemInfo', function () { return '{"brand":"Apple","platform":"ios"}'; });
  vn.alert = record('alert');
  vn.reload = record('reload');
  vn.performanceNow = record('performanceNow', function () { return timers.now; });
  vn.btoa_atob = record('btoa_atob', function (text, encode) { return (encode ? 'enc:' : 'dec:') + text; });
  // The transport's cookies, as the page may see them: one text per run.
  var cookies = [];
  vn.getCookie = record('getCookie', function (url) { return cookies.join('; '); });
  vn.setCookie = record('setCookie', function (url, text) { cookies.push(String(text).split(';')[0]); });
  vn.log = record('log');
  vn.sendInfoToPlugin = record('sendInfoToPlugin');
  vn.sendFpsLog = record('sendFpsLog');
  vn.uncaughtPromise = record('uncaughtPromise');
  vn.saveToFile = record('saveToFile');
  vn.nrSetCustomFont = record('nrSetCustomFont');
  ['Left', 'Top', 'Width', 'Height'].forEach(function (side) {
    vn['getCanvasStyle' + side] = record('getCanvasStyle' + side, function () { return N['style' + side]; });
    vn['setCanvasStyle' + side] = record('setCanvasStyle' + side, function (v) { N['style' + side] = v; });
  });
  vn.setCanvasStyleTransform = record('setCanvasStyleTransform');

  // --- native classes ------------------------------------------------------------------
  // The runtime's classes that scripts may not construct are functions whose
  // `new` throws the browser's TypeError; instanceof and prototype work.
  function rejecting(name) {
    var cls = function () {
      throw new TypeError("Failed to construct '" + name + "': Illegal constructor");
    };
    Object.defineProperty(cls, 'name', { value: name });
    return cls;
  }
  function subclass(name, parent) {
    var cls = rejecting(name);
    if (parent) {
      cls.prototype = Object.create(parent.prototype, { constructor: { value: cls, configurable: true, writable: true } });
      Object.setPrototypeOf(cls, parent);
    }
    return cls;
  }

  // The DOM: Node > Text, HTMLElement > the element kinds.
  var Node = subclass('Node');
  var Text = subclass('Text', Node);
  var HTMLElement = subclass('HTMLElement', Node);
  var kinds = {
    a: subclass('HTMLAnchorElement', HTMLElement),
    canvas: subclass('HTMLCanvasElement', HTMLElement),
    video: subclass('HTMLVideoElement', HTMLElement),
    input: subclass('HTMLInputElement', HTMLElement),
    textarea: subclass('HTMLTextAreaElement', HTMLElement),
    script: subclass('HTMLScriptElement', HTMLElement),
  };
  vn.Node = Node;
  vn.Text = Text;
  vn.HTMLElement = HTMLElement;
  vn.HTMLAnchorElement = kinds.a;
  vn.HTMLCanvasElement = kinds.canvas;
  vn.HTMLVideoElement = kinds.video;
  vn.HTMLInputElement = kinds.input;
  vn.HTMLTextAreaElement = kinds.textarea;
  vn.HTMLScriptElement = kinds.script;

  var html = null;
  var mainCanvasNative = null;
  function makeElement(tag) {
    var cls = kinds[tag] || HTMLElement;
    var e = Object.create(cls.prototype);
    Object.defineProperty(e, '__n', { value: { tag: tag, attributes: [], children: [], parent: null } });
    if (tag === 'canvas') {
      e.__n.width = 300;
      e.__n.height = 150;
      e.__n.context = null;
    }
    return e;
  }
  function inDocument(e) {
    for (var n = e; n; n = n.__n.parent) if (n === html) return true;
    return false;
  }
  function detach(child) {
    var p = child.__n.parent;
    if (p) p.__n.children = p.__n.children.filter(function (c) { return c !== child; });
    child.__n.parent = null;
  }
  function added(child) {
    if (typeof child.onAddToDocument === 'function') child.onAddToDocument();
    if (child instanceof kinds.canvas && !mainCanvasNative) mainCanvasNative = child;
  }
  Object.defineProperties(Node.prototype, {
    appendChild: { value: record('appendChild', function (child) {
      if (!child || !child.__n || !this.__n) return;
      detach(child);
      child.__n.parent = this;
      this.__n.children.push(child);
      added(child);
    }), writable: true, configurable: true },
    insertBefore: { value: record('insertBefore', function (child, ref) {
      if (!child || !child.__n || !this.__n) return;
      detach(child);
      child.__n.parent = this;
      var i = ref ? this.__n.children.indexOf(ref) : -1;
      if (i < 0) this.__n.children.push(child);
      else this.__n.children.splice(i, 0, child);
      added(child);
    }), writable: true, configurable: true },
    removeChild: { value: record('removeChild', function (child) {
      if (child && child.__n) detach(child);
    }), writable: true, configurable: true },
    contains: { value: function (other) {
      return !!(other && other.__n && other.__n.parent === this);
    }, writable: true, configurable: true },
    childNodes: { get: function () { return this.__n ? this.__n.children.slice() : []; }, configurable: true },
  });
  // The parent's node object; none for a detached node or the root.
  Object.defineProperty(Node.prototype, 'parentNode', { get: function () {
    return this.__n && this.__n.parent ? this.__n.parent : undefined;
  }, configurable: true });
  Object.defineProperties(HTMLElement.prototype, {
    getAttribute: { value: function (name) {
      if (!this.__n) return undefined;
      var n = String(name).toLowerCase();
      for (var i = 0; i < this.__n.attributes.length; ++i) if (this.__n.attributes[i][0] === n) return this.__n.attributes[i][1];
      return null;
    }, writable: true, configurable: true },
    setAttribute: { value: function (name, value) {
      if (!this.__n) return;
      var n = String(name).toLowerCase();
      var v = String(value);
      for (var i = 0; i < this.__n.attributes.length; ++i) {
        if (this.__n.attributes[i][0] === n) {
          this.__n.attributes[i][1] = v;
          return;
        }
      }
      this.__n.attributes.push([n, v]);
    }, writable: true, configurable: true },
    removeAttribute: { value: function (name) {
      if (!this.__n) return;
      var n = String(name).toLowerCase();
      this.__n.attributes = this.__n.attributes.filter(function (a) { return a[0] !== n; });
    }, writable: true, configurable: true },
    getBoundingClientRect: { value: function () {
      return { x: 0, y: 0, width: N.innerWidth, height: N.innerHeight, left: 0, top: 0, right: N.innerWidth, bottom: N.innerHeight };
    }, writable: true, configurable: true },
    tagName: { get: function () { return this.__n ? this.__n.tag.toUpperCase() : undefined; }, configurable: true },
  });
  Object.defineProperties(kinds.canvas.prototype, {
    width: { get: function () { return this.__n.width; }, set: function (v) {
      var n = Number(v) | 0;
      if (n < 0 || n === this.__n.width) return;
      this.__n.width = n;
      if (this.__n.context && this.__n.context.resize) this.__n.context.resize(n, this.__n.height);
    }, configurable: true },
    height: { get: function () { return this.__n.height; }, set: function (v) {
      var n = Number(v) | 0;
      if (n < 0 || n === this.__n.height) return;
      this.__n.height = n;
    }, configurable: true },
    toDataURL: { value: record('toDataURL', function () { return 'data:image/png;base64,'; }), writable: true, configurable: true },
  });

  function search(test, first) {
    var found = [];
    var stop = false;
    (function go(node) {
      node.__n.children.forEach(function (c) {
        if (stop || !(c instanceof HTMLElement)) return;
        if (test(c)) {
          found.push(c);
          if (first) {
            stop = true;
            return;
          }
        }
        go(c);
      });
    })(html);
    return first ? found[0] : found;
  }
  var dom = {};
  g.dom = dom;
  dom.reset = function () {
    html = makeElement('html');
    var head = makeElement('head');
    var body = makeElement('body');
    html.__n.children.push(head, body);
    head.__n.parent = html;
    body.__n.parent = html;
    dom.head = head;
    dom.body = body;
    dom.html = html;
    mainCanvasNative = null;
  };
  dom.reset();
  dom.make = makeElement;
  dom.mainCanvas = function () { return mainCanvasNative; };
  dom.parser = {
    getElementsByTagName: record('getElementsByTagName', function (name) {
      var n = String(name).toLowerCase();
      return search(function (e) { return e.__n.tag === n; }, false);
    }),
    getElementsByName: record('getElementsByName', function (value) {
      return search(function (e) { return e.getAttribute('name') === String(value); }, false);
    }),
    getElementsByClassName: record('getElementsByClassName', function (value) {
      return search(function (e) { return e.getAttribute('class') === String(value); }, false);
    }),
    querySelectorAll: record('querySelectorAll', function (selector) {
      var s = String(selector);
      if (s[0] !== '.') return [];
      return search(function (e) { return e.getAttribute('class') === s.slice(1); }, false);
    }),
    querySelector: record('querySelector', function (text) {
      return search(function (e) { return e.getAttribute('id') === String(text); }, true);
    }),
    getElementById: record('getElementById', function (id) {
      return search(function (e) { return e.getAttribute('id') === String(id); }, true);
    }),
    write: record('write'),
    createElement: record('createElement', function (tag) { return makeElement(String(tag).toLowerCase()); }),
  };
  vn.DomParser = dom.parser;

  // Canvases and their contexts.
  function Context2D() {
    throw new TypeError("Failed to construct 'CanvasRenderingContext2D': Illegal constructor");
  }
  var methods2d = ['scale', 'rotate', 'translate', 'transform', 'setTransform', 'save', 'restore', 'nativeDrawImage',
    'nativeDrawCanvas', 'nativeSetComposite', 'nativeSetGlobalAlpha', 'nativeSetFillStyle', 'nativeSetLineWidth',
    'nativeSetLineCap', 'nativeSetStrokeStyle', 'nativeSetFontInfo', 'clearRect', 'beginPath', 'closePath', 'clip',
    'fill', 'fillRect', 'stroke', 'rect', 'moveTo', 'lineTo', 'quadraticCurveTo', 'bezierCurveTo', 'nativeArc',
    'nativeSetFontPath', 'nativeSetTextBaseline', 'nativeSetTextAlign', 'strokeText', 'fillText',
    'nativePutImageData', 'toTempFilePathSync', 'nativeSetImageSmoothing', 'nativeSetLineJoin',
    'nativeSetMiterLimit'];
  methods2d.forEach(function (name) {
    Context2D.prototype[name] = record('2d.' + name, name === 'toTempFilePathSync' ? function () { return 'user://tmp/x.png'; } : null);
  });
  Context2D.prototype.nativeGetTextWidth = record('2d.nativeGetTextWidth', function (text) { return String(text).length * 10; });
  // measureText's numbers: a width of 10 a character, the other fields 1 to 9.
  Context2D.prototype.nativeMeasureText = record('2d.nativeMeasureText', function (text, out) {
    out[0] = String(text).length * 10;
    for (var i = 1; i < out.length; ++i) out[i] = i;
  });
  Context2D.prototype.nativeGetImageData = record('2d.nativeGetImageData', function (x, y, w, h, out) {
    for (var i = 0; i < out.length; ++i) out[i] = i & 255;
  });
  vn.CanvasRenderingContext2D = Context2D;

  // WebGL: every method that a test does not define answers like an idle
  // context; getParameter gives plausible limits.
  function WebGL() {
    throw new TypeError("Failed to construct 'WebGLRenderingContext': Illegal constructor");
  }
  var glAnswers = {
    // The attributes asked for, less antialias: the stand-in draws nothing,
    // so nothing of it is multisampled.
    getContextAttributes: function () { return this.__bits & ~2; },
    getParameter: function (p) {
      var numbers = { 3379: 4096, 34921: 16, 36347: 256, 36348: 8, 35661: 16, 34930: 16, 35660: 16, 36349: 256, 34076: 4096, 34024: 4096, 3408: 4 };
      if (p === 3386) return new Int32Array([4096, 4096]);
      if (p === 7936) return 'Vorel';
      if (p === 7937) return 'Vorel WebGL';
      if (p === 7938) return 'WebGL 1.0';
      if (p === 35724) return 'WebGL GLSL ES 1.0';
      if (p === 33901 || p === 33902) return new Float32Array([1, 1]);
      return numbers[p] !== undefined ? numbers[p] : 0;
    },
    getExtension: function () { return null; },
    getSupportedExtensions: function () { return []; },
    getShaderParameter: function () { return true; },
    getProgramParameter: function (program, p) { return p === 35718 || p === 35721 ? 0 : true; },
    getShaderPrecisionFormat: function () { return { rangeMin: 127, rangeMax: 127, precision: 23 }; },
    getShaderInfoLog: function () { return ''; },
    getProgramInfoLog: function () { return ''; },
    checkFramebufferStatus: function () { return 36053; },
    getError: function () { return 0; },
    isContextLost: function () { return false; },
    createBuffer: function () { return {}; },
    createTexture: function () { return {}; },
    createFramebuffer: function () { return {}; },
    createRenderbuffer: function () { return {}; },
    createProgram: function () { return {}; },
    createShader: function () { return {}; },
    getUniformLocation: function () { return {}; },
    getAttribLocation: function () { return 0; },
    getActiveUniform: function () { return null; },
    getActiveAttrib: function () { return null; },
  };
  WebGL.prototype = Object.create(new Proxy({}, {
    get: function (t, name) {
      if (typeof name !== 'string') return undefined;
      if (name === 'then' || name === 'toJSON' || name === 'constructor') return undefined;
      return record('gl.' + name, glAnswers[name]);
    },
  }));
  WebGL.prototype.constructor = WebGL;
  vn.WebGLRenderingContext = WebGL;
  vn.OES_standard_derivatives = rejecting('OES_standard_derivatives');
  vn.WebGLCompressedTexturePVRTC = rejecting('WebGLCompressedTexturePVRTC');
  vn.WebGLCompressedTextureETC1 = rejecting('WebGLCompressedTextureETC1');

  function makeContext(kind, bits) {
    var ctx = Object.create(kind === 1 ? WebGL.prototype : Context2D.prototype);
    Object.defineProperty(ctx, '__bits', { value: bits });
    Object.defineProperty(ctx, '__kind', { value: kind });
    return ctx;
  }
  vn.createCanvas = record('createCanvas', function (main) {
    var c = makeElement('canvas');
    if (main) mainCanvasNative = c;
    return c;
  });
  vn.getContext = record('getContext', function (canvas, kind, bits) {
    if (!canvas || !canvas.__n) return undefined;
    var existing = canvas.__n.context;
    if (existing) return existing.__kind === kind ? existing : undefined;
    if (kind !== 0 && kind !== 1) return undefined;
    canvas.__n.context = makeContext(kind, bits);
    return canvas.__n.context;
  });

  // Images: loads finish when the test says so.
  var images = { nextId: 1, live: [] };
  g.images = images;
  function NativeImage() {
    this.__id = images.nextId++;
    this.__w = 0;
    this.__h = 0;
    images.live.push(this);
  }
  Object.defineProperties(NativeImage.prototype, {
    imageId: { get: function () { return this.__id; } },
    width: { get: function () { return this.__w; } },
    height: { get: function () { return this.__h; } },
  });
  NativeImage.prototype.loadByPath = record('image.loadByPath');
  NativeImage.prototype.loadByBase64 = record('image.loadByBase64');
  NativeImage.prototype.dispose = record('image.dispose');
  images.finish = function (image, ok, w, h) {
    image.__w = w || 0;
    image.__h = h || 0;
    if (ok && typeof image.onload === 'function') image.onload();
    if (!ok && typeof image.onerror === 'function') image.onerror();
  };
  vn.Image = NativeImage;

  // Sound and video.
  function NativeAudio() {
    this.__cb = null;
    this.duration = 0;
    this.currentTime = 0;
    this.volume = 1;
    this.loop = false;
    this.autoplay = false;
    this.paused = true;
    g.lastNativeAudio = this;
  }
  NativeAudio.prototype.setCallbackObject = record('audio.setCallbackObject', function (cb) { this.__cb = cb; });
  ['load', 'play', 'pause', 'stop', 'destroy', 'onLoadError', 'onSetTimeCallback'].forEach(function (name) {
    NativeAudio.prototype[name] = record('audio.' + name);
  });
  vn.NativeAudio = NativeAudio;
  function NativeVideo() {
    this.width = 0;
    this.height = 0;
    this.volume = 1;
    this.currentTime = 0;
    this.duration = 0;
    this.videoWidth = 0;
    this.videoHeight = 0;
    this.src = '';
    g.lastNativeVideo = this;
  }
  ['load', 'play', 'pause', 'removeEventListener'].forEach(function (name) {
    NativeVideo.prototype[name] = record('video.' + name);
  });
  // The player's events reach its listeners through __fire(type).
  NativeVideo.prototype.addEventListener = record('video.addEventListener', function (type, listener) {
    if (!this.__listeners) this.__listeners = {};
    (this.__listeners[type] = this.__listeners[type] || []).push(listener);
  });
  NativeVideo.prototype.__fire = function (type) {
    ((this.__listeners || {})[type] || []).slice().forEach(function (listener) { listener(); });
  };
  vn.NativeVideo = NativeVideo;

  // Sockets.
  function NativeSocket(url) {
    this.url = url;
    g.lastSocket = this;
  }
  NativeSocket.prototype.open = record('socket.open', function (url, protocols, callback) { this.callback = callback; });
  NativeSocket.prototype.send = record('socket.send');
  NativeSocket.prototype.close = record('socket.close');
  vn.WebSocket = NativeSocket;

  // indexedDB: a script model of the native database object that answers
  // through its callback objects from a timer, like the runtime does.
  var databases = {};
  g.databases = databases;
  function later(fn) {
    timers.add(fn, 0, false);
  }
  // Rows travel as JSON in the runtime's stored forms (tagged arrays).
  function rowText(row) {
    return JSON.stringify(row);
  }
  function encode(v) {
    if (v === undefined) return ['u'];
    if (typeof v === 'number' && !isFinite(v)) return ['n', String(v)];
    if (v instanceof Date) return ['d', v.getTime()];
    if (Array.isArray(v)) return ['a'].concat(v.map(encode));
    if (v !== null && typeof v === 'object') {
      var o = {};
      Object.keys(v).forEach(function (k) { if (typeof v[k] !== 'function') o[k] = encode(v[k]); });
      return o;
    }
    return v;
  }
  function NativeDb(data) {
    this.__d = data;
  }
  NativeDb.prototype.db_createObjectStore = record('db_createObjectStore', function (name, options) {
    if (this.__d.stores[name]) return;
    var inLine = options && typeof options.keyPath === 'string';
    this.__d.stores[name] = { keyPath: inLine ? options.keyPath : 'id', declared: inLine ? options.keyPath : null, rows: [],
                              indexes: {} };
  });
  NativeDb.prototype.db_storeNames = function () { return Object.keys(this.__d.stores).sort(); };
  NativeDb.prototype.db_version = function () { return this.__d.version; };
  NativeDb.prototype.db_begin = record('db_begin', function () { return true; });
  NativeDb.prototype.db_commit = record('db_commit', function () { return true; });
  NativeDb.prototype.db_rollback = record('db_rollback', function () { return true; });
  NativeDb.prototype.db_setVersion = record('db_setVersion', function (v) { this.__d.version = v; return true; });
  NativeDb.prototype.store_keyPath = function (name) {
    var s = this.__d.stores[name];
    return s ? s.declared : 'id';
  };
  NativeDb.prototype.store_indexNames = function (name) {
    var s = this.__d.stores[name];
    return s ? Object.keys(s.indexes).sort() : [];
  };
  NativeDb.prototype.store_indexInfo = function (name, index) {
    var s = this.__d.stores[name];
    return s && s.indexes[index] ? s.indexes[index] : null;
  };
  NativeDb.prototype.db_deleteObjectStore = record('db_deleteObjectStore', function (name) { delete this.__d.stores[name]; });
  NativeDb.prototype.db_close = record('db_close');
  NativeDb.prototype.trans_objectStore = record('trans_objectStore', function (name) { return !!this.__d.stores[name]; });
  NativeDb.prototype.store_getKeyPath = function (name) {
    var s = this.__d.stores[name];
    return s ? s.keyPath : 'id';
  };
  // An object without a key argument is a row of its properties; anything
  // else is kept whole beside its key.
  function stored(value, key, keyPath) {
    var plain = value !== null && typeof value === 'object' && !Array.isArray(value) && !(value instanceof Date);
    if (key === undefined && plain && Object.keys(value).length > 0) return encode(value);
    var row = { 'vorel:value': ['v', encode(value)] };
    row[keyPath] = key;
    return row;
  }
  function isKey(key) {
    return typeof key === 'string' || (typeof key === 'number' && isFinite(key));
  }
  NativeDb.prototype.store_add = record('store_add', function (name, cb, value, key) {
    var s = this.__d.stores[name];
    var row = stored(value, key, s ? s.keyPath : 'id');
    var ok = !!s && !s.rows.some(function (r) { return r[s.keyPath] === row[s.keyPath]; });
    if (ok) s.rows.push(row);
    later(function () { if (ok) cb.onSuccess(JSON.stringify(row[s.keyPath])); else cb.onError(false); });
  });
  NativeDb.prototype.store_put = record('store_put', function (name, cb, keyPath, value, key) {
    var s = this.__d.stores[name];
    var row = stored(value, key, keyPath);
    if (s) {
      s.rows = s.rows.filter(function (r) { return r[keyPath] !== row[keyPath]; });
      s.rows.push(row);
    }
    later(function () { if (s) cb.onSuccess(JSON.stringify(row[keyPath])); else cb.onError(false); });
  });
  NativeDb.prototype.store_get = record('store_get', function (name, cb, column, key) {
    var s = this.__d.stores[name];
    later(function () {
      if (!isKey(key) || !s) {
        cb.onError(false);
        return;
      }
      var rows = s.rows.filter(function (r) { return r[column] === key; });
      cb.onSuccess(rows.length ? rowText(rows[0]) : '');
    });
  });
  NativeDb.prototype.store_delete = record('store_delete', function (name, cb, key) {
    var s = this.__d.stores[name];
    if (s) s.rows = s.rows.filter(function (r) { return r[s.keyPath] !== key; });
    later(function () { cb.onSuccess(''); });
  });
  NativeDb.prototype.store_clear = record('store_clear', function (name, cb) {
    delete this.__d.stores[name];
    later(function () { cb.onSuccess(''); });
  });
  NativeDb.prototype.store_count = record('store_count', function (name, cb, key) {
    var s = this.__d.stores[name];
    later(function () {
      var all = key === undefined || key === null;
      cb.onSuccess(s ? s.rows.filter(function (r) { return all || r[s.keyPath] === key; }).length : 0);
    });
  });
  NativeDb.prototype.store_createIndex = record('store_createIndex', function (name, index, column, unique) {
    var s = this.__d.stores[name];
    if (s) s.indexes[index] = { keyPath: column, unique: !!unique };
  });
  NativeDb.prototype.store_deleteIndex = record('store_deleteIndex');
  NativeDb.prototype.store_openCursor = record('store_openCursor', function (name, cb) {
    var s = this.__d.stores[name];
    later(function () { cb.onSuccess('[' + (s ? s.rows.map(rowText).join(',') : '') + ']'); });
  });
  NativeDb.prototype.store_openKeyCursor = record('store_openKeyCursor', function (name, cb, column) {
    var s = this.__d.stores[name];
    later(function () {
      cb.onSuccess('[' + (s ? s.rows.map(function (r) { var o = {}; o[column] = r[column]; return rowText(o); }).join(',') : '') + ']');
    });
  });
  vn.indexedDB = {
    open: record('indexedDB.open', function (name, version, cb) {
      var data = databases[name] || (databases[name] = { version: 0, stores: {} });
      var db = new NativeDb(data);
      later(function () {
        // The script records the new version inside its upgrade.
        if (data.version < version) cb.onUpgradeNeeded(db, data.version);
        cb.onSuccess(db);
      });
    }),
    deleteDatabase: record('indexedDB.deleteDatabase', function (name) { delete databases[name]; }),
    cmp: record('indexedDB.cmp', function (a, b) {
      a = String(a);
      b = String(b);
      return a < b ? -1 : a > b ? 1 : 0;
    }),
  };

  // Text input.
  vn.textInput = {
    show: record('textInput.show'),
    hide: record('textInput.hide'),
    setBound: record('textInput.setBound'),
    setText: record('textInput.setText'),
  };

  // Loads the adapter (the runner defines __loadWebGame).
  g.loadAdapter = function () {
    g.__loadWebGame();
  };
})(this);
