// The GL batch writer: with vorel_native.nativeGLBatch on, the WebGL and 2D
// context methods append their calls as commands to one array of 32-bit
// words, which goes to native code in a single GLBatch.nativeFlushCmd call:
// when the next command would not fit, before every call that must answer
// at once, and at the end of every frame.
//
// A command is its id and its argument words (ints through a Uint32Array
// view, floats through a Float32Array view, strings as UTF-8 bytes with a
// NUL, padded to a word); the ids and words are those of the batch's one
// table (gl_batch_protocol, made from runtime/render/batch/gl_batch_protocol.txt).
// A select command (its context id) names the context later commands act
// on; it is written whenever the context changes and again after every
// flush.
//
// WebGL objects made while batching are objects {batchObject, batchId}
// of their WebGL class's prototype: batchObject is a native BatchObject (made 50 at a time) and
// batchId names it in commands. Uniform locations are the runtime's
// WebGLUniformLocation objects, as without the batch; the GL location each
// holds is kept beside it (locationNumbers) for the commands.
'use strict';
var native = require('native');
var utf8 = require('utf8');
var support = require('class_support');
var protocol = require('gl_batch_protocol');

var WORDS = 80000;
var POOL_SIZE = 50;

var batch = null;
var u32 = null;
var f32 = null;
var u8 = null;
var used = 0;
var selected = -1;
var pool = [];
var pendingDraw = false;
var installed = false;
// The script object of each batch object, for answers that name objects.
var scriptObjects = new WeakMap();
// The context that made each batch object: another refuses it (natively,
// with INVALID_OPERATION), so what it binds or deletes is not noted.
var makers = new WeakMap();
// The GL location of each WebGLUniformLocation handed out.
var locationNumbers = new WeakMap();

// A command of the table ([id, words]), by its family and name.
function commandOf(family, name) {
  var command = family[name];
  if (!command) throw new Error('gl batch writer: the batch table has no command ' + name);
  return command;
}
var SELECT = commandOf(protocol.control, 'select')[0];

// ---- the buffer --------------------------------------------------------------

function flush() {
  batch.nativeFlushCmd(u32, used);
  used = 0;
  selected = -1;
  // What was recorded has been performed: no draw waits any more.
  pendingDraw = false;
}

function nidOf(ctx) {
  var nid = ctx.nid;
  if (nid === undefined) {
    nid = batch.getContextBatchId(ctx);
    ctx.nid = nid;
  }
  return nid;
}

function select(ctx) {
  var nid = nidOf(ctx);
  if (nid !== selected) {
    if (WORDS - used < 2) flush();
    u32[used] = SELECT;
    u32[used + 1] = nid;
    used += 2;
    selected = nid;
  }
}

// Selects the context and makes room for n words.
function reserve(ctx, n) {
  select(ctx);
  if (WORDS - used < n) flush();
}

// Writes a string from word w on; answers the words it took.
function writeString(w, text, bytes) {
  var end = utf8.encodeInto(text, u8, w * 4);
  u8[end] = 0;
  return (bytes >> 2) + 1;
}

