#include "rt2/render/image/image_file_bytes.h"

#include <sys/stat.h>

namespace vorel {

// Until the file manager is part of the build, only plain files exist for
// image code; the fallback read finds nothing beyond them.
ByteBuffer readImageFileBytes(const std::string&) { return ByteBuffer(); }

bool imageFileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace vorel
