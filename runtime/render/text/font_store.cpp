/*
 * Creates a context's font store on first request and empties it on demand.
 */
#include "runtime/render/text/font_store.h"

#include "runtime/core/native_context.h"

namespace vorel {

void FontStore::clear(bool alsoFiles) {
  widths.clear();
  inks.clear();
  cache.clear();
  // Comes last: the cache was built on these files.
  if (alsoFiles) files.clearCache();
}

FontStore& fontsOf(NativeContext& context) {
  if (!context.fonts) context.fonts = ownLayer(new FontStore());
  return *context.fonts;
}

}  // namespace vorel