// A recorder of a command whose arguments are all numbers: kinds holds one
// letter per argument, 'f' for a float word and any other for an int word
// (as the table writes them).
function numbers(id, kinds) {
  var views = [];
  for (var k = 0; k < 8; ++k) views.push(kinds.charAt(k) === 'f' ? f32 : u32);
  var v0 = views[0], v1 = views[1], v2 = views[2], v3 = views[3];
  var v4 = views[4], v5 = views[5], v6 = views[6], v7 = views[7];
  switch (kinds.length) {
    case 0:
      return function () {
        reserve(this, 1);
        u32[used++] = id;
      };
    case 1:
      return function (a) {
        reserve(this, 2);
        var w = used;
        u32[w] = id; v0[w + 1] = a;
        used = w + 2;
      };
    case 2:
      return function (a, b) {
        reserve(this, 3);
        var w = used;
        u32[w] = id; v0[w + 1] = a; v1[w + 2] = b;
        used = w + 3;
      };
    case 3:
      return function (a, b, c) {
        reserve(this, 4);
        var w = used;
        u32[w] = id; v0[w + 1] = a; v1[w + 2] = b; v2[w + 3] = c;
        used = w + 4;
      };
    case 4:
      return function (a, b, c, d) {
        reserve(this, 5);
        var w = used;
        u32[w] = id; v0[w + 1] = a; v1[w + 2] = b; v2[w + 3] = c; v3[w + 4] = d;
        used = w + 5;
      };
    case 5:
      return function (a, b, c, d, e) {
        reserve(this, 6);
        var w = used;
        u32[w] = id; v0[w + 1] = a; v1[w + 2] = b; v2[w + 3] = c; v3[w + 4] = d; v4[w + 5] = e;
        used = w + 6;
      };
    case 6:
      return function (a, b, c, d, e, f) {
        reserve(this, 7);
        var w = used;
        u32[w] = id; v0[w + 1] = a; v1[w + 2] = b; v2[w + 3] = c; v3[w + 4] = d; v4[w + 5] = e;
        v5[w + 6] = f;
        used = w + 7;
      };
    case 8:
      return function (a, b, c, d, e, f, g, h) {
        reserve(this, 9);
        var w = used;
        u32[w] = id; v0[w + 1] = a; v1[w + 2] = b; v2[w + 3] = c; v3[w + 4] = d; v4[w + 5] = e;
        v5[w + 6] = f; v6[w + 7] = g; v7[w + 8] = h;
        used = w + 9;
      };
  }
  throw new Error('gl batch writer: no recorder for ' + kinds.length + ' arguments');
}

// ---- batch objects -------------------------------------------------------------

// `cls`: the native class whose prototype the object takes, so that
// `instanceof WebGLTexture` answers as without the batch.
function takeObject(cls) {
  if (pool.length < 2) {
    var made = batch.nativeCreateBatchObj(POOL_SIZE);
    pool = made && made.length ? made : [];
    if (pool.length < 2) return null;
  }
  var id = pool.pop();
  var object = pool.pop();
  var made = Object.create(support.isClass(cls) ? cls.prototype : Object.prototype);
  made.batchObject = object;
  made.batchId = id;
  scriptObjects.set(object, made);
  return made;
}

// The script object of a batch object, or null.
function scriptObjectOf(batchObject) {
  return (batchObject && scriptObjects.get(batchObject)) || null;
}

// An answer of a context as the script knows it: a WebGL object the
// context names becomes the script object of its batch object.
function answerOf(value) {
  if (!value || typeof value !== 'object' || ArrayBuffer.isView(value)) return value;
  return scriptObjectOf(batch.batchObjectOf(value));
}

// A create command names the new object first (createShader its type
// after it). A new buffer, like a draw, must not be overtaken by buffer data.
function creator(command, likeADraw, cls) {
  var record = recorder(command);
  return function (type) {
    var o = takeObject(cls);
    if (!o) return null;
    makers.set(o, this);
    record.call(this, o, type);
    if (likeADraw) pendingDraw = true;
    return o;
  };
}

// Whether `ctx` may use the object (or null).
function mayUse(ctx, o) {
  var maker = o ? makers.get(o) : undefined;
  return maker === undefined || maker === ctx;
}

function idOf(o) {
  return o ? o.batchId : 0;
}

// A WebGL object argument (argument `position`, from 1) as the browser
// converts it: a batch object, or null or undefined for none; anything
// else throws TypeError before the call does anything.
function objectArgument(o, position) {
  if (o === null || o === undefined || (typeof o === 'object' && typeof o.batchId === 'number')) return o;
  throw new TypeError('parameter ' + position + ' is not a WebGL object');
}

// ---- image sources -----------------------------------------------------------------

function isCanvas(source) {
  return !!source && source.nativeTypeMarker === 1;
}

function isImageData(source) {
  return !!source && typeof source === 'object' && !source.nativeImage &&
    typeof source.width === 'number' && typeof source.height === 'number' && ArrayBuffer.isView(source.data);
}

// An image element, or a native image: what a recorded upload names.
function isImageSource(source) {
  return !!source && typeof source === 'object' &&
    (!!source.nativeImage || source.nativeId !== undefined || source.imageId !== undefined);
}

