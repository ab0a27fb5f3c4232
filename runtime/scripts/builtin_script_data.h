#pragma once
// The built-in scripts as the program carries them: one zlib stream, made
// at build time by runtime/scripts/tools/make_script_bundle, that inflates to
// the three scripts, each ended by one NUL byte (the XML parser, the
// mini-game API, the web adapter). runtime/core/builtin_scripts.h takes it
// apart.

#include <cstddef>

namespace vorel {

extern const unsigned char kBuiltinScriptBundle[];
extern const size_t kBuiltinScriptBundleSize;  // bytes of the zlib stream
extern const size_t kBuiltinScriptTextSize;    // bytes once inflated

}  // namespace vorel
