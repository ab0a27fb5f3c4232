// Display-list writer of the web adapter.
//
// Module body: the bundle wraps this file as function (module, exports,
// require); require(0) is the vorel_native object, require(2) the global
// object, require('utf8') the shared UTF-8 encoder.
//
// The game engine's display objects drive native nodes through
// NativeDisplayObject. Every change is written as a command into one shared
// buffer of 800,000 32-bit words, which goes to the native side with
// nrUpdate when the engine asks for it (updateNativeRender) or when the next
// command would not fit. Word 0 holds the command count, word 1 the words in
// use; commands follow from word 2. A command never straddles two sends.
//
// What the engine hands the writer:
// - nodes, masks and children: a NativeDisplayObject or its id;
// - textures: {$bitmapData: {$nativeBitmapData, source}, $bitmapX, $bitmapY,
//   $bitmapWidth, $bitmapHeight, $offsetX, $offsetY, $textureWidth,
//   $textureHeight, $sourceWidth, $sourceHeight, $rotated, scale9Grid};
// - bitmap-data sources: an image element ($nrImageId), a native Image
//   (imageId), a render buffer ({surface}) or a NativeRenderSurface, another
//   bitmap data ({$nativeBitmapData} or a NativeBitmapData), compressed data
//   ({glInternalFormat, width, height, level, data}), an ArrayBuffer, or null;
// - filters: {type: "colorTransform" | "blur" | "glow" | "custom", uniforms
//   (or $uniforms): {name: number | boolean | array | {x, y, z, w}},
//   vertexSrc, fragmentSrc (custom), paddingTop/Bottom/Left/Right}; a blur
//   filter carries blurX, blurY and its two one-way filters blurXFilter,
//   blurYFilter.

var vorelNative = require(0);
var global = require(2);
var utf8 = require('utf8');

var BUFFER_WORDS = 800000;

// Command ids.
var CMD = {
  removeChild: 2, addChildAt: 3, swapChild: 4, setChildrenSortMode: 5,
  setX: 101, setY: 102, setRotation: 103, setScaleX: 104, setScaleY: 105, setSkewX: 106, setSkewY: 107,
  setAlpha: 108, setWidth: 114, setHeight: 115, setAnchorOffsetX: 116, setAnchorOffsetY: 117,
  setVisible: 118, setScale9Grid: 124, setMatrix: 125, setBlendMode: 126, setMaskRect: 127,
  setScrollRect: 128, setMask: 131, setFilters: 134, setCacheAsBitmap: 135, setFilterPadding: 136,
  setIsTyping: 137, meshVertices: 144, meshUvs: 145, meshIndices: 146, disposeGraphicData: 148,
  disposeTextData: 149, setBitmapFillMode: 150, textProperty: 151, setBeginFill: 152,
  setBeginGradientFill: 153, setEndFill: 154, setLineStyle: 155, setDrawRect: 156,
  setDrawRoundRect: 157, setDrawCircle: 158, setDrawEllipse: 159, setMoveTo: 160, setLineTo: 161,
  setCurveTo: 162, setCubicCurveTo: 163, setDrawArc: 164, setGraphicsClear: 165,
  setSourceToNativeBitmapData: 166, setValuesToNativeBitmapData: 167, setTexture: 168,
  setBitmapDataToMesh: 169, setBitmapDataToParticle: 170, setDataToBitmapNode: 171,
  disposeNativeBitmapData: 172, setFilterUniform: 173, setDataToFilter: 174,
  setFilterUniformValues: 175, setZIndex: 176, sortChildren: 177, setSortableChildren: 178,
  setTint: 179, setSmoothing: 180,
  setParticleConfig: 901, setStopToParticle: 903, setStartToParticle: 904
};

// Properties of the text-field command.
var TEXT = {
  fontSize: 0, lineSpacing: 1, textColor: 2, width: 3, height: 4, fontFamily: 7, textAlign: 8,
  verticalAlign: 9, text: 10, bold: 11, italic: 12, wordWrap: 13, maxChars: 15, type: 16,
  strokeColor: 17, stroke: 18, scrollV: 19, multiline: 21, border: 22, borderColor: 23,
  background: 24, backgroundColor: 25, inputType: 26, textFlow: 27
};