// An image element's native image, or a native image itself.
function imageOf(source) {
  return source && source.nativeImage ? source.nativeImage : source;
}

function imageIdOf(image) {
  if (!image) return 0;
  if (image.nativeId !== undefined) return image.nativeId;
  return image.imageId !== undefined ? image.imageId : 0;
}

// ---- WebGL -------------------------------------------------------------------------------

// The methods a prototype has before the writer replaces them.
function methodsOf(proto, names) {
  var found = {};
  names.forEach(function (name) {
    var fn = proto[name];
    if (typeof fn === 'function') found[name] = fn;
  });
  return found;
}

var webglDirect = [
  'checkFramebufferStatus', 'compressedTexImage2D', 'compressedTexSubImage2D', 'finish', 'flush',
  'getBufferParameter', 'getContextAttributes', 'getError', 'getExtension', 'getFramebufferAttachmentParameter',
  'getParameter', 'getRenderbufferParameter', 'getShaderPrecisionFormat', 'getSupportedExtensions',
  'getTexParameter', 'getVertexAttrib', 'getVertexAttribOffset', 'isContextLost', 'isEnabled', 'readPixels',
  'toDataURL', 'toTempFilePathSync', 'texImage2D_canvas', 'texSubImage2D_canvas',
];

// ---- bindings as the script made them ---------------------------------------------

var TEXTURE_BINDING_2D = 0x8069;
var TEXTURE_BINDING_CUBE_MAP = 0x8514;
var ARRAY_BUFFER_BINDING = 0x8894;
var ELEMENT_ARRAY_BUFFER_BINDING = 0x8895;
var CURRENT_PROGRAM = 0x8B8D;
var FRAMEBUFFER_BINDING = 0x8CA6;
var RENDERBUFFER_BINDING = 0x8CA7;
var TEXTURE0 = 0x84C0;

// Per context: the objects bound through the writer.
var bindingRecords = new WeakMap();
function bindingsOf(ctx) {
  var record = bindingRecords.get(ctx);
  if (!record) {
    record = { unit: TEXTURE0, textures: {}, buffers: {}, program: null, framebuffer: null, renderbuffer: null };
    bindingRecords.set(ctx, record);
  }
  return record;
}

// The answer to getParameter for a binding, or undefined for any other name.
function bindingAnswer(ctx, pname) {
  var record = bindingsOf(ctx);
  var found;
  switch (pname) {
    case TEXTURE_BINDING_2D: found = record.textures[record.unit + ':' + 0x0DE1]; break;
    case TEXTURE_BINDING_CUBE_MAP: found = record.textures[record.unit + ':' + 0x8513]; break;
    case ARRAY_BUFFER_BINDING: found = record.buffers[0x8892]; break;
    case ELEMENT_ARRAY_BUFFER_BINDING: found = record.buffers[0x8893]; break;
    case CURRENT_PROGRAM: found = record.program; break;
    case FRAMEBUFFER_BINDING: found = record.framebuffer; break;
    case RENDERBUFFER_BINDING: found = record.renderbuffer; break;
    default: return undefined;
  }
  return found || null;
}

// A deleted object is bound nowhere any more.
function forgetBinding(ctx, o) {
  var record = bindingsOf(ctx);
  Object.keys(record.textures).forEach(function (key) {
    if (record.textures[key] === o) record.textures[key] = null;
  });
  Object.keys(record.buffers).forEach(function (key) {
    if (record.buffers[key] === o) record.buffers[key] = null;
  });
  // A program in use stays in use until another replaces it.
  ['framebuffer', 'renderbuffer'].forEach(function (key) {
    if (record[key] === o) record[key] = null;
  });
}

// ---- recording by the table ----------------------------------------------------------

// Each command of a family whose words are all numbers, recorded as the
// table writes it; commands that need more than that are replaced after.
function installNumbers(proto, family, except) {
  Object.keys(family).forEach(function (name) {
    if (except.indexOf(name) >= 0 || !/^[ifb]*$/.test(family[name][1])) return;
    proto[name] = numbers(family[name][0], family[name][1]);
  });
}

