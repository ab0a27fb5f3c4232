#include "runtime/media/media_library.h"

#include <dlfcn.h>

extern "C" {
#include <libavutil/macros.h>
#include <libswresample/version_major.h>
#include <libswscale/version_major.h>
}

#include <iterator>
#include <string>

#include "platform/foundation/log.h"

namespace vorel {

namespace {

// The sonames of the versions the headers describe. libavformat brings
// libavcodec and libavutil with it, so their functions are found through
// its handle.
constexpr const char* kMediaSonames[] = {
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
};

// Opens the libraries and fills the table; false with the reason when a
// library or a function is missing. The handles stay open for the
// process's life (the table points into them).
bool openMediaLibraries(MediaLibrary* table, std::string* error) {
  void* handles[std::size(kMediaSonames)] = {};
  for (size_t i = 0; i < std::size(kMediaSonames); ++i) {
    handles[i] = dlopen(kMediaSonames[i], RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char* why = dlerror();
      *error = why ? why : kMediaSonames[i];
      return false;
    }
  }
  auto find = [&](const char* name) -> void* {
    for (void* handle : handles) {
      if (void* symbol = dlsym(handle, name)) return symbol;
    }
    if (error->empty()) *error = std::string("no function ") + name;
    return nullptr;
  };
#define VOREL_MEDIA_FUNCTION(name) table->name = reinterpret_cast<decltype(&::name)>(find(#name));
#include "runtime/media/media_library_functions.inc"
#undef VOREL_MEDIA_FUNCTION
  return error->empty();
}

}  // namespace

const MediaLibrary* mediaLibrary() {
  // A function-local static: opened once, by the first caller, whichever
  // thread it runs on.
  static const MediaLibrary* const library = [] () -> const MediaLibrary* {
    static MediaLibrary table;
    std::string error;
    if (!openMediaLibraries(&table, &error)) {
      logMessage(LOG_ERROR, "media: cannot open FFmpeg's libraries: %s", error.c_str());
      return nullptr;
    }
    table.av_log_set_level(AV_LOG_ERROR);
    return &table;
  }();
  return library;
}

}  // namespace vorel
