#include "rt2/render/image/image_file_bytes.h"

#include "rt2/io/file_manager.h"

namespace vorel {

ByteBuffer readImageFileBytes(const std::string& path) {
  return FileManager::readFile(path, /*raw=*/true, nullptr);
}

bool imageFileExists(const std::string& path) { return FileManager::exists(path); }

}  // namespace vorel