// A recorder of a command (a table entry) whose arguments are its words in
// order: objects ('o') as their batch id (0 for none), images ('m') as their
// image id, text ('s', last) as UTF-8 with a NUL, numbers as numbers() writes
// them.
function recorder(command) {
  var id = command[0], words = command[1];
  var text = words.charAt(words.length - 1) === 's';
  var fixed = text ? words.length - 1 : words.length;
  return function () {
    var value = '', bytes = 0;
    if (text) {
      value = String(arguments[fixed]);
      bytes = utf8.byteLength(value);
    }
    reserve(this, 1 + fixed + (text ? (bytes >> 2) + 1 : 0));
    var w = used;
    u32[w] = id;
    for (var k = 0; k < fixed; ++k) {
      var a = arguments[k];
      switch (words.charAt(k)) {
        case 'o': u32[w + 1 + k] = idOf(objectArgument(a, k + 1)); break;
        case 'm': u32[w + 1 + k] = imageIdOf(imageOf(a)); break;
        case 'f': f32[w + 1 + k] = a; break;
        default: u32[w + 1 + k] = a;
      }
    }
    used = w + 1 + fixed + (text ? writeString(w + 1 + fixed, value, bytes) : 0);
  };
}

function webglCommand(name) {
  return commandOf(protocol.webgl, name);
}

// ---- WebGL -------------------------------------------------------------------------------

// The methods the writer replaces whose native form it still calls.
var webglWrapped = [
  'bufferData', 'bufferSubData', 'texImage2D', 'texSubImage2D', 'uniform1fv', 'uniform1iv', 'uniform2fv',
  'uniform2iv', 'uniform3fv', 'uniform3iv', 'uniform4fv', 'uniform4iv', 'uniformMatrix2fv', 'uniformMatrix3fv',
  'uniformMatrix4fv',
];

function installWebGL(proto) {
  var direct = methodsOf(proto, webglDirect.concat(webglWrapped));
  installAnswers(proto, direct);
  installNumbers(proto, protocol.webgl, []);
  // The control commands of a WebGL context (select is the writer's own).
  installNumbers(proto, protocol.control, ['select']);
  installDraws(proto);
  installObjects(proto);
  installBindings(proto);
  installProgramsAndShaders(proto);
  installUniforms(proto, direct);
  installBufferData(proto, direct);
  installTextures(proto, direct);
}

// Calls that answer at once: select, flush, then the native method. Bindings
// answer with the script's own objects, which it can bind again (engines
// save a binding and restore it); other parameters go direct.
function installAnswers(proto, direct) {
  webglDirect.forEach(function (name) {
    var fn = direct[name];
    if (typeof fn !== 'function') return;
    proto[name] = function () {
      select(this);
      flush();
      return fn.apply(this, arguments);
    };
  });
  ['getFramebufferAttachmentParameter', 'getVertexAttrib'].forEach(function (name) {
    var fn = direct[name];
    if (typeof fn !== 'function') return;
    proto[name] = function () {
      select(this);
      flush();
      return answerOf(fn.apply(this, arguments));
    };
  });
  var getParameter = direct.getParameter;
  if (typeof getParameter === 'function') {
    proto.getParameter = function (pname) {
      var answer = bindingAnswer(this, pname);
      if (answer !== undefined) return answer;
      select(this);
      flush();
      return getParameter.apply(this, arguments);
    };
  }
}

// A draw waits in the buffer: buffer data after it must not overtake it.
function installDraws(proto) {
  ['drawArrays', 'drawElements'].forEach(function (name) {
    var record = proto[name];
    proto[name] = function () {
      record.apply(this, arguments);
      pendingDraw = true;
    };
  });
}

// Objects are batch objects the writer hands out at once and names in the
// create command. Deleting nothing does nothing, as without the batch;
// deleting a bound object unbinds it, as GL does.
function installObjects(proto) {
  [['createBuffer', true], ['createFramebuffer', false], ['createProgram', false], ['createRenderbuffer', false],
   ['createShader', false], ['createTexture', false]].forEach(function (e) {
    proto[e[0]] = creator(webglCommand(e[0]), e[1], native['WebGL' + e[0].slice('create'.length)]);
  });
  ['deleteBuffer', 'deleteFramebuffer', 'deleteProgram', 'deleteRenderbuffer', 'deleteShader',
   'deleteTexture'].forEach(function (name) {
    var record = recorder(webglCommand(name));
    proto[name] = function (o) {
      if (!objectArgument(o, 1)) return;
      record.call(this, o);
      if (mayUse(this, o)) forgetBinding(this, o);
    };
  });
}

