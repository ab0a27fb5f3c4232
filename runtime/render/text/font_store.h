#pragma once
// The fonts of one run: the font files its scripts loaded (and the names
// their faces answer to), the cache of fonts by key with the faces they
// opened, and the widths measured in them. Another run in the same
// process has its own and sees none of these; a run's stop empties its
// own only. The native context owns it (fontsOf); canvases without a
// native context take their shared 2D context's. Main thread only.

#include "runtime/render/text/font_face.h"
#include "runtime/render/text/font_file.h"
#include "runtime/render/text/text_layout.h"
#include "runtime/render/text/text_metrics.h"

namespace vorel {

class NativeContext;

struct FontStore {
  FontFiles files;
  FontCache cache{files};
  KeptTextWidths widths;
  KeptTextInk inks;  // measureText's ink boxes

  // Frees the cached fonts, the opened faces and the kept widths and ink
  // boxes; with
  // `alsoFiles` the font-file cache too (files nothing else holds are
  // unregistered then).
  void clear(bool alsoFiles);
};

// The run's fonts, made on first use.
FontStore& fontsOf(NativeContext& context);

}  // namespace vorel
