#pragma once
// The word format of the GL command batch: scripts record WebGL and Canvas
// 2D calls as 32-bit words in one array and hand it over whole.
//
// A command is its id word followed by its argument words; the id (and, for
// strings and image draws, the words before the variable part) tells how
// many words follow. Three id ranges share one space: WebGL, Canvas 2D and
// control. The commands, their ids and their words are one table
// (gl_batch_protocol.txt), from which the build makes the ids and the table
// included here and the script writer's table.
//
// This file only measures commands: it never reads outside the words it is
// given, so the decoder can rely on every argument word of a measured
// command being there (and on a string's NUL lying inside the command).

#include <cstdint>
#include <string_view>

#include "runtime/render/batch/gl_batch_commands.h"

namespace vorel {

// How a command's length is found.
enum BatchCommandLayout : uint8_t {
  kLayoutFixed = 0,      // id + fixedArgs words
  kLayoutString = 1,     // id + fixedArgs words + a NUL-terminated string
  kLayoutDrawImage = 2,  // id + n + ... : n + 2 words in all (a count word, "cmf*")
};

struct BatchCommandShape {
  uint8_t fixedArgs = 0;
  BatchCommandLayout layout = kLayoutFixed;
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
