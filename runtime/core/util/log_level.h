#pragma once
// A log level as a program's flag names it (--log-level).

#include <cstdint>

namespace vorel {

// DEBUG, INFO, WARNING, ERROR or ALWAYS (any case), or 0..4, as the
// levels of platform/foundation/log.h; -1 for anything else.
int32_t parseLogLevel(const char* text);

}  // namespace vorel
