#pragma once

namespace vorel {

// Keeps memory the process frees for its next use instead of handing it
// back to the system at once. A software GL allocates and frees its frame's
// work (bins of a scene, vertex copies) every frame; returned each time,
// every page of it faults in again the next frame. Call once at start.
void keepFreedHeapForReuse();

}  // namespace vorel
