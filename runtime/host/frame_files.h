#pragma once
// Frames of the game view written out as PNG files, as the programs do for
// --screenshot and --frames-dir. Main thread.

#include <string>

namespace vorel {

class GLView;

// The last presented frame (a cleared picture of the view's size when none
// was presented yet) as a PNG file; false with the reason in *error.
bool writePresentedFrame(GLView* view, const std::string& path, std::string* error);

}  // namespace vorel
