#pragma once
// Game pages served over HTTP on 127.0.0.1 and run in vorel-player, as a
// page author tries them: each page writes what it saw with console.log
// and the test reads the lines back from standard output
// (linesStartingWith, player_process.h).

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/player/player_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace vorel::test {

// Serves files under /game/; "@ORIGIN@" in a file becomes the server's
// origin. POST /game/echo answers "echo " and the body. A page's own
// handler, when given, answers first: it returns true when it filled the
// reply. A file named to holdUntilReleased stops after its first byte until
// the page asks for /game/release.
class PageServer {
 public:
  using Files = std::map<std::string, std::string>;
  using Handler = std::function<bool(const HttpTestRequest&, HttpTestReply&)>;

  explicit PageServer(Files files, Handler handler = {});

  std::string entry() const { return server_.url("/game/index.html"); }
  const HttpTestServer& server() const { return server_; }
  // Lets replies held by holdAfterBytes go on (a handler may call it).
  void releaseHeld() { server_.releaseHeld(); }
  // Set before the page runs.
  void holdUntilReleased(const std::string& name) { held_.insert(name); }

 private:
  HttpTestReply reply(const HttpTestRequest& request);

  Files files_;
  std::set<std::string> held_;
  Handler handler_;
  HttpTestServer server_;
};

// Runs the page headless at 64x64 for `frames` frames with the console on;
// the data root is a folder in `dir`.
PlayerRun runPage(const std::string& entry, const TempDir& dir, int frames,
                  const std::vector<std::string>& extra = {});

}  // namespace vorel::test