// ---- the buffer ----

var buffer = null, ints = null, floats = null, doubles = null, bytes = null;
var next = 2;          // next word to write
var commandCount = 0;
var initialised = false;
var moduleCallbacks = [];

function makeBuffer() {
  buffer = new ArrayBuffer(BUFFER_WORDS * 4);
  ints = new Int32Array(buffer);
  floats = new Float32Array(buffer);
  doubles = new Float64Array(buffer);
  bytes = new Uint8Array(buffer);
  next = 2;
  commandCount = 0;
}

// Hands the buffer over when it holds a command, then starts it again.
function send() {
  if (commandCount < 1) return;
  ints[0] = commandCount;
  ints[1] = next;
  commandCount = 0;
  next = 2;
  vorelNative.nrUpdate(buffer);
}

// Makes room for a command of k words: sends the buffer first when it would
// not fit. Opens the command (counts it).
function begin(k) {
  if (!initialised) initNativeRender();
  if (BUFFER_WORDS < next + k) send();
  commandCount++;
}

function int(v) { ints[next++] = v | 0; }
function flt(v) { floats[next++] = +v; }
function flag(v) { ints[next++] = v ? 1 : 0; }

// One pad word when the next word's index is odd, so doubles start even.
function padForDoubles() {
  if (next & 1) ints[next++] = 0;
}
function dbl(v) {
  doubles[next >> 1] = +v;
  next += 2;
}

// ---- strings ----

// Words a string takes: its UTF-8 bytes up to its first NUL, a NUL, zeros
// up to the word boundary.
function stringWords(text) { return (utf8.byteLength(text) >> 2) + 1; }

function str(text) {
  var at = utf8.encodeInto(text, bytes, next * 4);
  var end = ((at >> 2) + 1) * 4;
  while (at < end) bytes[at++] = 0;
  next = end >> 2;
}

function text(v) { return v === undefined || v === null ? "" : String(v); }

// ---- ids of what the engine passes ----

function nodeId(v) {
  if (typeof v === "number") return v | 0;
  if (v && typeof v.id === "number") return v.id;
  if (v && v.$nativeDisplayObject) return v.$nativeDisplayObject.id;
  return -1;
}

// instanceof against a class of vorel_native that may be missing.
function isNative(v, className) {
  var cls = vorelNative[className];
  return !!cls && v instanceof cls;
}

// The NativeBitmapData of a bitmap data (or of a texture's bitmap data).
function nativeBitmapDataOf(v) {
  if (!v || typeof v !== "object") return null;
  if (isNative(v, "NativeBitmapData")) return v;
  if (v.$nativeBitmapData) return v.$nativeBitmapData;
  if (v.$bitmapData) return nativeBitmapDataOf(v.$bitmapData);
  return null;
}

// The bitmap-data id a texture draws from, or 0 when it has none (no bitmap
// data, or bitmap data without a source).
function textureDataId(texture) {
  if (!texture) return 0;
  var bitmapData = texture.$bitmapData || texture.bitmapData;
  if (!bitmapData || bitmapData.source === null || bitmapData.source === undefined) return 0;
  var data = nativeBitmapDataOf(bitmapData);
  return data ? data.nativeId : 0;
}

// ---- filters ----

var FILTER_TYPES = { colorTransform: 1, blur: 2, glow: 3, custom: 4 };
var nativeFilters = new WeakMap();   // filter -> NativeFilter
var sentCustom = new WeakMap();      // custom filters whose data went once

function nativeFilterOf(filter) {
  var native = nativeFilters.get(filter);
  if (!native) {
    native = new vorelNative.NativeFilter();
    nativeFilters.set(filter, native);
  }
  return native;
}

