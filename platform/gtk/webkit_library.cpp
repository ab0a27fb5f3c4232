#include "platform/gtk/webkit_library.h"

#include <dlfcn.h>

namespace vorel {

namespace {

constexpr const char* kWebKitSoname = "libwebkit2gtk-4.1.so.0";

// Opens the library and fills the table; false with the reason when the
// library or a function is missing. The handle stays open for the
// process's life.
bool openWebKit(WebKitLibrary* table, std::string* error) {
  // Global, as when it was linked: modules WebKit and GTK load later may
  // look its symbols up.
  void* handle = dlopen(kWebKitSoname, RTLD_NOW | RTLD_GLOBAL);
  if (!handle) {
    const char* why = dlerror();
    *error = why ? why : kWebKitSoname;
    return false;
  }
  auto find = [&](const char* name) -> void* {
    void* symbol = dlsym(handle, name);
    if (!symbol && error->empty()) *error = std::string(kWebKitSoname) + " has no " + name;
    return symbol;
  };
#define VOREL_WEBKIT_FUNCTION(name) table->name = reinterpret_cast<decltype(&::name)>(find(#name));
#include "platform/gtk/webkit_library_functions.inc"
#undef VOREL_WEBKIT_FUNCTION
  return error->empty();
}

struct OpenedWebKit {
  WebKitLibrary table;
  std::string error;
  bool ok = false;
};

}  // namespace

const WebKitLibrary* webKitLibrary(std::string* error) {
  static const OpenedWebKit loaded = [] {
    OpenedWebKit l;
    l.ok = openWebKit(&l.table, &l.error);
    return l;
  }();
  if (loaded.ok) return &loaded.table;
  if (error) *error = loaded.error;
  return nullptr;
}

}  // namespace vorel
