// Runs the vorel-player program as a child process, as a user or a script
// would, and compares its screenshots with reference images.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pictures.h"

namespace vorel::test {

using PlayerRun = ProcessRun;

// The built player (its path comes from the build).
std::string playerPath();

// Runs the player with `args`; the data root is `home`. Killed after
// `timeoutSeconds`, against a hang only: at a load of 50 an engine's page
// took over 120 s in the sanitizer build.
PlayerRun runPlayer(const std::vector<std::string>& args, const std::string& home,
                    int timeoutSeconds = 600);

// The same under a display of its own: `xvfb-run -a <player> args`, with
// no headless view forced. Not started (exitCode -1, err says why) when
// xvfb-run is not installed.
PlayerRun runPlayerInWindow(const std::vector<std::string>& args, const std::string& home,
                            int timeoutSeconds = 600);

// Runs the player with `args` until it prints the line `line` on standard
// output and then ticks two more frames (so what was drawn before the line
// reached a frame), then ends it with SIGTERM, upon which it writes its
// --screenshot; `args` must carry --ticks-file `ticksFile`. A player that
// ends first, or never prints the line within `timeoutSeconds`, is left as
// it ended (killed at the bound); `sawLine` says whether the line came.
struct PlayerRunToLine {
  PlayerRun run;
  bool sawLine = false;
};
PlayerRunToLine runPlayerUntilLine(const std::vector<std::string>& args, const std::string& home,
                                   const std::string& line, const std::string& ticksFile,
                                   int timeoutSeconds = 600);

// A page run headless: what the player printed, and its last frame.
struct PageRun {
  PlayerRun run;
  Picture picture;
};

// A launcher (for runPageBody) that runs the player with its memory
// bounded to `megabytes`, so that a page asking for gigabytes ends the
// player instead of making the machine swap. Under AddressSanitizer,
// which reserves terabytes of address space, the bound is on resident
// memory (the sanitizer's own hard limit); otherwise on address space.
std::vector<std::string> memoryBoundLauncher(int megabytes);

// Runs a page whose markup and script after <body> is `body` for `frames`
// frames in a view of `size`, with its console on standard output, direct
// or through the GL batch (`batched`). A `launcher` (a program and its
// arguments, such as env(1) with a changed environment) runs the player.
PageRun runPageBody(const std::string& body, bool batched, const std::string& size = "64x64",
                    int frames = 10, const std::vector<std::string>& launcher = {});

// The lines of a program's output that begin with prefix, in order.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix);
// The same, sorted (for pages whose answers come in any order).
std::vector<std::string> sortedLinesStartingWith(const std::string& text, const std::string& prefix);

// Copies a file or a folder tree.
void copyTree(const std::string& from, const std::string& to);

}  // namespace vorel::test