function filterId(filter) {
  if (typeof filter === "number") return filter | 0;
  if (isNative(filter, "NativeFilter")) return filter.nativeId;
  return nativeFilterOf(filter).nativeId;
}

function uniformsOf(filter) { return filter.uniforms || filter.$uniforms || {}; }

// The ids a filter contributes to a node's list: a blur filter stands for
// its one-way filters of non-zero amount.
function filterIdsOf(filter, out) {
  if (filter && filter.type === "blur" && (filter.blurXFilter || filter.blurYFilter)) {
    if (+filter.blurX && filter.blurXFilter) out.push(filterId(filter.blurXFilter));
    if (+filter.blurY && filter.blurYFilter) out.push(filterId(filter.blurYFilter));
    return;
  }
  if (filter !== null && filter !== undefined) out.push(filterId(filter));
}

// Values of one uniform as written: its count, then its values.
function uniformValues(v) {
  if (typeof v === "number" || typeof v === "boolean") return [+v];
  if (v && typeof v.length === "number") {
    var list = [];
    for (var i = 0; i < v.length; i++) list.push(+v[i]);
    return list;
  }
  var members = [];
  if (v && typeof v === "object") {
    ["x", "y", "z", "w"].forEach(function (key) {
      if (typeof v[key] === "number") members.push(v[key]);
    });
  }
  return members;
}

function writeFilterUniform(id, index, values) {
  begin(5 + 2 * values.length);
  int(CMD.setFilterUniform); int(id); int(index); int(values.length);
  padForDoubles();
  for (var i = 0; i < values.length; i++) dbl(values[i]);
}

// Assigning a uniform of a custom filter (or one element of an array
// uniform, or one member of a vector) sends that uniform again.
function watchUniforms(filter, id) {
  var uniforms = uniformsOf(filter);
  Object.keys(uniforms).forEach(function (name, index) {
    var value = uniforms[name];
    var resend = function () { writeFilterUniform(id, index, uniformValues(value)); };
    watchParts(value, resend);
    Object.defineProperty(uniforms, name, {
      enumerable: true, configurable: true,
      get: function () { return value; },
      set: function (v) { value = v; watchParts(value, resend); resend(); }
    });
  });
}

function watchParts(value, resend) {
  if (!value || typeof value !== "object") return;
  var keys = typeof value.length === "number" ? Object.keys(value) : ["x", "y", "z", "w"];
  keys.forEach(function (key) {
    if (typeof value[key] !== "number") return;
    var part = value[key];
    try {
      Object.defineProperty(value, key, {
        enumerable: true, configurable: true,
        get: function () { return part; },
        set: function (v) { part = v; resend(); }
      });
    } catch (e) {
      // Typed-array elements cannot be watched; assigning the whole uniform
      // still sends it.
    }
  });
}

// ---- the writer class ----

function NativeDisplayObject(type) {
  this.type = type | 0;
  this.nrNode = new vorelNative.NrNode(this.type);  // kept: it owns the node
  this.id = this.nrNode.nativeId;
}

var P = NativeDisplayObject.prototype;

function floatSetter(cmd) {
  return function (v) { begin(3); int(cmd); int(this.id); flt(v); };
}
function flagSetter(cmd) {
  return function (v) { begin(3); int(cmd); int(this.id); flag(v); };
}

// Tree.
P.removeChild = function (child) { begin(3); int(CMD.removeChild); int(this.id); int(nodeId(child)); };
P.addChildAt = function (child, index) {
  begin(4); int(CMD.addChildAt); int(this.id); int(nodeId(child)); int(index);
};
P.swapChild = function (index1, index2) {
  begin(4); int(CMD.swapChild); int(this.id); int(index1); int(index2);
};
P.setChildrenSortMode = function (mode) {
  begin(3); int(CMD.setChildrenSortMode); int(this.id);
  int(mode === "increaseY" ? 1 : mode === "decreaseY" ? 2 : 0);
};
P.setZIndex = floatSetter(CMD.setZIndex);
P.sortChildren = function () { begin(2); int(CMD.sortChildren); int(this.id); };
P.setSortableChildren = flagSetter(CMD.setSortableChildren);

