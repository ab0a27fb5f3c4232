// The GL batch writer: with vorel_native.nativeGLBatch on, the WebGL and 2D
// context methods append their calls as commands to one array of 32-bit
// words, which goes to native code in a single GLBatch.nativeFlushCmd call:
// when the next command would not fit, before every call that must answer
// at once, and at the end of every frame.
//
// A command is its id and its argument words (ints through a Uint32Array
// view, floats through a Float32Array view, strings as UTF-8 bytes with a
// NUL, padded to a word); the ids and words are those of the batch's one
// table (gl_batch_protocol, made from rt2/render/batch/gl_batch_protocol.txt).
// A select command (its context id) names the context later commands act
// on; it is written whenever the context changes and again after every
// flush.
//
// WebGL objects made while batching are plain objects {batchObject,
// batchId}: batchObject is a native BatchObject (made 50 at a time) and
// batchId names it in commands. Uniform locations are plain objects {id}
// holding the GL location.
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
var boundBuffers = {};
var installed = false;

// The id of a command of the table (a family of protocol, by name).
function commandId(family, name) {
  var command = family[name];
  if (!command) throw new Error('gl batch writer: the batch table has no command ' + name);
  return command[0];
}
var SELECT = commandId(protocol.control, 'select');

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

function takeObject() {
  if (pool.length < 2) {
    var made = batch.nativeCreateBatchObj(POOL_SIZE);
    pool = made && made.length ? made : [];
    if (pool.length < 2) return null;
  }
  var id = pool.pop();
  var object = pool.pop();
  return { batchObject: object, batchId: id };
}

// A new buffer, like a draw, must not be overtaken by buffer data.
function creator(id, likeADraw) {
  return function () {
    var o = takeObject();
    if (!o) return null;
    reserve(this, 2);
    u32[used] = id;
    u32[used + 1] = o.batchId;
    used += 2;
    if (likeADraw) pendingDraw = true;
    return o;
  };
}

function idOf(o) {
  return o ? o.batchId : 0;
}

// ---- image sources -----------------------------------------------------------------

function isCanvas(source) {
  return !!source && source.nativeTypeMarker === 1;
}

