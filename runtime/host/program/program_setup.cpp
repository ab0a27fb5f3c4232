/*
 * Prepares the host program before its frame loop, in two styles. The plain functions check or
 * apply one flag each, return true at once when its text is empty, and report a failure on stderr
 * before returning false. The two classes tie a registration to their own lifetime: the
 * constructor installs it, and the destructor removes it only if it was really installed.
 */
#include "runtime/host/program/program_setup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/gtk/gtk_screens.h"
#include "platform/ui/gl_view.h"
#include "runtime/core/util/file_util.h"
#include "runtime/host/game_player.h"
#include "runtime/render/text/font_library.h"

namespace vorel {

bool useBundleFolder(const char* program, const std::string& folder, AppFolders* folders) {
  if (folder.empty()) return true;
  if (!directoryExists(folder)) {
    fprintf(stderr, "%s: bundle folder %s does not exist\n", program, folder.c_str());
    return false;
  }
  // With a null buffer realpath allocates the result, which is freed below; when it fails, the
  // folder is used as given, and free accepts the null.
  char* real = realpath(folder.c_str(), nullptr);
  *folders = folders->withBundle(real ? real : folder);
  free(real);
  return true;
}

bool makeFramesFolder(const char* program, const std::string& folder) {
  // mkdir runs only for a named folder that is not there yet, and makes just the last part of the
  // path: a missing parent ends in the error below.
  if (folder.empty() || directoryExists(folder) || mkdir(folder.c_str(), 0755) == 0) return true;
  fprintf(stderr, "%s: cannot create %s: %s\n", program, folder.c_str(), strerror(errno));
  return false;
}

bool replayTouches(const char* program, GamePlayer* player, const std::string& file) {
  if (file.empty()) return true;
  std::string error;
  if (player->loadTouchReplay(file, &error)) return true;
  fprintf(stderr, "%s: %s\n", program, error.c_str());
  return false;
}

bool wantsHeadless(bool asked) {
  return asked || (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr);
}

ConsoleEcho::ConsoleEcho(bool on) {
  if (!on) return;
  token_ = addLogObserver([](int32_t level, std::string_view text) {
    if (level >= LOG_JS_DEBUG) {
      // A string_view need not end in a null byte, so the text is written by its length.
      fwrite(text.data(), 1, text.size(), stdout);
      fputc('\n', stdout);
      fflush(stdout);
    }
  });
}

ConsoleEcho::~ConsoleEcho() {
  // A token of 0 means that no observer was added, as when the echo is off.
  if (token_) removeLogObserver(token_);
}

WindowScreens::WindowScreens(const char* program, GLView* view, Screens& screens) : screens_(screens) {
  if (!view || view->isHeadless()) return;
  std::string error;
  shown_ = installGtkScreens(screens, &error);
  if (!shown_) {
    fprintf(stderr, "%s: alerts are not shown in windows: %s\n", program, error.c_str());
    return;
  }
  setGtkGameWindow(screens, view->x11WindowId());
  // GTK's text layout now holds fontconfig's caches until the end too.
  shareFontconfigWithOthers();
}

WindowScreens::~WindowScreens() {
  if (shown_) uninstallGtkScreens(screens_);
}

}  // namespace vorel