// Transform and state.
P.setX = floatSetter(CMD.setX);
P.setY = floatSetter(CMD.setY);
P.setRotation = floatSetter(CMD.setRotation);
P.setScaleX = floatSetter(CMD.setScaleX);
P.setScaleY = floatSetter(CMD.setScaleY);
P.setSkewX = floatSetter(CMD.setSkewX);
P.setSkewY = floatSetter(CMD.setSkewY);
P.setAlpha = floatSetter(CMD.setAlpha);
P.setWidth = floatSetter(CMD.setWidth);
P.setHeight = floatSetter(CMD.setHeight);
P.setAnchorOffsetX = floatSetter(CMD.setAnchorOffsetX);
P.setAnchorOffsetY = floatSetter(CMD.setAnchorOffsetY);
P.setVisible = flagSetter(CMD.setVisible);
P.setCacheAsBitmap = flagSetter(CMD.setCacheAsBitmap);
P.setSmoothing = flagSetter(CMD.setSmoothing);
P.setMatrix = function (a, b, c, d, tx, ty) {
  begin(8); int(CMD.setMatrix); int(this.id); flt(a); flt(b); flt(c); flt(d); flt(tx); flt(ty);
};
var BLEND_MODES = { normal: 0, add: 1, erase: 2 };
P.setBlendMode = function (mode) {
  begin(3); int(CMD.setBlendMode); int(this.id);
  int(typeof mode === "string" ? (BLEND_MODES[mode] || 0) : mode);
};
function rectSetter(cmd) {
  return function (x, y, width, height) {
    begin(6); int(cmd); int(this.id); flt(x); flt(y); flt(width); flt(height);
  };
}
P.setMaskRect = rectSetter(CMD.setMaskRect);
P.setScrollRect = rectSetter(CMD.setScrollRect);
P.setScale9Grid = rectSetter(CMD.setScale9Grid);
P.setMask = function (mask) {
  begin(3); int(CMD.setMask); int(this.id); int(mask === null || mask === undefined ? -1 : nodeId(mask));
};
P.setFilters = function (filters) {
  var ids = [];
  if (filters) for (var i = 0; i < filters.length; i++) filterIdsOf(filters[i], ids);
  begin(3 + ids.length);
  int(CMD.setFilters); int(this.id); int(ids.length);
  for (var k = 0; k < ids.length; k++) int(ids[k]);
};
P.setTint = function (colour) { begin(3); int(CMD.setTint); int(this.id); int(colour); };

// Textures. The frame goes right before the command that uses it.
P.setValuesToNativeBitmapData = function (texture) {
  begin(13);
  int(CMD.setValuesToNativeBitmapData); int(this.id);
  flt(texture.$bitmapX); flt(texture.$bitmapY); flt(texture.$bitmapWidth); flt(texture.$bitmapHeight);
  flt(texture.$offsetX); flt(texture.$offsetY); flt(texture.$textureWidth); flt(texture.$textureHeight);
  flt(texture.$sourceWidth); flt(texture.$sourceHeight); flag(texture.$rotated);
};
function textureCommand(self, cmd, texture) {
  var id = textureDataId(texture);
  if (id > 0) self.setValuesToNativeBitmapData(texture);
  begin(3); int(cmd); int(self.id); int(id > 0 ? id : 0);
  return id;
}
P.setTexture = function (texture) {
  var id = textureCommand(this, CMD.setTexture, texture);
  var grid = id > 0 && texture.scale9Grid;
  if (grid) this.setScale9Grid(grid.x, grid.y, grid.width, grid.height);
};
P.setBitmapDataToMesh = function (texture) { textureCommand(this, CMD.setBitmapDataToMesh, texture); };
P.setBitmapDataToParticle = function (texture) { textureCommand(this, CMD.setBitmapDataToParticle, texture); };
P.setDataToBitmapNode = function (texture, quads, count) {
  var id = textureDataId(texture);
  if (id > 0) this.setValuesToNativeBitmapData(texture);
  quads = quads || [];
  var n = count === undefined ? Math.floor(quads.length / 10) : Math.min(count | 0, Math.floor(quads.length / 10));
  if (n < 0) n = 0;
  begin(4 + 10 * n);
  int(CMD.setDataToBitmapNode); int(this.id); int(id > 0 ? id : 0); int(n);
  for (var i = 0; i < 10 * n; i++) flt(quads[i]);
};
var FILL_MODES = { repeat: 1, clip: 2 };
P.setBitmapFillMode = function (mode) {
  begin(3); int(CMD.setBitmapFillMode); int(this.id); int(FILL_MODES[mode] || 0);
};
function meshArray(self, cmd, values) {
  values = values || [];
  begin(3 + values.length);
  int(cmd); int(self.id); int(values.length);
  for (var i = 0; i < values.length; i++) flt(values[i]);
}
P.setDataToMesh = function (vertices, indices, uvs) {
  meshArray(this, CMD.meshVertices, vertices);
  meshArray(this, CMD.meshIndices, indices);
  meshArray(this, CMD.meshUvs, uvs);
};

