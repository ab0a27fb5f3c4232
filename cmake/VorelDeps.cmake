# Every third-party library comes from Debian's packages, found through pkg-config.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(JSC REQUIRED IMPORTED_TARGET javascriptcoregtk-4.1)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLES2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(SSL REQUIRED IMPORTED_TARGET libssl)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng16)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(AV REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libswscale libavutil)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# Screens beside the game. Never webkitgtk-6.0: it brings a JavaScriptCore
# without the C interface the runtime uses.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT2GTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

# FFmpeg and WebKitGTK are opened the first time they are needed
# (runtime/media/media_library.h, platform/gtk/webkit_library.h), not linked: each
# brings some hundred libraries whose loading every start paid for. These
# targets give their headers only.
foreach(dep AV WEBKIT2GTK)
  add_library(vorel::${dep}_headers INTERFACE IMPORTED)
  set_target_properties(vorel::${dep}_headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${${dep}_INCLUDE_DIRS}"
    INTERFACE_COMPILE_OPTIONS "${${dep}_CFLAGS_OTHER}"
    INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}")
endforeach()

# stb: Debian ships the implementations compiled into libstb.so.
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
find_library(STB_LIBRARY stb REQUIRED)
add_library(vorel::stb INTERFACE IMPORTED)
set_target_properties(vorel::stb PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${STB_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${STB_LIBRARY}")

# RapidJSON is header-only.
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
add_library(vorel::rapidjson INTERFACE IMPORTED)
set_target_properties(vorel::rapidjson PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${RAPIDJSON_INCLUDE_DIR}")

find_package(GTest REQUIRED)
