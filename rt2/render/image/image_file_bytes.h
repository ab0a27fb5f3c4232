#pragma once
// How image code reads a file that is not a plain file on disk: through the
// runtime's file manager, which also looks inside loaded packages and the
// application bundle. Safe to call from worker threads.

#include <string>

#include "rt2/core/util/byte_buffer.h"

namespace vorel {

// The file's raw bytes; empty when it is found nowhere.
ByteBuffer readImageFileBytes(const std::string& path);

// Whether the file manager finds the path (plain file, package or bundle).
bool imageFileExists(const std::string& path);

}  // namespace vorel