// Graphics.
P.disposeGraphicData = function () { begin(2); int(CMD.disposeGraphicData); int(this.id); };
P.setBeginFill = function (colour, alpha) {
  begin(4); int(CMD.setBeginFill); int(this.id); int(colour); flt(alpha === undefined ? 1 : alpha);
};
P.setBeginGradientFill = function (type, colours, alphas, ratios, matrix) {
  colours = colours || [];
  var n = colours.length;
  var m = matrix || { a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0 };
  begin(10 + 2 * n);
  int(CMD.setBeginGradientFill); int(this.id); int(type === "linear" ? 0 : 1); int(n);
  flt(m.a * 819.2); flt(m.b * 819.2); flt(m.c * 819.2); flt(m.d * 819.2); flt(m.tx); flt(m.ty);
  for (var i = 0; i < n; i++) {
    flt((ratios ? ratios[i] : 0) / 255);
    int(((colours[i] & 0xFFFFFF) << 8) | ((alphas ? alphas[i] : 1) * 255 & 255));
  }
};
P.setEndFill = function () { begin(2); int(CMD.setEndFill); int(this.id); };
P.setLineStyle = function (thickness, colour, alpha) {
  var t = +thickness;
  if (!(t > 0)) t = 0;
  begin(5); int(CMD.setLineStyle); int(this.id); int(Math.trunc(t)); int(colour || 0);
  flt(alpha === undefined ? 1 : alpha);
};
P.setDrawRect = rectSetter(CMD.setDrawRect);
P.setDrawRoundRect = function (x, y, width, height, ellipseWidth, ellipseHeight) {
  begin(8); int(CMD.setDrawRoundRect); int(this.id);
  flt(x); flt(y); flt(width); flt(height); flt(ellipseWidth); flt(ellipseHeight);
};
P.setDrawCircle = function (x, y, radius) {
  begin(5); int(CMD.setDrawCircle); int(this.id); flt(x); flt(y); flt(radius);
};
P.setDrawEllipse = rectSetter(CMD.setDrawEllipse);
P.setMoveTo = function (x, y) { begin(4); int(CMD.setMoveTo); int(this.id); flt(x); flt(y); };
P.setLineTo = function (x, y) { begin(4); int(CMD.setLineTo); int(this.id); flt(x); flt(y); };
P.setCurveTo = function (controlX, controlY, anchorX, anchorY) {
  begin(6); int(CMD.setCurveTo); int(this.id); flt(controlX); flt(controlY); flt(anchorX); flt(anchorY);
};
P.setCubicCurveTo = function (c1x, c1y, c2x, c2y, anchorX, anchorY) {
  begin(8); int(CMD.setCubicCurveTo); int(this.id);
  flt(c1x); flt(c1y); flt(c2x); flt(c2y); flt(anchorX); flt(anchorY);
};
P.setDrawArc = function (x, y, radius, startAngle, endAngle, anticlockwise) {
  begin(8); int(CMD.setDrawArc); int(this.id);
  flt(x); flt(y); flt(radius); flt(startAngle); flt(endAngle); flag(anticlockwise);
};
P.setGraphicsClear = function () { begin(2); int(CMD.setGraphicsClear); int(this.id); };

