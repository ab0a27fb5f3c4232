// Inflating and splitting the built-in script bundle.

#include "runtime/core/builtin_scripts.h"

#include <zlib.h>

#include <limits>

#include "platform/foundation/log.h"
#include "runtime/core/context_systems.h"
#include "runtime/scripts/builtin_script_data.h"

namespace vorel {

// A script's index here is its position in the bundle, so the order of the URLs must change
// together with the order of the bundled texts.
const char* const kBuiltinScriptUrls[3] = {
    "vorel://native/VXMLParser.js",
    "vorel://native/WAGame.js",
    "vorel://native/WebGame.js",
};

std::vector<std::string> inflateScriptBundle(const unsigned char* bundle, size_t bundleSize,
                                             size_t textSize) {
  // zlib counts in uLong, which is narrower than size_t on some platforms; a larger size would be
  // cut short by the casts below.
  constexpr size_t kLimit = std::numeric_limits<uLong>::max();
  if (!bundle || bundleSize == 0 || textSize == 0 || bundleSize > kLimit || textSize > kLimit) {
    logMessage(LOG_ERROR, "built-in scripts: there is no bundle to inflate; no built-in script runs");
    return {};
  }
  std::string text(textSize, '\0');
  // Goes in as the room in the buffer and comes back as the number of bytes written.
  uLongf inflated = static_cast<uLongf>(textSize);
  const int rc = uncompress(reinterpret_cast<Bytef*>(text.data()), &inflated, bundle,
                            static_cast<uLong>(bundleSize));
  // Z_OK alone is not enough: a shorter stream also succeeds, and the unwritten zeros at the end
  // of the text would be split off as empty scripts.
  if (rc != Z_OK || inflated != textSize) {
    logMessage(LOG_ERROR,
               "built-in scripts: inflating the bundle failed (zlib %d, %lu of %zu bytes); "
               "no built-in script runs",
               rc, static_cast<unsigned long>(inflated), textSize);
    return {};
  }

  std::vector<std::string> scripts;
  size_t begin = 0;
  // For "ab\0c\0" this yields "ab" and "c", and begin ends at 5, the text's size.
  while (begin < text.size()) {
    const size_t end = text.find('\0', begin);
    if (end == std::string::npos) break;  // a tail without its NUL: counted as bad below
    scripts.emplace_back(text, begin, end - begin);
    begin = end + 1;
  }
  // Three ended scripts followed by an unended tail have the right count, but begin then stops
  // short of the end.
  if (scripts.size() != kBuiltinScriptCount || begin != text.size()) {
    logMessage(LOG_ERROR,
               "built-in scripts: the bundle holds %zu NUL-ended scripts instead of %zu; "
               "no built-in script runs",
               scripts.size(), kBuiltinScriptCount);
    return {};
  }
  return scripts;
}

ScriptBundle embeddedScriptBundle() {
  return {kBuiltinScriptBundle, kBuiltinScriptBundleSize, kBuiltinScriptTextSize};
}

std::vector<std::string> loadBuiltinScripts(const ScriptBundle& bundle) {
  return inflateScriptBundle(bundle.bytes, bundle.size, bundle.textSize);
}

}  // namespace vorel
