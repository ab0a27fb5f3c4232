#pragma once
// The vorel-player program's command line: one table of flags from which
// both the parser and the --help text are made (a new flag is one more row
// in player_arguments.cpp), and the entry the program opens, made from a
// game folder, a page file, a game package or a URL.
//
// Parsing touches nothing outside the result; it never exits.

#include <string>
#include <vector>

namespace vorel {

struct PlayerArguments {
  std::string entry;  // as given on the command line
  bool headless = false;
  long frames = -1;  // -1: until the window closes or the process is interrupted
  std::string screenshot;
  std::string framesDir;
  std::string ticksFile;
  bool console = false;
  int logLevel = -1;  // -1: the runtime's default
  std::string touches;
  std::string bundle;
  int width = 0;  // 0: the view's default width (--size or --width)
  int height = 0;  // 0: the view's default height (--size or --height)
  int mode = -1;  // -1: chosen from the entry
  bool glBatch = false;  // the game's WebGL and 2D calls go through the GL batch
  bool help = false;
};

// Fills *args from argv (argv[0] is the program). False with a one-line
// reason in *error for an unknown flag, a missing or bad value, a second
// entry, or no entry at all (unless --help was asked for).
bool parsePlayerArguments(int argc, const char* const* argv, PlayerArguments* args, std::string* error);

// The usage text: the synopsis, the entry forms, then one line per flag
// with what it takes, its default and examples.
std::string playerUsage();

// What the player opens for the entry given on the command line.
struct PlayerEntry {
  std::string url;      // the entry page's URL, or the package's path
  std::string preload;  // folder every file of the game is read from ("" none)
  std::string folder;   // the game folder, when the entry named one
  bool package = false;  // a game package (.zip): local-package mode
};

// A game folder runs its index.html, a page file (or any file that is
// not a .zip) runs that page, both with their folder as the preload folder;
// a file:// URL is taken as its local path; a .zip is a game package; any
// other URL is used as given. False with the reason in *error for a local
// path that does not exist, a relative path that cannot be made absolute,
// or a file URL of another host.
bool resolvePlayerEntry(const std::string& given, PlayerEntry* entry, std::string* error);

}  // namespace vorel
