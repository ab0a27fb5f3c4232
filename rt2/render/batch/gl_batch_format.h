#pragma once
// The word format of the GL command batch: scripts record WebGL and Canvas
// 2D calls as 32-bit words in one array and hand it over whole.
//
// A command is its id word followed by its argument words; the id (and, for
// strings and image draws, the words before the variable part) tells how
// many words follow. Three id ranges share one space: WebGL 1..98, Canvas 2D
// 3001..3042, control 4001..4005. Some ids inside the ranges are undefined.
//
// This file only measures commands: it never reads outside the words it is
// given, so the decoder can rely on every argument word of a measured
// command being there (and on a string's NUL lying inside the command).

#include <cstdint>
#include <string_view>

namespace vorel {

enum BatchCommandFamily : uint8_t {
  kBatchWebGL = 0,
  kBatchCanvas2D = 1,
  kBatchControl = 2,
};

// How a command's length is found.
enum BatchCommandLayout : uint8_t {
  kLayoutFixed = 0,      // id + fixedArgs words
  kLayoutString = 1,     // id + fixedArgs words + a NUL-terminated string
  kLayoutDrawImage = 2,  // id + n + ... : n + 2 words in all
};

struct BatchCommandShape {
  uint8_t fixedArgs = 0;
  BatchCommandLayout layout = kLayoutFixed;
};

// Ranges of the three dense tables.
constexpr uint32_t kBatchWebGLFirst = 1;
constexpr uint32_t kBatchWebGLLast = 98;
constexpr uint32_t kBatch2DFirst = 3001;
constexpr uint32_t kBatch2DLast = 3042;
constexpr uint32_t kBatchControlFirst = 4001;
constexpr uint32_t kBatchControlLast = 4005;

// Command ids the decoder and the tests name.
enum BatchCommandId : uint32_t {
  kCmdActiveTexture = 1,
  kCmdAttachShader = 2,
  kCmdBindBuffer = 3,
  kCmdBindFramebuffer = 4,
  kCmdBindRenderbuffer = 5,
  kCmdBindTexture = 6,
  kCmdBlendColor = 7,
  kCmdBlendEquation = 8,
  kCmdBlendEquationSeparate = 9,
  kCmdBlendFunc = 10,
  kCmdBlendFuncSeparate = 11,
  kCmdClear = 12,
  kCmdClearColor = 13,
  kCmdClearDepth = 14,
  kCmdClearStencil = 15,
  kCmdColorMask = 16,
  kCmdCompileShader = 17,
  kCmdCopyTexImage2D = 18,
  kCmdCopyTexSubImage2D = 19,
  kCmdCullFace = 20,
  kCmdDeleteBuffer = 21,
  kCmdDeleteFramebuffer = 22,
  kCmdDeleteProgram = 23,
  kCmdDeleteRenderbuffer = 24,
  kCmdDeleteShader = 25,
  kCmdDeleteTexture = 26,
  kCmdDepthFunc = 27,
  kCmdDepthMask = 28,
  kCmdDepthRange = 29,
  kCmdDetachShader = 30,
  kCmdDisable = 31,
  kCmdDisableVertexAttribArray = 32,
  kCmdDrawArrays = 33,
  kCmdDrawElements = 34,
  kCmdEnable = 35,
  kCmdEnableVertexAttribArray = 36,
  kCmdFramebufferRenderbuffer = 39,
  kCmdFramebufferTexture2D = 40,
  kCmdFrontFace = 41,
  kCmdGenerateMipmap = 42,
  kCmdHint = 43,
  kCmdLineWidth = 44,
  kCmdLinkProgram = 45,
  kCmdPixelStorei = 46,
  kCmdPolygonOffset = 47,
  kCmdRenderbufferStorage = 48,
  kCmdSampleCoverage = 49,
  kCmdScissor = 50,
  kCmdStencilFunc = 51,
  kCmdStencilFuncSeparate = 52,
  kCmdStencilMask = 53,
  kCmdStencilMaskSeparate = 54,
  kCmdStencilOp = 55,
  kCmdStencilOpSeparate = 56,
  kCmdTexParameterf = 57,
  kCmdTexParameteri = 58,
  kCmdUniform1f = 59,
  kCmdUniform1fv = 60,
  kCmdUniform1i = 61,
  kCmdUniform1iv = 62,
  kCmdUniform2f = 63,
  kCmdUniform2fv = 64,
  kCmdUniform2i = 65,
  kCmdUniform2iv = 66,
  kCmdUniform3f = 67,
  kCmdUniform3fv = 68,
  kCmdUniform3i = 69,
  kCmdUniform3iv = 70,
  kCmdUniform4f = 71,
  kCmdUniform4fv = 72,
  kCmdUniform4i = 73,
  kCmdUniform4iv = 74,
  kCmdUniformMatrix2fv = 75,
  kCmdUniformMatrix3fv = 76,
  kCmdUniformMatrix4fv = 77,
  kCmdUseProgram = 78,
  kCmdValidateProgram = 79,
  kCmdVertexAttrib1f = 80,
  kCmdVertexAttrib1fv = 81,
  kCmdVertexAttrib2f = 82,
  kCmdVertexAttrib2fv = 83,
  kCmdVertexAttrib3f = 84,
  kCmdVertexAttrib3fv = 85,
  kCmdVertexAttrib4f = 86,
  kCmdVertexAttrib4fv = 87,
  kCmdVertexAttribPointer = 88,
  kCmdViewport = 89,
  kCmdCreateBuffer = 90,
  kCmdCreateFramebuffer = 91,
  kCmdCreateProgram = 92,
  kCmdCreateRenderbuffer = 93,
  kCmdCreateShader = 94,
  kCmdCreateTexture = 95,
  kCmdTexImage2DImage = 96,
  kCmdTexSubImage2DImage = 97,
  kCmdBindAttribLocation = 98,

