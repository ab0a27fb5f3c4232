// The script side of WebGLRenderingContext: the WebGL 1 constant table, the
// drawing-buffer size, context attributes, image sources of texImage2D and
// texSubImage2D, and the constants of the extension classes.
'use strict';
var native = require('native');
var support = require('class_support');

var constants = {
  DEPTH_BUFFER_BIT: 0x100, STENCIL_BUFFER_BIT: 0x400, COLOR_BUFFER_BIT: 0x4000,
  POINTS: 0, LINES: 1, LINE_LOOP: 2, LINE_STRIP: 3, TRIANGLES: 4, TRIANGLE_STRIP: 5, TRIANGLE_FAN: 6,
  ZERO: 0, ONE: 1, SRC_COLOR: 0x300, ONE_MINUS_SRC_COLOR: 0x301, SRC_ALPHA: 0x302,
  ONE_MINUS_SRC_ALPHA: 0x303, DST_ALPHA: 0x304, ONE_MINUS_DST_ALPHA: 0x305, DST_COLOR: 0x306,
  ONE_MINUS_DST_COLOR: 0x307, SRC_ALPHA_SATURATE: 0x308,
  FUNC_ADD: 0x8006, BLEND_EQUATION: 0x8009, BLEND_EQUATION_RGB: 0x8009, BLEND_EQUATION_ALPHA: 0x883d,
  FUNC_SUBTRACT: 0x800a, FUNC_REVERSE_SUBTRACT: 0x800b,
  BLEND_DST_RGB: 0x80c8, BLEND_SRC_RGB: 0x80c9, BLEND_DST_ALPHA: 0x80ca, BLEND_SRC_ALPHA: 0x80cb,
  CONSTANT_COLOR: 0x8001, ONE_MINUS_CONSTANT_COLOR: 0x8002, CONSTANT_ALPHA: 0x8003,
  ONE_MINUS_CONSTANT_ALPHA: 0x8004, BLEND_COLOR: 0x8005,
  ARRAY_BUFFER: 0x8892, ELEMENT_ARRAY_BUFFER: 0x8893, ARRAY_BUFFER_BINDING: 0x8894,
  ELEMENT_ARRAY_BUFFER_BINDING: 0x8895,
  STREAM_DRAW: 0x88e0, STATIC_DRAW: 0x88e4, DYNAMIC_DRAW: 0x88e8,
  BUFFER_SIZE: 0x8764, BUFFER_USAGE: 0x8765, CURRENT_VERTEX_ATTRIB: 0x8626,
  FRONT: 0x404, BACK: 0x405, FRONT_AND_BACK: 0x408,
  CULL_FACE: 0xb44, BLEND: 0xbe2, DITHER: 0xbd0, STENCIL_TEST: 0xb90, DEPTH_TEST: 0xb71,
  SCISSOR_TEST: 0xc11, POLYGON_OFFSET_FILL: 0x8037, SAMPLE_ALPHA_TO_COVERAGE: 0x809e, SAMPLE_COVERAGE: 0x80a0,
  NO_ERROR: 0, INVALID_ENUM: 0x500, INVALID_VALUE: 0x501, INVALID_OPERATION: 0x502, OUT_OF_MEMORY: 0x505,
  CW: 0x900, CCW: 0x901,
  LINE_WIDTH: 0xb21, ALIASED_POINT_SIZE_RANGE: 0x846d, ALIASED_LINE_WIDTH_RANGE: 0x846e,
  CULL_FACE_MODE: 0xb45, FRONT_FACE: 0xb46, DEPTH_RANGE: 0xb70, DEPTH_WRITEMASK: 0xb72,
  DEPTH_CLEAR_VALUE: 0xb73, DEPTH_FUNC: 0xb74, STENCIL_CLEAR_VALUE: 0xb91, STENCIL_FUNC: 0xb92,
  STENCIL_FAIL: 0xb94, STENCIL_PASS_DEPTH_FAIL: 0xb95, STENCIL_PASS_DEPTH_PASS: 0xb96, STENCIL_REF: 0xb97,
  STENCIL_VALUE_MASK: 0xb93, STENCIL_WRITEMASK: 0xb98, STENCIL_BACK_FUNC: 0x8800, STENCIL_BACK_FAIL: 0x8801,
  STENCIL_BACK_PASS_DEPTH_FAIL: 0x8802, STENCIL_BACK_PASS_DEPTH_PASS: 0x8803, STENCIL_BACK_REF: 0x8ca3,
  STENCIL_BACK_VALUE_MASK: 0x8ca4, STENCIL_BACK_WRITEMASK: 0x8ca5, VIEWPORT: 0xba2, SCISSOR_BOX: 0xc10,
  COLOR_CLEAR_VALUE: 0xc22, COLOR_WRITEMASK: 0xc23, UNPACK_ALIGNMENT: 0xcf5, PACK_ALIGNMENT: 0xd05,
  MAX_TEXTURE_SIZE: 0xd33, MAX_VIEWPORT_DIMS: 0xd3a, SUBPIXEL_BITS: 0xd50, RED_BITS: 0xd52,
  GREEN_BITS: 0xd53, BLUE_BITS: 0xd54, ALPHA_BITS: 0xd55, DEPTH_BITS: 0xd56, STENCIL_BITS: 0xd57,
  POLYGON_OFFSET_UNITS: 0x2a00, POLYGON_OFFSET_FACTOR: 0x8038, TEXTURE_BINDING_2D: 0x8069,
  SAMPLE_BUFFERS: 0x80a8, SAMPLES: 0x80a9, SAMPLE_COVERAGE_VALUE: 0x80aa, SAMPLE_COVERAGE_INVERT: 0x80ab,
  COMPRESSED_TEXTURE_FORMATS: 0x86a3,
  DONT_CARE: 0x1100, FASTEST: 0x1101, NICEST: 0x1102, GENERATE_MIPMAP_HINT: 0x8192,
  BYTE: 0x1400, UNSIGNED_BYTE: 0x1401, SHORT: 0x1402, UNSIGNED_SHORT: 0x1403, INT: 0x1404,
  UNSIGNED_INT: 0x1405, FLOAT: 0x1406,
  DEPTH_COMPONENT: 0x1902, ALPHA: 0x1906, RGB: 0x1907, RGBA: 0x1908, LUMINANCE: 0x1909, LUMINANCE_ALPHA: 0x190a,
  UNSIGNED_SHORT_4_4_4_4: 0x8033, UNSIGNED_SHORT_5_5_5_1: 0x8034, UNSIGNED_SHORT_5_6_5: 0x8363,
  FRAGMENT_SHADER: 0x8b30, VERTEX_SHADER: 0x8b31, MAX_VERTEX_ATTRIBS: 0x8869,
  MAX_VERTEX_UNIFORM_VECTORS: 0x8dfb, MAX_VARYING_VECTORS: 0x8dfc, MAX_COMBINED_TEXTURE_IMAGE_UNITS: 0x8b4d,
  MAX_VERTEX_TEXTURE_IMAGE_UNITS: 0x8b4c, MAX_TEXTURE_IMAGE_UNITS: 0x8872, MAX_FRAGMENT_UNIFORM_VECTORS: 0x8dfd,
  SHADER_TYPE: 0x8b4f, DELETE_STATUS: 0x8b80, LINK_STATUS: 0x8b82, VALIDATE_STATUS: 0x8b83,
  ATTACHED_SHADERS: 0x8b85, ACTIVE_UNIFORMS: 0x8b86, ACTIVE_ATTRIBUTES: 0x8b89,
  SHADING_LANGUAGE_VERSION: 0x8b8c, CURRENT_PROGRAM: 0x8b8d,
  NEVER: 0x200, LESS: 0x201, EQUAL: 0x202, LEQUAL: 0x203, GREATER: 0x204, NOTEQUAL: 0x205, GEQUAL: 0x206,
  ALWAYS: 0x207,
  KEEP: 0x1e00, REPLACE: 0x1e01, INCR: 0x1e02, DECR: 0x1e03, INVERT: 0x150a, INCR_WRAP: 0x8507, DECR_WRAP: 0x8508,
  VENDOR: 0x1f00, RENDERER: 0x1f01, VERSION: 0x1f02,
  NEAREST: 0x2600, LINEAR: 0x2601, NEAREST_MIPMAP_NEAREST: 0x2700, LINEAR_MIPMAP_NEAREST: 0x2701,
  NEAREST_MIPMAP_LINEAR: 0x2702, LINEAR_MIPMAP_LINEAR: 0x2703, TEXTURE_MAG_FILTER: 0x2800,
  TEXTURE_MIN_FILTER: 0x2801, TEXTURE_WRAP_S: 0x2802, TEXTURE_WRAP_T: 0x2803, TEXTURE_2D: 0xde1,
  TEXTURE: 0x1702, TEXTURE_CUBE_MAP: 0x8513, TEXTURE_BINDING_CUBE_MAP: 0x8514,
  TEXTURE_CUBE_MAP_POSITIVE_X: 0x8515, TEXTURE_CUBE_MAP_NEGATIVE_X: 0x8516,
  TEXTURE_CUBE_MAP_POSITIVE_Y: 0x8517, TEXTURE_CUBE_MAP_NEGATIVE_Y: 0x8518,
  TEXTURE_CUBE_MAP_POSITIVE_Z: 0x8519, TEXTURE_CUBE_MAP_NEGATIVE_Z: 0x851a,
  MAX_CUBE_MAP_TEXTURE_SIZE: 0x851c, ACTIVE_TEXTURE: 0x84e0, REPEAT: 0x2901, CLAMP_TO_EDGE: 0x812f,
  MIRRORED_REPEAT: 0x8370,
  FLOAT_VEC2: 0x8b50, FLOAT_VEC3: 0x8b51, FLOAT_VEC4: 0x8b52, INT_VEC2: 0x8b53, INT_VEC3: 0x8b54,
  INT_VEC4: 0x8b55, BOOL: 0x8b56, BOOL_VEC2: 0x8b57, BOOL_VEC3: 0x8b58, BOOL_VEC4: 0x8b59,
  FLOAT_MAT2: 0x8b5a, FLOAT_MAT3: 0x8b5b, FLOAT_MAT4: 0x8b5c, SAMPLER_2D: 0x8b5e, SAMPLER_CUBE: 0x8b60,
  VERTEX_ATTRIB_ARRAY_ENABLED: 0x8622, VERTEX_ATTRIB_ARRAY_SIZE: 0x8623, VERTEX_ATTRIB_ARRAY_STRIDE: 0x8624,
  VERTEX_ATTRIB_ARRAY_TYPE: 0x8625, VERTEX_ATTRIB_ARRAY_NORMALIZED: 0x886a,
  VERTEX_ATTRIB_ARRAY_POINTER: 0x8645, VERTEX_ATTRIB_ARRAY_BUFFER_BINDING: 0x889f,
  IMPLEMENTATION_COLOR_READ_TYPE: 0x8b9a, IMPLEMENTATION_COLOR_READ_FORMAT: 0x8b9b,
  COMPILE_STATUS: 0x8b81,
  LOW_FLOAT: 0x8df0, MEDIUM_FLOAT: 0x8df1, HIGH_FLOAT: 0x8df2, LOW_INT: 0x8df3, MEDIUM_INT: 0x8df4,
  HIGH_INT: 0x8df5,
  FRAMEBUFFER: 0x8d40, RENDERBUFFER: 0x8d41, RGBA4: 0x8056, RGB5_A1: 0x8057, RGB565: 0x8d62,
  DEPTH_COMPONENT16: 0x81a5, STENCIL_INDEX8: 0x8d48, DEPTH_STENCIL: 0x84f9,
  RENDERBUFFER_WIDTH: 0x8d42, RENDERBUFFER_HEIGHT: 0x8d43, RENDERBUFFER_INTERNAL_FORMAT: 0x8d44,
  RENDERBUFFER_RED_SIZE: 0x8d50, RENDERBUFFER_GREEN_SIZE: 0x8d51, RENDERBUFFER_BLUE_SIZE: 0x8d52,
  RENDERBUFFER_ALPHA_SIZE: 0x8d53, RENDERBUFFER_DEPTH_SIZE: 0x8d54, RENDERBUFFER_STENCIL_SIZE: 0x8d55,
  FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE: 0x8cd0, FRAMEBUFFER_ATTACHMENT_OBJECT_NAME: 0x8cd1,
  FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL: 0x8cd2, FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE: 0x8cd3,
  COLOR_ATTACHMENT0: 0x8ce0, DEPTH_ATTACHMENT: 0x8d00, STENCIL_ATTACHMENT: 0x8d20,
  DEPTH_STENCIL_ATTACHMENT: 0x821a, NONE: 0,
  FRAMEBUFFER_COMPLETE: 0x8cd5, FRAMEBUFFER_INCOMPLETE_ATTACHMENT: 0x8cd6,
  FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: 0x8cd7, FRAMEBUFFER_INCOMPLETE_DIMENSIONS: 0x8cd9,
  FRAMEBUFFER_UNSUPPORTED: 0x8cdd, FRAMEBUFFER_BINDING: 0x8ca6, RENDERBUFFER_BINDING: 0x8ca7,
  MAX_RENDERBUFFER_SIZE: 0x84e8, INVALID_FRAMEBUFFER_OPERATION: 0x506,
  UNPACK_FLIP_Y_WEBGL: 0x9240, UNPACK_PREMULTIPLY_ALPHA_WEBGL: 0x9241, CONTEXT_LOST_WEBGL: 0x9242,
  UNPACK_COLORSPACE_CONVERSION_WEBGL: 0x9243, BROWSER_DEFAULT_WEBGL: 0x9244,
};
for (var n = 0; n < 32; ++n) constants['TEXTURE' + n] = 0x84c0 + n;
exports.constants = constants;

