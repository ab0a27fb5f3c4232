/*
 * Forwards image file reads and existence checks to the runtime's resource file lookup, unchanged.
 */
#include "rt2/render/image/image_file_bytes.h"

#include "rt2/core/resource_files.h"

namespace vorel {

ByteBuffer readImageFileBytes(const std::string& path) { return readResourceFile(path); }

bool imageFileExists(const std::string& path) { return resourceFileExists(path); }

}  // namespace vorel
