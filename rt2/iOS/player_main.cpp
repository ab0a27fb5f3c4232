// vorel-player: runs one game from a game folder, a page file, a game
// package or a URL, in a window when a display exists, otherwise headless.
// `vorel-player --help` lists the flags (rt2/iOS/player_arguments.cpp).
//
// A folder with an index.html runs file://<folder>/index.html, and a page
// file runs itself, with their folder as the preload folder, so every file
// of the game is read from it without a transfer. A folder with a game.js
// and no index.html is a mini-game: it is packed into a temporary package
// and launched in mini-game mode. A package runs in local-package mode (its
// index.html is the entry page), or in mini-game mode when it holds a
// game.js and no index.html at its root. Each game keeps its data (storage,
// databases, files, cache) in a data root of its own under the player's
// (rt2/iOS/game_data_folder.h).

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <cerrno>
#include <string>

#include "platform/foundation/termination_signals.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/gtk/gtk_screens.h"
#include "platform/ui/gl_view.h"
#include "rt2/core/util/log.h"
#include "rt2/iOS/game_data_folder.h"
#include "rt2/iOS/game_folder_package.h"
#include "rt2/core/util/option_keys.h"
#include "rt2/iOS/player_arguments.h"
#include "rt2/iOS/frame_files.h"
#include "rt2/iOS/vorel_native_ios.h"
#include "rt2/iOS/vorel_native_player.h"
#include "rt2/iOS/vorel_render_ticker.h"
#include "rt2/render/text/font_library.h"
#include "rt2/runtime/runtime.h"