var extensionConstants = {
  OES_standard_derivatives: { FRAGMENT_SHADER_DERIVATIVE_HINT_OES: 35723 },
  WebGLCompressedTexturePVRTC: {
    COMPRESSED_RGB_PVRTC_4BPPV1_IMG: 35840, COMPRESSED_RGB_PVRTC_2BPPV1_IMG: 35841,
    COMPRESSED_RGBA_PVRTC_4BPPV1_IMG: 35842, COMPRESSED_RGBA_PVRTC_2BPPV1_IMG: 35843,
  },
  WebGLCompressedTextureETC1: { COMPRESSED_RGB_ETC1_WEBGL: 36196 },
};

function putConstants(cls, table) {
  Object.keys(table).forEach(function (name) {
    var desc = { value: table[name], enumerable: true, configurable: true, writable: false };
    Object.defineProperty(cls.prototype, name, desc);
    try {
      Object.defineProperty(cls, name, desc);
    } catch (e) {
      // A class object that takes no properties still has them on its
      // prototype, which is what contexts read.
    }
  });
}

function isCanvas(source) {
  return !!source && source.nativeTypeMarker === 1;
}

function isImageData(source) {
  return !!source && typeof source === 'object' && !source.nativeImage &&
    typeof source.width === 'number' && typeof source.height === 'number' && ArrayBuffer.isView(source.data);
}