// Text fields.
P.setIsTyping = flagSetter(CMD.setIsTyping);
P.disposeTextData = function () { begin(2); int(CMD.disposeTextData); int(this.id); };
function textProperty(self, property, kind, value) {
  if (kind === "string") {
    var words = stringWords(value);
    begin(4 + words);
    int(CMD.textProperty); int(self.id); int(words); int(property);
    str(value);
    return;
  }
  begin(5);
  int(CMD.textProperty); int(self.id); int(1); int(property);
  if (kind === "float") flt(value); else if (kind === "flag") flag(value); else int(value);
}
function textSetter(property, kind, convert) {
  return function (v) { textProperty(this, property, kind, convert ? convert(v) : v); };
}
function orMinusOne(v) { v = +v; return v !== v ? -1 : v; }
function codeOf(table) { return function (v) { return table[v] || 0; }; }
P.setFontSize = textSetter(TEXT.fontSize, "float");
P.setLineSpacing = textSetter(TEXT.lineSpacing, "int");
P.setTextColor = textSetter(TEXT.textColor, "int");
P.setTextFieldWidth = textSetter(TEXT.width, "float", orMinusOne);
P.setTextFieldHeight = textSetter(TEXT.height, "float", orMinusOne);
P.setFontFamily = function (family) {
  family = text(family);
  if (family !== "") textProperty(this, TEXT.fontFamily, "string", family);
};
P.setTextAlign = textSetter(TEXT.textAlign, "int",
  codeOf({ left: 0, right: 1, center: 2, justify: 3, contentJustify: 4 }));
P.setVerticalAlign = textSetter(TEXT.verticalAlign, "int",
  codeOf({ top: 0, bottom: 1, middle: 2, justify: 3, contentJustify: 4 }));
P.setText = function (value) { textProperty(this, TEXT.text, "string", text(value)); };
P.setBold = textSetter(TEXT.bold, "flag");
P.setItalic = textSetter(TEXT.italic, "flag");
P.setWordWrap = textSetter(TEXT.wordWrap, "flag");
P.setMaxChars = textSetter(TEXT.maxChars, "int");
P.setType = textSetter(TEXT.type, "int", function (v) { return v === "input" ? 1 : 0; });
P.setStrokeColor = textSetter(TEXT.strokeColor, "int");
P.setStroke = textSetter(TEXT.stroke, "float");
P.setScrollV = textSetter(TEXT.scrollV, "int");
P.setMultiline = textSetter(TEXT.multiline, "flag");
P.setBorder = textSetter(TEXT.border, "flag");
P.setBorderColor = textSetter(TEXT.borderColor, "int");
P.setBackground = textSetter(TEXT.background, "flag");
P.setBackgroundColor = textSetter(TEXT.backgroundColor, "int");
P.setInputType = textSetter(TEXT.inputType, "int",
  function (v) { return v === "tel" ? 1 : v === "password" ? 2 : 0; });

// Runs of {text, style: {textColor, strokeColor, size, stroke, bold,
// italic, underline, fontFamily}}.
P.setTextFlow = function (runs) {
  runs = runs || [];
  var count = 1, i, run, style;
  var families = [], texts = [];
  for (i = 0; i < runs.length; i++) {
    run = runs[i] || {};
    style = run.style;
    texts[i] = text(run.text);
    count += 1 + stringWords(texts[i]);
    if (style) {
      families[i] = text(style.fontFamily);
      count += 7 + stringWords(families[i]);
    }
  }
  begin(4 + count);
  int(CMD.textProperty); int(this.id); int(count); int(TEXT.textFlow);
  int(runs.length);
  for (i = 0; i < runs.length; i++) {
    style = (runs[i] || {}).style;
    flag(style);
    if (style) {
      int(style.textColor === undefined ? -1 : style.textColor);
      int(style.strokeColor === undefined ? -1 : style.strokeColor);
      flt(style.size === undefined ? -1 : style.size);
      flt(style.stroke === undefined ? -1 : style.stroke);
      int(style.bold === undefined ? -1 : (style.bold ? 1 : 0));
      int(style.italic === undefined ? -1 : (style.italic ? 1 : 0));
      flag(style.underline);
      str(families[i]);
    }
    str(texts[i]);
  }
};