// Binds are recorded, and noted for getParameter and for buffer data.
function installBindings(proto) {
  var notes = {
    bindBuffer: function (ctx, target, o) { bindingsOf(ctx).buffers[target] = o; },
    bindFramebuffer: function (ctx, target, o) { bindingsOf(ctx).framebuffer = o; },
    bindRenderbuffer: function (ctx, target, o) { bindingsOf(ctx).renderbuffer = o; },
    bindTexture: function (ctx, target, o) {
      var bindings = bindingsOf(ctx);
      bindings.textures[bindings.unit + ':' + target] = o;
    },
  };
  Object.keys(notes).forEach(function (name) {
    var record = recorder(webglCommand(name)), note = notes[name];
    proto[name] = function (target, o) {
      record.call(this, target, o);
      if (mayUse(this, o)) note(this, target, o || null);
    };
  });
  var activeTexture = proto.activeTexture;
  proto.activeTexture = function (unit) {
    activeTexture.call(this, unit);
    bindingsOf(this).unit = unit;
  };
  ['framebufferRenderbuffer', 'framebufferTexture2D'].forEach(function (name) {
    proto[name] = recorder(webglCommand(name));
  });
}

// Programs and shaders: commands are recorded; questions and the shader
// text go through the batch after a flush, with the batch object of their
// argument. What a missing object answers depends on the question.
function installProgramsAndShaders(proto) {
  ['bindAttribLocation', 'compileShader', 'linkProgram', 'validateProgram'].forEach(function (name) {
    proto[name] = recorder(webglCommand(name));
  });
  // A program holds the shaders attached to it, as in the browser: their
  // batch objects live on for getAttachedShaders however the page drops
  // them.
  var heldShaders = new WeakMap();
  var attachShader = recorder(webglCommand('attachShader'));
  proto.attachShader = function (program, shader) {
    attachShader.call(this, program, shader);
    if (!program || !shader || typeof program !== 'object') return;
    var held = heldShaders.get(program) || [];
    if (held.indexOf(shader) < 0) held.push(shader);
    heldShaders.set(program, held);
  };
  var detachShader = recorder(webglCommand('detachShader'));
  proto.detachShader = function (program, shader) {
    detachShader.call(this, program, shader);
    var held = program && typeof program === 'object' ? heldShaders.get(program) : null;
    if (held && held.indexOf(shader) >= 0) held.splice(held.indexOf(shader), 1);
  };
  var useProgram = recorder(webglCommand('useProgram'));
  proto.useProgram = function (o) {
    useProgram.call(this, o);
    if (mayUse(this, o)) bindingsOf(this).program = o || null;
  };

  function ask(name, missing, flushWhenMissing) {
    proto[name] = function (o, a, b) {
      if (!objectArgument(o, 1)) {
        if (flushWhenMissing) {
          select(this);
          flush();
        }
        return missing;
      }
      select(this);
      flush();
      return batch[name](o.batchObject, a, b);
    };
  }
  ['getActiveAttrib', 'getActiveUniform', 'getAttachedShaders', 'getAttribLocation', 'getProgramInfoLog',
   'getProgramParameter'].forEach(function (name) {
    ask(name, null, true);
  });
  ['getShaderInfoLog', 'getShaderParameter', 'getShaderSource'].forEach(function (name) {
    ask(name, null, false);
  });
  var getAttachedShaders = proto.getAttachedShaders;
  proto.getAttachedShaders = function (program) {
    var shaders = getAttachedShaders.call(this, program);
    return Array.isArray(shaders) ? shaders.map(scriptObjectOf).filter(Boolean) : shaders;
  };
  ['isBuffer', 'isFramebuffer', 'isProgram', 'isRenderbuffer', 'isShader', 'isTexture'].forEach(function (name) {
    ask(name, false, false);
  });
  proto.shaderSource = function (shader, source) {
    select(this);
    flush();
    if (objectArgument(shader, 1)) batch.shaderSource(shader.batchObject, source);
  };
  proto.getUniform = function (program, location) {
    if (!objectArgument(program, 1) || !location) return null;
    select(this);
    flush();
    var number = locationNumbers.get(location);
    if (number === undefined) return null;
    var value = batch.getUniform(program.batchObject, number);
    // A boolean vector comes as 0s and 1s.
    return value instanceof Uint8Array ? Array.prototype.map.call(value, Boolean) : value;
  };
  proto.getUniformLocation = function (program, name) {
    if (!objectArgument(program, 1)) return null;
    select(this);
    flush();
    var location = batch.getUniformLocation(program.batchObject, name);
    if (location) locationNumbers.set(location, batch.uniformLocationNumber(location));
    return location;
  };
}

