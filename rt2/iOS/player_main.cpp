// vorel-player: runs one game from an entry URL, a game folder or a game
// package, in a window when a display exists, otherwise headless.
//
//   vorel-player [options] <entry URL | game folder | game package (.zip)>
//     --headless          no window, even when a display exists
//     --frames N          stop after N frames
//     --screenshot FILE   write the last presented frame as PNG at the end
//     --frames-dir DIR    write every presented frame as DIR/frame_NNNNN.png
//     --console           echo the game's console lines to standard output
//     --log-level L       DEBUG, INFO, WARNING, ERROR, ALWAYS or 0..4
//     --touches FILE      replay timed touch events from FILE
//     --bundle DIR        the application bundle folder
//     --size WxH          the view's size in points (default 960x640)
//     --mode N            the runtime mode: 0 web game, 1 mini-game, 2 local
//                         package (by default chosen from the entry)
//
// A folder with an index.html runs file://<folder>/index.html with the
// folder as the preload folder, so every file of the game is read from it
// without a transfer. A folder with a game.js and no index.html is a
// mini-game: it is packed into a temporary package and launched in
// mini-game mode. A package runs in local-package mode (its index.html is
// the entry page), or in mini-game mode when it holds a game.js and no
// index.html at its root.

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

#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/gl_view.h"
#include "rt2/core/util/log.h"
#include "rt2/iOS/game_folder_package.h"
#include "rt2/core/util/option_keys.h"
#include "rt2/iOS/vorel_native_ios.h"
#include "rt2/iOS/vorel_native_player.h"
#include "rt2/iOS/vorel_render_ticker.h"

namespace {

std::atomic<bool> gInterrupted{false};

void onSignal(int) { gInterrupted = true; }

struct Arguments {
  std::string entry;
  bool headless = false;
  long frames = -1;
  std::string screenshot;
  std::string framesDir;
  bool console = false;
  int logLevel = -1;
  std::string touches;
  std::string bundle;
  int width = 0;
  int height = 0;
  int mode = -1;  // -1: chosen from the entry
};

void usage() {
  fprintf(stderr,
          "usage: vorel-player [--headless] [--frames N] [--screenshot FILE] [--frames-dir DIR]\n"
          "                    [--console] [--log-level L] [--touches FILE] [--bundle DIR] [--size WxH]\n"
          "                    [--mode 0|1|2]\n"
          "                    <entry URL | game folder | game package (.zip)>\n");
}

int parseLogLevel(const char* text) {
  static const char* const kNames[] = {"DEBUG", "INFO", "WARNING", "ERROR", "ALWAYS"};
  for (int i = 0; i < 5; ++i) {
    if (strcasecmp(text, kNames[i]) == 0) return i;
  }
  char* end = nullptr;
  long n = strtol(text, &end, 10);
  if (end != text && *end == '\0' && n >= 0 && n <= 4) return static_cast<int>(n);
  return -1;
}

// False (after a message) when the arguments cannot be used.
bool parseArguments(int argc, char** argv, Arguments* args) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        fprintf(stderr, "vorel-player: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--headless") {
      args->headless = true;
    } else if (a == "--console") {
      args->console = true;
    } else if (a == "--frames") {
      const char* v = value("--frames");
      if (!v) return false;
      char* end = nullptr;
      args->frames = strtol(v, &end, 10);
      if (end == v || *end != '\0' || args->frames < 0) {
        fprintf(stderr, "vorel-player: --frames wants a count, not \"%s\"\n", v);
        return false;
      }
    } else if (a == "--screenshot") {
      const char* v = value("--screenshot");
      if (!v) return false;
      args->screenshot = v;
    } else if (a == "--frames-dir") {
      const char* v = value("--frames-dir");
      if (!v) return false;
      args->framesDir = v;
    } else if (a == "--log-level") {
      const char* v = value("--log-level");
      if (!v) return false;
      args->logLevel = parseLogLevel(v);
      if (args->logLevel < 0) {
        fprintf(stderr, "vorel-player: unknown log level \"%s\"\n", v);
        return false;
      }
    } else if (a == "--touches") {
      const char* v = value("--touches");
      if (!v) return false;
      args->touches = v;
    } else if (a == "--bundle") {
      const char* v = value("--bundle");
      if (!v) return false;
      args->bundle = v;
    } else if (a == "--size") {
      const char* v = value("--size");
      if (!v) return false;
      char* end = nullptr;
      long w = strtol(v, &end, 10);
      long h = 0;
      if (end != v && (*end == 'x' || *end == 'X')) {
        const char* rest = end + 1;
        h = strtol(rest, &end, 10);
        if (end == rest) h = 0;
      }
      if (w < 16 || h < 16 || w > 8192 || h > 8192 || *end != '\0') {
        fprintf(stderr, "vorel-player: --size wants WIDTHxHEIGHT (16..8192), not \"%s\"\n", v);
        return false;
      }
      args->width = static_cast<int>(w);
      args->height = static_cast<int>(h);
    } else if (a == "--mode") {
      const char* v = value("--mode");
      if (!v) return false;
      if (strcmp(v, "0") != 0 && strcmp(v, "1") != 0 && strcmp(v, "2") != 0) {
        fprintf(stderr, "vorel-player: --mode wants 0, 1 or 2, not \"%s\"\n", v);
        return false;
      }
      args->mode = v[0] - '0';
    } else if (a == "--help" || a == "-h") {
      usage();
      exit(0);
    } else if (!a.empty() && a[0] == '-') {
      fprintf(stderr, "vorel-player: unknown option %s\n", a.c_str());
      return false;
    } else if (args->entry.empty()) {
      args->entry = a;
    } else {
      fprintf(stderr, "vorel-player: more than one entry (%s)\n", a.c_str());
      return false;
    }
  }
  if (args->entry.empty()) {
    fprintf(stderr, "vorel-player: no entry URL or game folder given\n");
    return false;
  }
  return true;
}

