#pragma once
// The runtime's own scripts, carried compressed inside the program
// (runtime/scripts/builtin_script_data.h): the XML parser, the mini-game API
// and the web adapter, in that order. The launch inflates them, runs those
// of its runtime mode under their source URLs, and lets the text go.
//
// The entry point for the launch is loadBuiltinScripts() in
// context_systems.h. Main thread.

#include <cstddef>
#include <string>
#include <vector>

namespace vorel {

// Source URLs of the three scripts, by their place in the bundle.
extern const char* const kBuiltinScriptUrls[3];
constexpr size_t kBuiltinScriptCount = 3;

// Inflates a bundle (zlib, one-shot uncompress into textSize bytes) and
// splits it at the NUL that ends each script. When the stream does not
// inflate to exactly textSize bytes, or does not hold exactly three
// NUL-ended scripts, the failure is logged at ERROR and the result is
// empty: running half a bundle, or scripts cut at the wrong places, would
// start the game on a broken platform.
std::vector<std::string> inflateScriptBundle(const unsigned char* bundle, size_t bundleSize,
                                             size_t textSize);

// A compressed bundle: its bytes (not owned), their count and the size of
// the text they inflate to.
struct ScriptBundle {
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  size_t textSize = 0;
};

// The bundle the program carries (what a context launches with unless a
// test gives it another).
ScriptBundle embeddedScriptBundle();

}  // namespace vorel
