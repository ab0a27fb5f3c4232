#pragma once

#include <cstdint>

namespace vorel {

// Size and DOS date-time of a package entry; both zero when no package
// holds the name.
struct PackageFileInfo {
  uint64_t size = 0;
  uint32_t dosDate = 0;
};

}  // namespace vorel