// Uniforms carry the GL location; a null location (a uniform the compiler
// dropped) sets nothing, as without the batch. The vector forms carry one
// vector: a longer array (a uniform array) goes direct, after a flush, so
// none of its elements is lost. vertexAttrib1fv .. 4fv write nothing for a
// shorter array (after the room for them has been made). Uniforms are set
// for every draw: their recorders are written out rather than read from
// the words at each call.
function installUniforms(proto, direct) {
  function scalarUniform(name) {
    var command = webglCommand(name);
    var id = command[0], kinds = command[1].slice(1);
    var views = [];
    for (var k = 0; k < 4; ++k) views.push(kinds.charAt(k) === 'f' ? f32 : u32);
    var v0 = views[0], v1 = views[1], v2 = views[2], v3 = views[3];
    var n = kinds.length;
    return function (location, a, b, c, d) {
      var loc = location ? locationNumbers.get(location) : undefined;
      if (loc === undefined) return;
      reserve(this, n + 2);
      var w = used;
      u32[w] = id; u32[w + 1] = loc;
      v0[w + 2] = a;
      if (n > 1) v1[w + 3] = b;
      if (n > 2) v2[w + 4] = c;
      if (n > 3) v3[w + 5] = d;
      used = w + n + 2;
    };
  }
  // The vector and matrix forms: `lead` words before the list.
  function listUniform(name, lead) {
    var command = webglCommand(name);
    var id = command[0], size = command[1].length - lead;
    var out = command[1].charAt(lead) === 'f' ? f32 : u32;
    var whole = direct[name];
    return function (location, transposeOrList, matrixList) {
      var loc = location ? locationNumbers.get(location) : undefined;
      if (loc === undefined) return;
      var list = lead === 2 ? matrixList : transposeOrList;
      // Only a list of exactly one value is recorded; longer ones, and
      // those without a whole value (empty, or their buffer detached),
      // which the context refuses, go direct.
      if (!(list && list.length === size) && typeof whole === 'function') {
        select(this);
        flush();
        return lead === 2 ? whole.call(this, location, transposeOrList, list) : whole.call(this, location, list);
      }
      reserve(this, size + lead + 1);
      if (!list || !(list.length >= size)) return;
      var w = used;
      u32[w] = id; u32[w + 1] = loc;
      if (lead === 2) u32[w + 2] = transposeOrList ? 1 : 0;
      for (var k = 0; k < size; ++k) out[w + 1 + lead + k] = list[k];
      used = w + size + lead + 1;
    };
  }
  ['1', '2', '3', '4'].forEach(function (n) {
    proto['uniform' + n + 'f'] = scalarUniform('uniform' + n + 'f');
    proto['uniform' + n + 'i'] = scalarUniform('uniform' + n + 'i');
    proto['uniform' + n + 'fv'] = listUniform('uniform' + n + 'fv', 1);
    proto['uniform' + n + 'iv'] = listUniform('uniform' + n + 'iv', 1);
  });
  ['uniformMatrix2fv', 'uniformMatrix3fv', 'uniformMatrix4fv'].forEach(function (name) {
    proto[name] = listUniform(name, 2);
  });
  ['vertexAttrib1fv', 'vertexAttrib2fv', 'vertexAttrib3fv', 'vertexAttrib4fv'].forEach(function (name) {
    var command = webglCommand(name);
    var id = command[0], size = command[1].length - 1;
    proto[name] = function (index, list) {
      reserve(this, size + 2);
      if (!list || !(list.length >= size)) return;
      var w = used;
      u32[w] = id; u32[w + 1] = index;
      for (var k = 0; k < size; ++k) f32[w + 2 + k] = list[k];
      used = w + size + 2;
    };
  });
}