bool isDirectory(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isZipFile(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".zip") == 0;
}

std::string absolutePath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string result = real;
  free(real);
  return result;
}

bool writeFrame(vorel::GLView* view, const std::string& path) {
  vorel::RgbaImage image;
  if (!view->presentedFrame(&image)) {
    // Nothing was presented yet: the view is still cleared.
    image.width = view->pixelWidth();
    image.height = view->pixelHeight();
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
  }
  std::string error;
  if (!vorel::writePng(path, image, &error)) {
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
bool chooseEntry(const Arguments& args, GameEntry* game) {
  const std::string& entry = args.entry;
  const bool folder = isDirectory(entry);
  const bool package = !folder && isZipFile(entry);
  vorel::GameRoot root;
  if (folder) {
    root = vorel::gameFolderRoot(entry);
  } else if (package && !vorel::gamePackageRoot(entry, &root)) {
    fprintf(stderr, "vorel-player: %s is not a readable zip package\n", entry.c_str());
    return false;
  }
  const bool miniGame = root.hasGameJs && !root.hasPage;
  game->mode = args.mode >= 0 ? args.mode : miniGame ? 1 : package ? 2 : 0;
  if (game->mode != 0 && !folder && !package) {
    fprintf(stderr, "vorel-player: --mode %d runs a game folder or package, not %s\n", game->mode, entry.c_str());
    return false;
  }
  if (game->mode == 0) {
    if (folder) {
      game->preload = absolutePath(entry);
      game->entry = "file://" + game->preload + "/index.html";
    } else {
      game->entry = package ? absolutePath(entry) : entry;
    }
    return true;
  }
  if (folder) return packFolder(absolutePath(entry), game);
  game->entry = absolutePath(entry);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!parseArguments(argc, argv, &args)) {
    usage();
    return 2;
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

  signal(SIGINT, onSignal);
  signal(SIGTERM, onSignal);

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
    if (game.mode != 0) facade.setOption(std::to_string(game.mode).c_str(), vorel::kRuntimeModeOption);
    facade.config().showFPS = false;
    if (!facade.startGame(game.entry)) {
      fprintf(stderr, "vorel-player: the game did not start\n");
      return 1;
    }

    vorel::RunLoop& loop = vorel::RunLoop::main();
    vorel::VorelRenderTicker* ticker = player->getDirectorCaller();
    uint64_t savedPresents = view ? view->presentCount() : 0;
    long written = 0;
    const auto wait = std::chrono::milliseconds(4);
    while (!gInterrupted) {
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
  }
  if (consoleToken) vorel::removeLogObserver(consoleToken);
  return exitCode;
}