function isImageData(source) {
  return !!source && typeof source === 'object' && !source.nativeImage &&
    typeof source.width === 'number' && typeof source.height === 'number' && ArrayBuffer.isView(source.data);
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

// Each command of a family whose words are all numbers, recorded as the
// table writes it; commands that need more than that are replaced after.
function installNumbers(proto, family, except) {
  Object.keys(family).forEach(function (name) {
    if (except.indexOf(name) >= 0 || !/^[ifb]*$/.test(family[name][1])) return;
    proto[name] = numbers(family[name][0], family[name][1]);
  });
}

function installWebGL(proto) {
  var webgl = protocol.webgl;
  var id = function (name) { return commandId(webgl, name); };
  var direct = methodsOf(proto, webglDirect.concat([
    'bufferData', 'bufferSubData', 'texImage2D', 'texSubImage2D', 'uniform1fv', 'uniform1iv', 'uniform2fv',
    'uniform2iv', 'uniform3fv', 'uniform3iv', 'uniform4fv', 'uniform4iv', 'uniformMatrix2fv', 'uniformMatrix3fv',
    'uniformMatrix4fv']));

  // Calls that answer at once: select, flush, then the native method.
  function flushing(name) {
    var fn = direct[name];
    if (typeof fn !== 'function') return;
    proto[name] = function () {
      select(this);
      flush();
      return fn.apply(this, arguments);
    };
  }
  webglDirect.forEach(flushing);

  installNumbers(proto, webgl, []);
  // The control commands of a WebGL context (select is the writer's own).
  installNumbers(proto, protocol.control, ['select']);

  // A draw waits in the buffer: buffer data after it must not overtake it.
  var drawArrays = proto.drawArrays;
  proto.drawArrays = function (mode, first, count) {
    drawArrays.call(this, mode, first, count);
    pendingDraw = true;
  };
  var drawElements = proto.drawElements;
  proto.drawElements = function (mode, count, type, offset) {
    drawElements.call(this, mode, count, type, offset);
    pendingDraw = true;
  };

  // Commands with one object word (rule: 0 for a missing object).
  ['compileShader', 'linkProgram', 'validateProgram'].forEach(function (name) {
    var command = id(name);
    proto[name] = function (o) {
      reserve(this, 2);
      u32[used] = command;
      u32[used + 1] = idOf(o);
      used += 2;
    };
  });
  var USE_PROGRAM = id('useProgram');
  proto.useProgram = function (o) {
    reserve(this, 2);
    u32[used] = USE_PROGRAM;
    u32[used + 1] = idOf(o);
    used += 2;
    bindingsOf(this).program = o || null;
  };
  // Deleting nothing does nothing, as without the batch; deleting a bound
  // object unbinds it, as GL does.
  ['deleteBuffer', 'deleteFramebuffer', 'deleteProgram', 'deleteRenderbuffer', 'deleteShader',
   'deleteTexture'].forEach(function (name) {
    var command = id(name);
    proto[name] = function (o) {
      if (!o || typeof o.batchId !== 'number') return;
      reserve(this, 2);
      u32[used] = command;
      u32[used + 1] = o.batchId;
      used += 2;
      forgetBinding(this, o);
      Object.keys(boundBuffers).forEach(function (target) {
        if (boundBuffers[target] === o) boundBuffers[target] = null;
      });
    };
  });
  ['attachShader', 'detachShader'].forEach(function (name) {
    var command = id(name);
    proto[name] = function (program, shader) {
      reserve(this, 3);
      var w = used;
      u32[w] = command; u32[w + 1] = idOf(program); u32[w + 2] = idOf(shader);
      used = w + 3;
    };
  });
  [['bindFramebuffer', 'framebuffer'], ['bindRenderbuffer', 'renderbuffer'], ['bindTexture', null]].forEach(function (e) {
    var command = id(e[0]), record = e[1];
    proto[e[0]] = function (target, o) {
      reserve(this, 3);
      var w = used;
      u32[w] = command; u32[w + 1] = target; u32[w + 2] = idOf(o);
      used = w + 3;
      var bindings = bindingsOf(this);
      if (!record) {
        bindings.textures[bindings.unit + ':' + target] = o || null;
      } else {
        bindings[record] = o || null;
      }
    };
  });
  var activeTexture = proto.activeTexture;
  proto.activeTexture = function (unit) {
    activeTexture.call(this, unit);
    bindingsOf(this).unit = unit;
  };
  var BIND_BUFFER = id('bindBuffer');
  proto.bindBuffer = function (target, o) {
    reserve(this, 3);
    var w = used;
    u32[w] = BIND_BUFFER; u32[w + 1] = target; u32[w + 2] = idOf(o);
    used = w + 3;
    boundBuffers[target] = o || null;
    bindingsOf(this).buffers[target] = o || null;
  };
  // Bindings answer with the script's own objects, which it can bind again
  // (engines save a binding and restore it); other questions go direct.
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
  var FRAMEBUFFER_RENDERBUFFER = id('framebufferRenderbuffer');
  proto.framebufferRenderbuffer = function (target, attachment, rbTarget, o) {
    reserve(this, 5);
    var w = used;
    u32[w] = FRAMEBUFFER_RENDERBUFFER; u32[w + 1] = target; u32[w + 2] = attachment; u32[w + 3] = rbTarget; u32[w + 4] = idOf(o);
    used = w + 5;
  };
  var FRAMEBUFFER_TEXTURE_2D = id('framebufferTexture2D');
  proto.framebufferTexture2D = function (target, attachment, texTarget, o, level) {
    reserve(this, 6);
    var w = used;
    u32[w] = FRAMEBUFFER_TEXTURE_2D; u32[w + 1] = target; u32[w + 2] = attachment; u32[w + 3] = texTarget; u32[w + 4] = idOf(o);
    u32[w + 5] = level;
    used = w + 6;
  };
  var BIND_ATTRIB_LOCATION = id('bindAttribLocation');
  proto.bindAttribLocation = function (program, index, name) {
    var text = String(name);
    var bytes = utf8.byteLength(text);
    reserve(this, 3 + (bytes >> 2) + 1);
    var w = used;
    u32[w] = BIND_ATTRIB_LOCATION; u32[w + 1] = idOf(program); u32[w + 2] = index;
    used = w + 3 + writeString(w + 3, text, bytes);
  };

  proto.createBuffer = creator(id('createBuffer'), true);
  proto.createFramebuffer = creator(id('createFramebuffer'), false);
  proto.createProgram = creator(id('createProgram'), false);
  proto.createRenderbuffer = creator(id('createRenderbuffer'), false);
  proto.createTexture = creator(id('createTexture'), false);
  var CREATE_SHADER = id('createShader');
  proto.createShader = function (type) {
    var o = takeObject();
    if (!o) return null;
    reserve(this, 3);
    var w = used;
    u32[w] = CREATE_SHADER; u32[w + 1] = o.batchId; u32[w + 2] = type;
    used = w + 3;
    return o;
  };

  // Uniforms carry the GL location; a null location (a uniform the
  // compiler dropped) sets nothing, as without the batch. The
  // vector forms carry one vector: a longer array (a uniform array) goes
  // direct, after a flush, so none of its elements is lost.
  function scalarUniform(name, kinds) {
    var command = id(name);
    var views = [];
    for (var k = 0; k < 4; ++k) views.push(kinds.charAt(k) === 'f' ? f32 : u32);
    var v0 = views[0], v1 = views[1], v2 = views[2], v3 = views[3];
    var n = kinds.length;
    return function (location, a, b, c, d) {
      if (!location) return;
      var loc = location.id;
      reserve(this, n + 2);
      var w = used;
      u32[w] = command; u32[w + 1] = loc;
      v0[w + 2] = a;
      if (n > 1) v1[w + 3] = b;
      if (n > 2) v2[w + 4] = c;
      if (n > 3) v3[w + 5] = d;
      used = w + n + 2;
    };
  }
  function vectorUniform(name, size, view) {
    var command = id(name);
    var whole = direct[name];
    return function (location, list) {
      if (!location) return;
      var loc = location.id;
      if (list && list.length > size && typeof whole === 'function') {
        select(this);
        flush();
        // The direct method takes the location plus one.
        return whole.call(this, loc + 1, list);
      }
      reserve(this, size + 2);
      var w = used;
      u32[w] = command; u32[w + 1] = loc;
      var out = view === 'f' ? f32 : u32;
      for (var k = 0; k < size; ++k) out[w + 2 + k] = list[k];
      used = w + size + 2;
    };
  }
  function matrixUniform(name, size) {
    var command = id(name);
    var whole = direct[name];
    return function (location, transpose, list) {
      if (!location) return;
      var loc = location.id;
      if (list && list.length > size && typeof whole === 'function') {
        select(this);
        flush();
        return whole.call(this, loc + 1, transpose, list);
      }
      reserve(this, size + 3);
      if (!list || !(list.length >= size)) return;
      var w = used;
      u32[w] = command; u32[w + 1] = loc; u32[w + 2] = transpose ? 1 : 0;
      for (var k = 0; k < size; ++k) f32[w + 3 + k] = list[k];
      used = w + size + 3;
    };
  }
  proto.uniform1f = scalarUniform('uniform1f', 'f');
  proto.uniform1i = scalarUniform('uniform1i', 'i');
  proto.uniform2f = scalarUniform('uniform2f', 'ff');
  proto.uniform2i = scalarUniform('uniform2i', 'ii');
  proto.uniform3f = scalarUniform('uniform3f', 'fff');
  proto.uniform3i = scalarUniform('uniform3i', 'iii');
  proto.uniform4f = scalarUniform('uniform4f', 'ffff');
  proto.uniform4i = scalarUniform('uniform4i', 'iiii');
  proto.uniform1fv = vectorUniform('uniform1fv', 1, 'f');
  proto.uniform1iv = vectorUniform('uniform1iv', 1, 'i');
  proto.uniform2fv = vectorUniform('uniform2fv', 2, 'f');
  proto.uniform2iv = vectorUniform('uniform2iv', 2, 'i');
  proto.uniform3fv = vectorUniform('uniform3fv', 3, 'f');
  proto.uniform3iv = vectorUniform('uniform3iv', 3, 'i');
  proto.uniform4fv = vectorUniform('uniform4fv', 4, 'f');
  proto.uniform4iv = vectorUniform('uniform4iv', 4, 'i');
  proto.uniformMatrix2fv = matrixUniform('uniformMatrix2fv', 4);
  proto.uniformMatrix3fv = matrixUniform('uniformMatrix3fv', 9);
  proto.uniformMatrix4fv = matrixUniform('uniformMatrix4fv', 16);

  // vertexAttrib1fv .. 4fv write nothing for a shorter array (after the
  // room for them has been made).
  [['vertexAttrib1fv', 1], ['vertexAttrib2fv', 2], ['vertexAttrib3fv', 3], ['vertexAttrib4fv', 4]].forEach(function (e) {
    var command = id(e[0]), size = e[1];
    proto[e[0]] = function (index, list) {
      reserve(this, size + 2);
      if (!list || !(list.length >= size)) return;
      var w = used;
      u32[w] = command; u32[w + 1] = index;
      for (var k = 0; k < size; ++k) f32[w + 2 + k] = list[k];
      used = w + size + 2;
    };
  });

  // Buffer data: after a draw (or a new buffer) the recorded commands go
  // first; otherwise the buffer last bound to the target is bound natively
  // and the data goes straight in.
  ['bufferData', 'bufferSubData'].forEach(function (name) {
    var fn = direct[name];
    if (typeof fn !== 'function') return;
    proto[name] = function (target) {
      select(this);
      if (pendingDraw) {
        flush();
        pendingDraw = false;
      } else {
        var bound = boundBuffers[target];
        batch.bindBuffer(selected, target, bound ? bound.batchObject : null);
      }
      return fn.apply(this, arguments);
    };
  });

  // Textures from images are recorded; canvases, pixel arrays and image
  // data go direct.
  var texImage2D = direct.texImage2D;
  var texSubImage2D = direct.texSubImage2D;
  var texImage2DCanvas = direct.texImage2D_canvas;
  var texSubImage2DCanvas = direct.texSubImage2D_canvas;
  var TEX_IMAGE_2D = id('texImage2D');
  var TEX_SUB_IMAGE_2D = id('texSubImage2D');
  proto.texImage2D = function (target, level, internalFormat, format, type, source) {
    var count = arguments.length;
    select(this);
    if (count === 6) {
      if (isCanvas(source)) {
        flush();
        return texImage2DCanvas.apply(this, arguments);
      }
      if (isImageData(source)) {
        flush();
        return texImage2D.call(this, target, level, internalFormat, source.width, source.height, 0, format, type,
                               source.data);
      }
      reserve(this, 7);
      var w = used;
      u32[w] = TEX_IMAGE_2D; u32[w + 1] = target; u32[w + 2] = level; u32[w + 3] = internalFormat; u32[w + 4] = format;
      u32[w + 5] = type; u32[w + 6] = imageIdOf(imageOf(source));
      used = w + 7;
      return;
    }
    if (count === 9) {
      flush();
      return texImage2D.apply(this, arguments);
    }
    console.error('texImage2D numargs = ' + count);
  };
  proto.texSubImage2D = function (target, level, x, y, format, type, source) {
    var count = arguments.length;
    select(this);
    if (count === 7) {
      if (isCanvas(source)) {
        flush();
        return texSubImage2DCanvas.apply(this, arguments);
      }
      if (isImageData(source)) {
        flush();
        return texSubImage2D.call(this, target, level, x, y, source.width, source.height, format, type, source.data);
      }
      reserve(this, 8);
      var w = used;
      u32[w] = TEX_SUB_IMAGE_2D; u32[w + 1] = target; u32[w + 2] = level; u32[w + 3] = x; u32[w + 4] = y; u32[w + 5] = format;
      u32[w + 6] = type; u32[w + 7] = imageIdOf(imageOf(source));
      used = w + 8;
      return;
    }
    if (count === 9) {
      flush();
      return texSubImage2D.apply(this, arguments);
    }
    console.error('texSubImage2D numargs = ' + count);
  };

  // Questions through the batch: they take the batch object of their
  // argument. What a missing object answers depends on the question.
  function ask(name, missing, flushWhenMissing) {
    proto[name] = function (o, a, b) {
      if (!o) {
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
  ['isBuffer', 'isFramebuffer', 'isProgram', 'isRenderbuffer', 'isShader', 'isTexture'].forEach(function (name) {
    ask(name, false, false);
  });
  proto.shaderSource = function (shader, source) {
    select(this);
    flush();
    if (shader) batch.shaderSource(shader.batchObject, source);
  };
  proto.getUniform = function (program, location) {
    if (!program || !location) return null;
    select(this);
    flush();
    var value = batch.getUniform(program.batchObject, location.id);
    // A boolean vector comes as 0s and 1s.
    return value instanceof Uint8Array ? Array.prototype.map.call(value, Boolean) : value;
  };
  proto.getUniformLocation = function (program, name) {
    if (!program) return null;
    select(this);
    flush();
    var location = batch.getUniformLocation(program.batchObject, name);
    return location === -1 ? null : { id: location };
  };
}

// ---- Canvas 2D -------------------------------------------------------------------------

function install2D(proto) {
  var canvas2d = protocol.canvas2d;
  var id = function (name) { return commandId(canvas2d, name); };
  var direct = methodsOf(proto, ['nativeGetTextWidth', 'nativeGetImageData', 'toDataURL', 'toTempFilePathSync',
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
  ['nativeGetTextWidth', 'nativeGetImageData', 'toDataURL', 'toTempFilePathSync', 'nativeDrawCanvas',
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
    var command = id(name);
    proto[name] = function (value) {
      var text = String(value);
      var bytes = utf8.byteLength(text);
      reserve(this, 1 + (bytes >> 2) + 1);
      var w = used;
      u32[w] = command;
      used = w + 1 + writeString(w + 1, text, bytes);
    };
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