// Buffer data: after a draw (or a new buffer) the recorded commands go
// first; otherwise the buffer last bound to the target is bound natively
// and the data goes straight in.
function installBufferData(proto, direct) {
  ['bufferData', 'bufferSubData'].forEach(function (name) {
    var fn = direct[name];
    if (typeof fn !== 'function') return;
    proto[name] = function (target) {
      select(this);
      // The target is read once, as the browser reads it: its valueOf may
      // run script (and change the data).
      target = +target;
      arguments[0] = target;
      if (pendingDraw) {
        flush();
        pendingDraw = false;
      } else {
        var bound = bindingsOf(this).buffers[target];
        batch.bindBuffer(selected, target, bound ? bound.batchObject : null);
      }
      return fn.apply(this, arguments);
    };
  });
}

// Textures from images are recorded; canvases, pixel arrays and image data
// go direct. `sourceAt` is the argument that holds an image (its count of
// arguments), `pixelsOf` the direct call's arguments for image data.
function installTextures(proto, direct) {
  function upload(name, sourceAt, pixelsOf) {
    var record = recorder(webglCommand(name));
    var whole = direct[name];
    var fromCanvas = direct[name + '_canvas'];
    proto[name] = function () {
      var count = arguments.length;
      select(this);
      if (count === sourceAt + 1) {
        var source = arguments[sourceAt];
        if (isCanvas(source)) {
          flush();
          return fromCanvas.apply(this, arguments);
        }
        if (isImageData(source)) {
          flush();
          return whole.apply(this, pixelsOf(arguments, source));
        }
        if (isImageSource(source)) {
          record.apply(this, arguments);
          return;
        }
      }
      // Pixels, and what is no upload (a source that is no image, a count
      // with no form), go direct: the native method uploads or throws.
      flush();
      return whole.apply(this, arguments);
    };
  }
  // (target, level, internalFormat, format, type, source)
  upload('texImage2D', 5, function (a, source) {
    return [a[0], a[1], a[2], source.width, source.height, 0, a[3], a[4], source.data];
  });
  // (target, level, x, y, format, type, source)
  upload('texSubImage2D', 6, function (a, source) {
    return [a[0], a[1], a[2], a[3], source.width, source.height, a[4], a[5], source.data];
  });
}

// ---- Canvas 2D -------------------------------------------------------------------------

