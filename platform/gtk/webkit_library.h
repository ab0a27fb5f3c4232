#pragma once
// WebKitGTK, opened when the screens are installed in windows instead of
// linked into every program: with it come libsoup, GStreamer and some
// eighty more libraries, and loading them cost every start about 70-100 ms
// before the game's first frame, also headless, where no web view ever
// shows. Main thread only (like all GTK code of this folder): the first
// call opens the library; every later call returns the same table.

#include <webkit2/webkit2.h>

#include <string>

namespace vorel {

// The WebKitGTK functions this folder calls, by their own names (libsoup's
// and JavaScriptCore's too, found through WebKit's handle).
struct WebKitLibrary {
#define VOREL_WEBKIT_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/gtk/webkit_library_functions.inc"
#undef VOREL_WEBKIT_FUNCTION
};

// The table, or nullptr with the loader's reason in *error when the library
// cannot be opened (the reason is kept: every later call gives it again).
const WebKitLibrary* webKitLibrary(std::string* error = nullptr);

}  // namespace vorel