exports.install = function () {
  var cls = native.WebGLRenderingContext;
  if (!support.isClass(cls)) return null;
  var proto = cls.prototype;
  putConstants(cls, constants);
  Object.keys(extensionConstants).forEach(function (name) {
    var ext = native[name];
    if (support.isClass(ext)) putConstants(ext, extensionConstants[name]);
  });

  // The drawing buffer's own size, from the canvas the context was made
  // for: read through the prototype's `canvas`, never the context's own
  // property, which a library may define as a wrapper whose size reads
  // drawingBufferWidth.
  function ownCanvas(context) {
    var found = Object.getOwnPropertyDescriptor(proto, 'canvas');
    return found && typeof found.get === 'function' ? found.get.call(context) : null;
  }
  // The context answers its drawing buffer's size, which is smaller than
  // the canvas where the device cannot draw that much.
  var nativeBufferWidth = proto.nativeDrawingBufferWidth, nativeBufferHeight = proto.nativeDrawingBufferHeight;
  Object.defineProperty(proto, 'drawingBufferWidth', {
    configurable: true,
    get: function () {
      var canvas = ownCanvas(this);
      if (!canvas) return 0;
      var size = typeof nativeBufferWidth === 'function' ? nativeBufferWidth.call(this) : undefined;
      return typeof size === 'number' ? size : canvas.width;
    },
  });
  Object.defineProperty(proto, 'drawingBufferHeight', {
    configurable: true,
    get: function () {
      var canvas = ownCanvas(this);
      if (!canvas) return 0;
      var size = typeof nativeBufferHeight === 'function' ? nativeBufferHeight.call(this) : undefined;
      return typeof size === 'number' ? size : canvas.height;
    },
  });

  var nativeGetUniform = proto.getUniform;
  if (typeof nativeGetUniform === 'function') {
    proto.getUniform = function (program, location) {
      var value = nativeGetUniform.call(this, program, location);
      // A boolean vector comes as 0s and 1s.
      return value instanceof Uint8Array ? Array.prototype.map.call(value, Boolean) : value;
    };
  }

  var nativeGetParameter = proto.getParameter;
  if (typeof nativeGetParameter === 'function') {
    proto.getParameter = function (pname) {
      var value = nativeGetParameter.apply(this, arguments);
      // The colour mask comes as 0s and 1s; WebGL answers booleans.
      return pname === 0x0c23 && value instanceof Uint8Array ? Array.prototype.map.call(value, Boolean) : value;
    };
  }

  var nativeAttributes = proto.getContextAttributes;
  proto.getContextAttributes = function () {
    var flags = typeof nativeAttributes === 'function' ? nativeAttributes.call(this) : 7;
    flags = Number(flags) | 0;
    return {
      alpha: (flags & 1) !== 0,
      // What the context has: a canvas drawn on the screen is multisampled
      // where the page asked for it and the GL offers it.
      antialias: (flags & 2) !== 0,
      depth: (flags & 4) !== 0,
      failIfMajorPerformanceCaveat: false,
      powerPreference: 'default',
      premultipliedAlpha: true,
      preserveDrawingBuffer: false,
      stencil: (flags & 8) !== 0,
      desynchronized: false,
    };
  };

  if (!native.nativeGLBatch) {
    var texImage2D = proto.texImage2D;
    var texSubImage2D = proto.texSubImage2D;
    proto.texImage2D = function (targetEnum, level, internalFormat, format, type, source) {
      var count = arguments.length;
      if (count === 6) {
        if (isCanvas(source)) return this.texImage2D_canvas.apply(this, arguments);
        if (isImageData(source)) {
          // Pixels of an ImageData go the way of an array of bytes.
          return texImage2D.call(this, targetEnum, level, internalFormat, source.width, source.height, 0,
                                 format, type, source.data);
        }
        return texImage2D.call(this, targetEnum, level, internalFormat, format, type,
                               source ? source.nativeImage : source);
      }
      // The native method judges every other call (TypeError for a count
      // it has no form for).
      return texImage2D.apply(this, arguments);
    };
    proto.texSubImage2D = function (targetEnum, level, x, y, format, type, source) {
      var count = arguments.length;
      if (count === 7) {
        if (isCanvas(source)) return this.texSubImage2D_canvas.apply(this, arguments);
        if (isImageData(source)) {
          return texSubImage2D.call(this, targetEnum, level, x, y, source.width, source.height, format, type,
                                    source.data);
        }
        return texSubImage2D.call(this, targetEnum, level, x, y, format, type, source ? source.nativeImage : source);
      }
      return texSubImage2D.apply(this, arguments);
    };
  }
  return cls;
};