  kCmdRotate = 3001,
  kCmdScale = 3002,
  kCmdTranslate = 3003,
  kCmdTransform = 3004,
  kCmdSetTransform = 3005,
  kCmdSave = 3006,
  kCmdRestore = 3007,
  kCmd2DCopyTexImage = 3009,
  kCmd2DCopyTexSubImage = 3010,
  kCmdBeginPath = 3011,
  kCmdClosePath = 3012,
  kCmdMoveTo = 3013,
  kCmdLineTo = 3014,
  kCmdFill = 3015,
  kCmdStroke = 3017,
  kCmdBezierCurveTo = 3018,
  kCmdQuadraticCurveTo = 3019,
  kCmdArc = 3020,
  kCmdSetFontPath = 3022,
  kCmdSetTextBaseline = 3024,
  kCmdSetTextAlign = 3025,
  kCmdDrawImage = 3027,
  kCmdSetGlobalAlpha = 3028,
  kCmdSetFillStyle = 3029,
  kCmdSetLineWidth = 3030,
  kCmdSetLineCap = 3031,
  kCmdSetStrokeStyle = 3032,
  kCmdSetFontInfo = 3033,
  kCmdClearRect = 3034,
  kCmdClip = 3035,
  kCmdFillRect = 3036,
  kCmdRect = 3037,
  kCmdStrokeText = 3038,
  kCmdFillText = 3039,
  kCmd2DSetCanvasWidth = 3041,
  kCmd2DSetCanvasHeight = 3042,

  kCmdSelect = 4001,
  kCmdWebGLCopyTexImage = 4002,
  kCmdDrawToDrawingBuffer = 4003,
  kCmdSetCanvasWidth = 4004,
  kCmdSetCanvasHeight = 4005,
};

// The shape of a defined command id, or null for an undefined one.
const BatchCommandShape* batchCommandShape(uint32_t id);
BatchCommandFamily batchCommandFamily(uint32_t id);

enum BatchMeasure : uint8_t {
  kMeasureOk = 0,
  kMeasureUnknown = 1,    // undefined id
  kMeasureOverrun = 2,    // the command runs past the word count
};

struct BatchCommandSpan {
  uint32_t id = 0;
  uint32_t length = 0;          // words of the whole command, id included
  uint32_t stringWord = 0;      // string commands: first word of the text (from the id)
  uint32_t stringBytes = 0;     // string commands: bytes before the NUL
};

// Measures the command that starts at words[index] (index < count).
BatchMeasure measureBatchCommand(const uint32_t* words, uint32_t count, uint32_t index,
                                 BatchCommandSpan* span);

// The text of a measured string command (valid while the words are).
inline std::string_view batchCommandString(const uint32_t* words, uint32_t index,
                                           const BatchCommandSpan& span) {
  const char* bytes = reinterpret_cast<const char*>(words + index + span.stringWord);
  return {bytes, span.stringBytes};
}

// Words a string of n UTF-8 bytes takes (with its NUL and padding).
constexpr uint32_t batchStringWords(uint32_t bytes) { return bytes / 4 + 1; }

}  // namespace vorel
