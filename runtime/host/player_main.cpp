// vorel-player: runs one game from a game folder, a page file, a game
// package or a URL, in a window when a display exists, otherwise headless.
// `vorel-player --help` lists the flags (runtime/host/player_arguments.cpp).
//
// A folder with an index.html runs file://<folder>/index.html, and a page
// file runs itself, with their folder as the preload folder, so every file
// of the game is read from it without a transfer. A folder with a game.js
// and no index.html is a mini-game: it is packed into a temporary package
// and launched in mini-game mode. A package runs in local-package mode (its
// index.html is the entry page), or in mini-game mode when it holds a
// game.js and no index.html at its root. Each game keeps its data (storage,
// databases, files, cache) in a data root of its own under the player's
// (runtime/host/game_data_folder.h).

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/secret_keeper.h"
#include "platform/foundation/termination_signals.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/host/game_data_folder.h"
#include "runtime/host/game_folder_package.h"
#include "runtime/host/heap_reuse.h"
#include "runtime/host/player_arguments.h"
#include "runtime/host/program/frame_loop.h"
#include "runtime/host/program/program_setup.h"
#include "runtime/host/runtime_facade.h"
#include "runtime/host/game_player.h"
#include "runtime/media/audio/audio_device.h"
#include "runtime/net/reachability.h"
#include "runtime/files/game_files.h"
#include "runtime/assembly/runtime.h"

namespace {

constexpr const char* kProgram = "vorel-player";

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
bool packFolder(const std::string& folder, const vorel::GameFileRules& rules, GameEntry* game) {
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
  if (!vorel::packGameFolder(folder, path, rules, &error)) {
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
bool chooseEntry(const vorel::PlayerArguments& args, const vorel::GameFileRules& rules, const vorel::AppFolders& folders,
                 GameEntry* game) {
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
  if (!name.empty()) game->dataFolder = folders.root() + "/games/" + name;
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
  if (folder) return packFolder(resolved.folder, rules, game);
  game->entry = resolved.url;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  vorel::keepFreedHeapForReuse();
  // The runtime's layers, wired once before anything else runs; the
  // facade's player makes its contexts of them.
  vorel::RuntimeParts runtime = vorel::assembleRuntime();
  // The player's notification bus: its parts post and listen there.
  runtime.bus = std::make_shared<vorel::NotificationBus>();
  // The player's device: its window reports the screen into it, the game
  // reads it.
  runtime.device = std::make_shared<vorel::device::Device>();
  // The machine's network reachability, watched once for the player.
  runtime.reachability = std::make_shared<vorel::ReachabilityMonitor>();
  // The keyboard the game's edit boxes bring up.
  vorel::SoftKeyboard keyboard(*runtime.bus);
  // What is laid over the game's picture, and the host of the alerts and
  // dialogues, which show over it too.
  vorel::GameOverlays overlays;
  vorel::Screens screens;
  vorel::ScreensOverGame screensOverGame(screens, overlays);
  // Where the player keeps its files: the environment's data root, then
  // the game's own folder below it (chosen with the entry below).
  vorel::AppFolders folders = vorel::AppFolders::fromEnvironment();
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
  if (!vorel::useBundleFolder(kProgram, args.bundle, &folders) || !vorel::makeFramesFolder(kProgram, args.framesDir)) return 2;
  vorel::ConsoleEcho console(args.console);

  GameEntry game;
  // A folder is packed under the rules the runtime reads packages by.
  if (!chooseEntry(args, runtime.files->rules(), folders, &game)) return 2;
  if (!game.dataFolder.empty()) folders = vorel::AppFolders::atRoot(game.dataFolder, folders.bundle());
  // The game's secrets go to the session's Secret Service when it has one,
  // probed once.
  runtime.folders =
      std::make_shared<const vorel::AppFolders>(folders.withSecretKeeper(vorel::SecretKeeperChoice::sessionService()));

  vorel::installTerminationSignals();
  // The sound device opens on a thread of its own while the GL driver
  // loads (the facade below); the media system takes it as the game starts.
  vorel::AudioDevice::openDefaultAhead();

  vorel::FrameLoopOptions frames;
  frames.frames = args.frames;
  frames.framesDir = args.framesDir;
  frames.ticksFile = args.ticksFile;
  frames.screenshot = args.screenshot;
  int exitCode = 0;
  {
    vorel::RuntimeFacade facade(runtime, keyboard, overlays, screens);
    vorel::GamePlayer* player = facade.player();
    vorel::GLViewOptions viewOptions;
    // A side not given keeps the default's.
    if (args.width > 0) viewOptions.width = args.width;
    if (args.height > 0) viewOptions.height = args.height;
    player->setViewOptions(viewOptions, vorel::wantsHeadless(args.headless));
    vorel::GLView* view = facade.createGameView();
    // GTK sets the environment as it starts, which OpenAL reads as it opens.
    vorel::AudioDevice::finishOpeningAhead();
    vorel::WindowScreens windows(kProgram, view, screens);
    vorel::keepFramesFor(view, frames);
    if (!vorel::replayTouches(kProgram, player, args.touches)) return 2;
    facade.config().preloadPath = game.preload;
    if (game.mode != 0) facade.setOption(vorel::kRuntimeModeOption, std::to_string(game.mode));
    facade.config().showFPS = false;
    facade.config().enableGLBatch = args.glBatch;
    if (!facade.startGame(game.entry)) {
      fprintf(stderr, "vorel-player: the game did not start\n");
      return 1;
    }

    if (vorel::runFrameLoop(kProgram, player, frames) == vorel::FrameLoopEnd::WriteFailed) exitCode = 1;
    if (!vorel::writeScreenshot(kProgram, player, frames)) exitCode = 1;
    facade.destroy();
  }
  return exitCode;
}