function install2D(proto) {
  var canvas2d = protocol.canvas2d;
  var id = function (name) { return commandOf(canvas2d, name)[0]; };
  var direct = methodsOf(proto, ['nativeGetTextWidth', 'nativeMeasureText', 'nativeGetImageData', 'toDataURL', 'toTempFilePathSync',
                                 'nativeDrawCanvas', 'nativeSetComposite', 'putImageData', 'nativeSetFillStyle',
                                 'nativeSetStrokeStyle']);

  function flushing(name) {
    var fn = direct[name];
    if (typeof fn !== 'function') return;
    proto[name] = function () {
      select(this);
      flush();
      return fn.apply(this, arguments);
    };
  }
  // Drawing a canvas and changing the composite operation also go after
  // what waits in the buffer, so the drawing keeps its order.
  ['nativeGetTextWidth', 'nativeMeasureText', 'nativeGetImageData', 'toDataURL', 'toTempFilePathSync', 'nativeDrawCanvas',
   'nativeSetComposite'].forEach(flushing);

  var putImageData = direct.putImageData;
  if (typeof putImageData === 'function') {
    proto.putImageData = function () {
      flush();
      return putImageData.apply(this, arguments);
    };
  }

  installNumbers(proto, canvas2d, []);

  // A colour is recorded; gradient data (two arguments) goes direct.
  ['nativeSetFillStyle', 'nativeSetStrokeStyle'].forEach(function (name) {
    var command = id(name);
    var fn = direct[name];
    proto[name] = function (value) {
      if (arguments.length !== 1) {
        select(this);
        flush();
        return typeof fn === 'function' ? fn.apply(this, arguments) : undefined;
      }
      reserve(this, 2);
      u32[used] = command;
      u32[used + 1] = value;
      used += 2;
    };
  });

  var ARC = id('nativeArc');
  proto.nativeArc = function (x, y, radius, start, end, anticlockwise) {
    reserve(this, 7);
    var w = used;
    u32[w] = ARC; f32[w + 1] = x; f32[w + 2] = y; f32[w + 3] = radius; f32[w + 4] = start; f32[w + 5] = end;
    u32[w + 6] = anticlockwise ? 1 : 0;
    used = w + 7;
  };
  var SET_FONT_INFO = id('nativeSetFontInfo');
  proto.nativeSetFontInfo = function (size, bold, italic) {
    reserve(this, 4);
    var w = used;
    u32[w] = SET_FONT_INFO; f32[w + 1] = size; u32[w + 2] = bold ? 1 : 0; u32[w + 3] = italic ? 1 : 0;
    used = w + 4;
  };
  ['nativeSetFontPath', 'nativeSetTextBaseline', 'nativeSetTextAlign'].forEach(function (name) {
    proto[name] = recorder(commandOf(canvas2d, name));
  });
  ['strokeText', 'fillText'].forEach(function (name) {
    var command = id(name);
    proto[name] = function (value, x, y) {
      var text = String(value);
      var bytes = utf8.byteLength(text);
      reserve(this, 3 + (bytes >> 2) + 1);
      var w = used;
      u32[w] = command; f32[w + 1] = x; f32[w + 2] = y;
      used = w + 3 + writeString(w + 3, text, bytes);
    };
  });
  // (image, dx, dy), (image, dx, dy, dw, dh) or (image, sx, sy, sw, sh, dx,
  // dy, dw, dh); other counts write nothing.
  var DRAW_IMAGE = id('nativeDrawImage');
  proto.nativeDrawImage = function (image) {
    var n = arguments.length;
    if (n !== 3 && n !== 5 && n !== 9) return;
    reserve(this, n + 2);
    var w = used;
    u32[w] = DRAW_IMAGE; u32[w + 1] = n; u32[w + 2] = imageIdOf(image);
    for (var k = 1; k < n; ++k) f32[w + 2 + k] = arguments[k];
    used = w + n + 2;
  };
}

// ---- install -----------------------------------------------------------------------------

// Reading a canvas element as an image sees what waits in the buffer.
function installCanvasElement(cls) {
  if (!support.isClass(cls)) return;
  var proto = cls.prototype;
  var toDataURL = proto.toDataURL;
  if (typeof toDataURL !== 'function') return;
  proto.toDataURL = function () {
    flush();
    return toDataURL.apply(this, arguments);
  };
}

exports.install = function () {
  if (installed || !native.nativeGLBatch) return false;
  if (!support.isClass(native.GLBatch)) return false;
  installed = true;
  batch = new native.GLBatch();
  var buffer = new ArrayBuffer(WORDS * 4);
  u32 = new Uint32Array(buffer);
  f32 = new Float32Array(buffer);
  u8 = new Uint8Array(buffer);
  used = 0;
  selected = -1;

  if (support.isClass(native.WebGLRenderingContext)) installWebGL(native.WebGLRenderingContext.prototype);
  if (support.isClass(native.CanvasRenderingContext2D)) install2D(native.CanvasRenderingContext2D.prototype);
  installCanvasElement(native.HTMLCanvasElement);

  require('animation_frame').setBatchFlush(flush);
  // A canvas whose size is set clears: what waits for it is drawn first.
  var sizeSet = native.onCanvasSizeSet;
  native.onCanvasSizeSet = function (canvas) {
    flush();
    if (typeof sizeSet === 'function') sizeSet.call(native, canvas);
  };
  require('canvas_context').setBatchIdProvider(function (context) {
    return batch.getContextBatchId(context);
  });
  return true;
};

exports.flush = function () {
  if (batch) flush();
};
// For tests: the words waiting and the selected context id.
exports.state = function () {
  return { used: used, selected: selected, words: u32, pendingDraw: pendingDraw, pool: pool.length / 2 };
};
