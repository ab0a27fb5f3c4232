/*
 * Tries the level names first, where a name's array index is its number ("warning" gives 2), then
 * a decimal number.
 */
#include "runtime/core/util/log_level.h"

#include <strings.h>

#include <cstdlib>

namespace vorel {

int32_t parseLogLevel(const char* text) {
  static const char* const kNames[] = {"DEBUG", "INFO", "WARNING", "ERROR", "ALWAYS"};
  for (int32_t i = 0; i < 5; ++i) {
    if (strcasecmp(text, kNames[i]) == 0) return i;
  }
  char* end = nullptr;
  long n = strtol(text, &end, 10);
  // The end check refuses trailing characters, so "3x" gives -1.
  if (end != text && *end == '\0' && n >= 0 && n <= 4) return static_cast<int32_t>(n);
  return -1;
}

}  // namespace vorel