// Particle systems.
function particleFloats(self, cmd, config) {
  config = config || [];
  begin(3 + config.length);
  int(cmd); int(self.id); int(config.length);
  for (var i = 0; i < config.length; i++) flt(config[i]);
}
P.setParticleConfig = function (config) { particleFloats(this, CMD.setParticleConfig, config); };
P.setStartToParticle = function (config) { particleFloats(this, CMD.setStartToParticle, config); };
P.setStopToParticle = function (clear) { begin(3); int(CMD.setStopToParticle); int(this.id); flag(clear); };
P.setCustomData = function () {
  console.warn("粒子库版本过低，在原生渲染加速中不能播放，请升级粒子库版本");
};
P.addCallBack = function () {};

// ---- bitmap data and filters (not tied to one node) ----

function reportSourceError() {
  var engine = global.vorel;
  var text = "-----bitmapData source error-----";
  if (engine && typeof engine.$error === "function") engine.$error(text);
  else if (engine && typeof engine.error === "function") engine.error(text);
  else console.error(text);
}

NativeDisplayObject.setSourceToNativeBitmapData = function (nativeBitmapData, source) {
  var data = nativeBitmapDataOf(nativeBitmapData);
  if (!data) return;
  var id = data.nativeId;
  if (source === null || source === undefined) {
    begin(3); int(CMD.setSourceToNativeBitmapData); int(id); int(-1);
    return;
  }
  if (source instanceof ArrayBuffer) return;
  if (source.glInternalFormat !== undefined) {
    send();
    data.addCompressTextureData(source.data || source.compressedData, source.width, source.height,
                                source.level || 0, source.glInternalFormat);
    return;
  }
  var kind = -2, value = 0;
  if (source.$nrImageId !== undefined) { kind = 0; value = source.$nrImageId; }
  else if (source.nativeImage && source.nativeImage.imageId !== undefined) { kind = 0; value = source.nativeImage.imageId; }
  else if (source.imageId !== undefined) { kind = 0; value = source.imageId; }
  else if (source instanceof NativeRenderSurface) { kind = 1; value = source.id; }
  else if (source.surface instanceof NativeRenderSurface) { kind = 1; value = source.surface.id; }
  else if (nativeBitmapDataOf(source)) { kind = 3; value = nativeBitmapDataOf(source).nativeId; }
  if (kind === -2) {
    reportSourceError();
    return;
  }
  begin(4); int(CMD.setSourceToNativeBitmapData); int(id); int(kind); int(value);
};

NativeDisplayObject.disposeNativeBitmapData = function (nativeBitmapData) {
  var data = nativeBitmapDataOf(nativeBitmapData);
  if (!data) return;
  begin(2); int(CMD.disposeNativeBitmapData); int(data.nativeId);
};

NativeDisplayObject.setFilterPadding = function (filter, top, bottom, left, right) {
  begin(6); int(CMD.setFilterPadding); int(filterId(filter));
  flt(top); flt(bottom); flt(left); flt(right);
};

