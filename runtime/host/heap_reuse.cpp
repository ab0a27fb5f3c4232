#include "runtime/host/heap_reuse.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vorel {

void keepFreedHeapForReuse() {
#if defined(__GLIBC__)
  // Blocks up to 4 MB come from the heap rather than a mapping of their
  // own (a frame's vertex data is a few hundred KB), and up to 32 MB freed
  // at the heap's top stays there: a frame's worth, not a game's textures.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
}

}  // namespace vorel