namespace {

bool isDirectory(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absolutePath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string result = real;
  free(real);
  return result;
}

bool writeFrame(vorel::GLView* view, const std::string& path) {
  std::string error;
  if (!vorel::writePresentedFrame(view, path, &error)) {
    fprintf(stderr, "vorel-player: could not write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// What the player starts: the entry, the runtime mode and, for a folder
// run as a web game, the preload folder.
struct GameEntry {
  std::string entry;
  int mode = 0;
  std::string preload;
  std::string dataFolder;  // the game's own data root, under the player's
  std::string temporaryPackage;  // removed with the entry

  GameEntry() = default;
  GameEntry(const GameEntry&) = delete;
  GameEntry& operator=(const GameEntry&) = delete;
  ~GameEntry() {
    if (!temporaryPackage.empty()) unlink(temporaryPackage.c_str());
  }
};

// A game folder packed for the package modes, into a temporary file.
bool packFolder(const std::string& folder, GameEntry* game) {
  const char* tmp = getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorel-game-XXXXXX.zip";
  int fd = mkstemps(path.data(), 4);
  if (fd < 0) {
    fprintf(stderr, "vorel-player: cannot make a temporary package: %s\n", strerror(errno));
    return false;
  }
  close(fd);
  // minizip writes the file anew.
  unlink(path.c_str());
  std::string error;
  if (!vorel::packGameFolder(folder, path, &error)) {
    fprintf(stderr, "vorel-player: %s\n", error.c_str());
    unlink(path.c_str());
    return false;
  }
  game->entry = path;
  game->temporaryPackage = path;
  return true;
}

// The mode comes from --mode, else from the entry: a folder or package
// with a game.js and no index.html is a mini-game, another package a local
// package, a folder or URL a web game.
bool chooseEntry(const vorel::PlayerArguments& args, GameEntry* game) {
  vorel::PlayerEntry resolved;
  std::string error;
  if (!vorel::resolvePlayerEntry(args.entry, &resolved, &error)) {
    fprintf(stderr, "vorel-player: %s\n", error.c_str());
    return false;
  }
  const bool folder = !resolved.folder.empty();
  const bool package = resolved.package;
  vorel::GameRoot root;
  if (folder) {
    root = vorel::gameFolderRoot(resolved.folder);
  } else if (package && !vorel::gamePackageRoot(resolved.url, &root)) {
    fprintf(stderr, "vorel-player: %s is not a readable zip package\n", resolved.url.c_str());
    return false;
  }
  const bool miniGame = (folder || package) && root.hasGameJs && !root.hasPage;
  // Each game keeps its data apart: by its folder or package, a page by its
  // folder, a page fetched over the network by its origin.
  const std::string local = folder ? resolved.folder : package ? resolved.url : resolved.preload;
  const std::string name = vorel::gameDataFolderName(vorel::gameDataIdentity(local, resolved.url));
  if (!name.empty()) game->dataFolder = vorel::dataRootDir() + "/games/" + name;
  game->mode = args.mode >= 0 ? args.mode : miniGame ? 1 : package ? 2 : 0;
  if (game->mode != 0 && !folder && !package) {
    fprintf(stderr, "vorel-player: --mode %d runs a game folder or package, not %s\n", game->mode,
            args.entry.c_str());
    return false;
  }
  if (game->mode == 0) {
    game->preload = resolved.preload;
    game->entry = resolved.url;
    return true;
  }
  if (folder) return packFolder(resolved.folder, game);
  game->entry = resolved.url;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The runtime's layers, wired once before anything else runs.
  vorel::assembleRuntime();
  vorel::PlayerArguments args;
  std::string error;
  if (!vorel::parsePlayerArguments(argc, argv, &args, &error)) {
    fprintf(stderr, "vorel-player: %s\n%s", error.c_str(), vorel::playerUsage().c_str());
    return 2;
  }
  if (args.help) {
    fputs(vorel::playerUsage().c_str(), stdout);
    return 0;
  }
  if (args.logLevel >= 0) vorel::setLogLevel(args.logLevel);
  if (!args.bundle.empty()) {
    if (!isDirectory(args.bundle)) {
      fprintf(stderr, "vorel-player: bundle folder %s does not exist\n", args.bundle.c_str());
      return 2;
    }
    vorel::setBundleDir(absolutePath(args.bundle));
  }
  if (!args.framesDir.empty() && !isDirectory(args.framesDir) &&
      mkdir(args.framesDir.c_str(), 0755) != 0) {
    fprintf(stderr, "vorel-player: cannot create %s: %s\n", args.framesDir.c_str(),
            strerror(errno));
    return 2;
  }
  int consoleToken = 0;
  if (args.console) {
    consoleToken = vorel::addLogObserver([](int32_t level, std::string_view text) {
      if (level >= vorel::LOG_JS_DEBUG) {
        fwrite(text.data(), 1, text.size(), stdout);
        fputc('\n', stdout);
        fflush(stdout);
      }
    });
  }

  GameEntry game;
  if (!chooseEntry(args, &game)) return 2;
  if (!game.dataFolder.empty()) vorel::setDataRootOverride(game.dataFolder);

  vorel::installTerminationSignals();

  int exitCode = 0;
  {
    vorel::VorelNativeIOS facade;
    vorel::VorelNativePlayer_ios* player = facade.player();
    vorel::GLViewOptions viewOptions;
    if (args.width > 0) {
      viewOptions.width = args.width;
      viewOptions.height = args.height;
    }
    bool headless = args.headless || (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr);
    player->setViewOptions(viewOptions, headless);
    vorel::GLView* view = facade.createEAGLView();
    // In a window, alerts and the application's screens are real windows
    // beside the game's, kept above it; headless they are recorded.
    bool screens = false;
    if (view && !view->isHeadless()) {
      std::string screenError;
      screens = vorel::installGtkScreens(&screenError);
      if (screens) {
        vorel::setGtkGameWindow(view->x11WindowId());
        vorel::shareFontconfigWithOthers();
      } else fprintf(stderr, "vorel-player: alerts are not shown in windows: %s\n", screenError.c_str());
    }
    bool keepFrames = !args.screenshot.empty() || !args.framesDir.empty();
    // Reading a frame back stalls until the GPU is done: only when one is
    // written out.
    if (view) view->setKeepPresentedFrames(keepFrames);
    if (!args.touches.empty()) {
      std::string error;
      if (!player->loadTouchReplay(args.touches, &error)) {
        fprintf(stderr, "vorel-player: %s\n", error.c_str());
        return 2;
      }
    }
    facade.config().preloadPath = game.preload;
    if (game.mode != 0) facade.setOption(vorel::kRuntimeModeOption, std::to_string(game.mode));
    facade.config().showFPS = false;
    facade.config().enableGLBatch = args.glBatch;
    if (!facade.startGame(game.entry)) {
      fprintf(stderr, "vorel-player: the game did not start\n");
      return 1;
    }

    vorel::RunLoop& loop = vorel::RunLoop::main();
    vorel::VorelRenderTicker* ticker = player->getDirectorCaller();
    uint64_t savedPresents = view ? view->presentCount() : 0;
    long written = 0;
    const auto wait = std::chrono::milliseconds(4);
    while (!vorel::terminationRequested()) {
      if (args.frames >= 0 && ticker->tickCount() >= static_cast<uint64_t>(args.frames)) break;
      loop.runOnce(wait);
      if (!player->processViewEvents()) break;
      view = player->view();
      if (view && !args.framesDir.empty() && view->presentCount() != savedPresents) {
        savedPresents = view->presentCount();
        char name[32];
        snprintf(name, sizeof name, "/frame_%05ld.png", written++);
        if (!writeFrame(view, args.framesDir + name)) {
          exitCode = 1;
          break;
        }
      }
    }
    if (!args.screenshot.empty()) {
      view = player->view();
      if (!view || !writeFrame(view, args.screenshot)) exitCode = 1;
    }
    facade.destroy();
    if (screens) vorel::uninstallGtkScreens();
  }
  if (consoleToken) vorel::removeLogObserver(consoleToken);
  return exitCode;
}