// Sends a filter's type, sources, uniform names and values. A custom filter
// goes once; afterwards its uniforms travel one by one as they change.
NativeDisplayObject.setDataToFilter = function (filter) {
  if (!filter) return;
  var type = FILTER_TYPES[filter.type] || 0;
  var custom = type === 4;
  if (custom && sentCustom.get(filter)) return;
  var id = filterId(filter);
  var uniforms = uniformsOf(filter);
  var names = Object.keys(uniforms);
  var vertex = custom ? text(filter.vertexSrc || filter.$vertexSrc) : "";
  var fragment = custom ? text(filter.fragmentSrc || filter.$fragmentSrc) : "";
  var nameText = names.map(function (name) { return name + " "; }).join("");
  begin(3 + stringWords(vertex) + stringWords(fragment) + stringWords(nameText));
  int(CMD.setDataToFilter); int(id); int(type);
  str(vertex); str(fragment); str(nameText);

  var values = [];
  names.forEach(function (name) {
    var list = uniformValues(uniforms[name]);
    values.push(list.length);
    for (var i = 0; i < list.length; i++) values.push(list[i]);
  });
  begin(4 + 2 * values.length);
  int(CMD.setFilterUniformValues); int(id); int(values.length);
  padForDoubles();
  for (var k = 0; k < values.length; k++) dbl(values[k]);

  if (custom) {
    sentCustom.set(filter, true);
    watchUniforms(filter, id);
  }
};

// ---- render surfaces ----

// The root surface is the screen (render-buffer id 0); any other owns a
// native render buffer.
function NativeRenderSurface(isRoot) {
  if (isRoot) {
    this.id = 0;
  } else {
    this.renderBuffer = new vorelNative.NativeRenderBuffer();  // kept: it owns the buffer
    this.id = this.renderBuffer.nativeId;
  }
}

function nrCreateArmatureDisplay() { return new NativeDisplayObject(14); }

// ---- native rendering on vorel_native ----

var lastTick = 0;
function tick() {
  var now = typeof vorelNative.performanceNow === "function" ? vorelNative.performanceNow() : Date.now();
  vorelNative.nrUpdateCallbackList(lastTick ? now - lastTick : 0);
  lastTick = now;
  scheduleTick();
}
function scheduleTick() {
  if (typeof global.requestAnimationFrame === "function") global.requestAnimationFrame(tick);
  else if (typeof global.setTimeout === "function") global.setTimeout(tick, 16);
}

function initNativeRender() {
  if (initialised) return;
  initialised = true;
  vorelNative.nrInit();
  makeBuffer();
  vorelNative.nativeRenderActive = true;
  var callbacks = moduleCallbacks;
  moduleCallbacks = [];
  for (var i = 0; i < callbacks.length; i++) callbacks[i].fn.call(callbacks[i].thisObject);
  scheduleTick();
}

function updateNativeRender() {
  if (!initialised) initNativeRender();
  send();
}

function addModuleCallback(fn, thisObject) {
  if (typeof fn !== "function") return;
  if (initialised) fn.call(thisObject);
  else moduleCallbacks.push({ fn: fn, thisObject: thisObject });
}

function activateBuffer(target) {
  if (target) {
    vorelNative.nrActiveBuffer(target.surface ? target.surface.id : 0, target.width, target.height);
  } else {
    var root = vorelNative.rootWebGLBuffer || {};
    vorelNative.nrActiveBuffer(0, root.width, root.height);
  }
}

function install() {
  vorelNative.initNativeRender = initNativeRender;
  vorelNative.updateNativeRender = updateNativeRender;
  vorelNative.activateBuffer = activateBuffer;
  vorelNative.addModuleCallback = addModuleCallback;
  vorelNative.nrABIVersion = 5;
  vorelNative.nrMinVorelVersion = "5.2.14";
  vorelNative.nrParticleABIVersion = 1;
  vorelNative.NativeDisplayObject = NativeDisplayObject;
  vorelNative.NativeRenderSurface = NativeRenderSurface;
  vorelNative.nrCreateArmatureDisplay = nrCreateArmatureDisplay;
}

if (global.nativeRender) install();

exports.NativeDisplayObject = NativeDisplayObject;
exports.NativeRenderSurface = NativeRenderSurface;
exports.nrCreateArmatureDisplay = nrCreateArmatureDisplay;
exports.install = install;
