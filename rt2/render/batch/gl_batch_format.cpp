#include "rt2/render/batch/gl_batch_format.h"

#include <array>
#include <cstring>

namespace vorel {

namespace {

// An entry with defined == false marks an id the format leaves undefined.
struct ShapeEntry {
  bool defined = false;
  BatchCommandShape shape;
};

constexpr ShapeEntry fixed(uint8_t args) { return {true, {args, kLayoutFixed}}; }
constexpr ShapeEntry withString(uint8_t args) { return {true, {args, kLayoutString}}; }
constexpr ShapeEntry none() { return {}; }

// Argument words after the id, by id - 1.
constexpr std::array<ShapeEntry, kBatchWebGLLast> kWebGLShapes = {
    fixed(1),  // 1 activeTexture
    fixed(2),  // 2 attachShader
    fixed(2),  // 3 bindBuffer
    fixed(2),  // 4 bindFramebuffer
    fixed(2),  // 5 bindRenderbuffer
    fixed(2),  // 6 bindTexture
    fixed(4),  // 7 blendColor
    fixed(1),  // 8 blendEquation
    fixed(2),  // 9 blendEquationSeparate
    fixed(2),  // 10 blendFunc
    fixed(4),  // 11 blendFuncSeparate
    fixed(1),  // 12 clear
    fixed(4),  // 13 clearColor
    fixed(1),  // 14 clearDepth
    fixed(1),  // 15 clearStencil
    fixed(4),  // 16 colorMask
    fixed(1),  // 17 compileShader
    fixed(8),  // 18 copyTexImage2D
    fixed(8),  // 19 copyTexSubImage2D
    fixed(1),  // 20 cullFace
    fixed(1),  // 21 deleteBuffer
    fixed(1),  // 22 deleteFramebuffer
    fixed(1),  // 23 deleteProgram
    fixed(1),  // 24 deleteRenderbuffer
    fixed(1),  // 25 deleteShader
    fixed(1),  // 26 deleteTexture
    fixed(1),  // 27 depthFunc
    fixed(1),  // 28 depthMask
    fixed(2),  // 29 depthRange
    fixed(2),  // 30 detachShader
    fixed(1),  // 31 disable
    fixed(1),  // 32 disableVertexAttribArray
    fixed(3),  // 33 drawArrays
    fixed(4),  // 34 drawElements
    fixed(1),  // 35 enable
    fixed(1),  // 36 enableVertexAttribArray
    none(),    // 37 (finish goes direct)
    none(),    // 38 (flush goes direct)
    fixed(4),  // 39 framebufferRenderbuffer
    fixed(5),  // 40 framebufferTexture2D
    fixed(1),  // 41 frontFace
    fixed(1),  // 42 generateMipmap
    fixed(2),  // 43 hint
    fixed(1),  // 44 lineWidth
    fixed(1),  // 45 linkProgram
    fixed(2),  // 46 pixelStorei
    fixed(2),  // 47 polygonOffset
    fixed(4),  // 48 renderbufferStorage
    fixed(2),  // 49 sampleCoverage
    fixed(4),  // 50 scissor
    fixed(3),  // 51 stencilFunc
    fixed(4),  // 52 stencilFuncSeparate
    fixed(1),  // 53 stencilMask
    fixed(2),  // 54 stencilMaskSeparate
    fixed(3),  // 55 stencilOp
    fixed(4),  // 56 stencilOpSeparate
    fixed(3),  // 57 texParameterf
    fixed(3),  // 58 texParameteri
    fixed(2),  // 59 uniform1f
    fixed(2),  // 60 uniform1fv
    fixed(2),  // 61 uniform1i
    fixed(2),  // 62 uniform1iv
    fixed(3),  // 63 uniform2f
    fixed(3),  // 64 uniform2fv
    fixed(3),  // 65 uniform2i
    fixed(3),  // 66 uniform2iv
    fixed(4),  // 67 uniform3f
    fixed(4),  // 68 uniform3fv
    fixed(4),  // 69 uniform3i
    fixed(4),  // 70 uniform3iv
    fixed(5),  // 71 uniform4f
    fixed(5),  // 72 uniform4fv
    fixed(5),  // 73 uniform4i
    fixed(5),  // 74 uniform4iv
    fixed(6),  // 75 uniformMatrix2fv
    fixed(11), // 76 uniformMatrix3fv
    fixed(18), // 77 uniformMatrix4fv
    fixed(1),  // 78 useProgram
    fixed(1),  // 79 validateProgram
    fixed(2),  // 80 vertexAttrib1f
    fixed(2),  // 81 vertexAttrib1fv
    fixed(3),  // 82 vertexAttrib2f
    fixed(3),  // 83 vertexAttrib2fv
    fixed(4),  // 84 vertexAttrib3f
    fixed(4),  // 85 vertexAttrib3fv
    fixed(5),  // 86 vertexAttrib4f
    fixed(5),  // 87 vertexAttrib4fv
    fixed(6),  // 88 vertexAttribPointer
    fixed(4),  // 89 viewport
    fixed(1),  // 90 createBuffer
    fixed(1),  // 91 createFramebuffer
    fixed(1),  // 92 createProgram
    fixed(1),  // 93 createRenderbuffer
    fixed(2),  // 94 createShader
    fixed(1),  // 95 createTexture
    fixed(6),  // 96 texImage2D (image)
    fixed(7),  // 97 texSubImage2D (image)
    withString(2),  // 98 bindAttribLocation
};

constexpr std::array<ShapeEntry, kBatch2DLast - kBatch2DFirst + 1> k2DShapes = {
    fixed(1),       // 3001 rotate
    fixed(2),       // 3002 scale
    fixed(2),       // 3003 translate
    fixed(6),       // 3004 transform
    fixed(6),       // 3005 setTransform
    fixed(0),       // 3006 save
    fixed(0),       // 3007 restore
    none(),         // 3008
    fixed(3),       // 3009 copyTexImage2DToCurrentTexture (skipped)
    fixed(4),       // 3010 copyTexSubImage2DToCurrentTexture (skipped)
    fixed(0),       // 3011 beginPath
    fixed(0),       // 3012 closePath
    fixed(2),       // 3013 moveTo
    fixed(2),       // 3014 lineTo
    fixed(0),       // 3015 fill
    none(),         // 3016
    fixed(0),       // 3017 stroke
    fixed(6),       // 3018 bezierCurveTo
    fixed(4),       // 3019 quadraticCurveTo
    fixed(6),       // 3020 nativeArc
    none(),         // 3021
    withString(0),  // 3022 nativeSetFontPath
    none(),         // 3023
    withString(0),  // 3024 nativeSetTextBaseline
    withString(0),  // 3025 nativeSetTextAlign
    none(),         // 3026
    {true, {1, kLayoutDrawImage}},  // 3027 nativeDrawImage
    fixed(1),       // 3028 nativeSetGlobalAlpha
    fixed(1),       // 3029 nativeSetFillStyle
    fixed(1),       // 3030 nativeSetLineWidth
    fixed(1),       // 3031 nativeSetLineCap
    fixed(1),       // 3032 nativeSetStrokeStyle
    fixed(3),       // 3033 nativeSetFontInfo
    fixed(4),       // 3034 clearRect
    fixed(0),       // 3035 clip
    fixed(4),       // 3036 fillRect
    fixed(4),       // 3037 rect
    withString(2),  // 3038 strokeText
    withString(2),  // 3039 fillText
    none(),         // 3040
    fixed(1),       // 3041 setCanvasWidth
    fixed(1),       // 3042 setCanvasHeight
};

constexpr std::array<ShapeEntry, kBatchControlLast - kBatchControlFirst + 1> kControlShapes = {
    fixed(1),  // 4001 select
    fixed(3),  // 4002 copyTexImage2DToCurrentTexture (skipped)
    fixed(0),  // 4003 drawToDrawingBuffer
    fixed(1),  // 4004 setCanvasWidth
    fixed(1),  // 4005 setCanvasHeight
};

const ShapeEntry* entryOf(uint32_t id) {
  if (id >= kBatchWebGLFirst && id <= kBatchWebGLLast) return &kWebGLShapes[id - kBatchWebGLFirst];
  if (id >= kBatch2DFirst && id <= kBatch2DLast) return &k2DShapes[id - kBatch2DFirst];
  if (id >= kBatchControlFirst && id <= kBatchControlLast) {
    return &kControlShapes[id - kBatchControlFirst];
  }
  return nullptr;
}

}  // namespace

const BatchCommandShape* batchCommandShape(uint32_t id) {
  const ShapeEntry* entry = entryOf(id);
  return entry && entry->defined ? &entry->shape : nullptr;
}

BatchCommandFamily batchCommandFamily(uint32_t id) {
  if (id >= kBatch2DFirst && id <= kBatch2DLast) return kBatchCanvas2D;
  if (id >= kBatchControlFirst && id <= kBatchControlLast) return kBatchControl;
  return kBatchWebGL;
}

BatchMeasure measureBatchCommand(const uint32_t* words, uint32_t count, uint32_t index,
                                 BatchCommandSpan* span) {
  const uint32_t id = words[index];
  const BatchCommandShape* shape = batchCommandShape(id);
  if (!shape) return kMeasureUnknown;
  span->id = id;
  span->stringWord = 0;
  span->stringBytes = 0;
  // Counted in 64 bits: a hostile image count must not wrap around.
  const uint64_t left = uint64_t(count) - index;
  uint64_t length = 1 + uint64_t(shape->fixedArgs);
  if (length > left) return kMeasureOverrun;
  switch (shape->layout) {
    case kLayoutFixed:
      break;
    case kLayoutDrawImage:
      length = uint64_t(words[index + 1]) + 2;
      if (length > left) return kMeasureOverrun;
      break;
    case kLayoutString: {
      // The text ends at its first NUL, which must lie inside the count.
      const uint64_t first = length;
      const char* start = reinterpret_cast<const char*>(words + index + first);
      const size_t available = size_t(left - first) * 4;
      const void* nul = available ? std::memchr(start, 0, available) : nullptr;
      if (!nul) return kMeasureOverrun;
      const size_t bytes = static_cast<const char*>(nul) - start;
      span->stringWord = uint32_t(first);
      span->stringBytes = uint32_t(bytes);
      length = first + batchStringWords(uint32_t(bytes));
      break;
    }
  }
  span->length = uint32_t(length);
  return kMeasureOk;
}

}  // namespace vorel
