/*
 * Answers requests in a fixed order: the page's own handler, the echo and release paths, the file
 * map, then a 404. runPage starts the player on an entry address and returns what it printed.
 */
#include "tests/player/page_server.h"

#include <utility>

namespace vorel::test {

// server_ is declared last, so files_, held_ and handler_ are already built when it can first call
// reply through the captured this.
PageServer::PageServer(Files files, Handler handler)
    : files_(std::move(files)),
      handler_(std::move(handler)),
      server_([this](const HttpTestRequest& request) { return reply(request); }) {}

HttpTestReply PageServer::reply(const HttpTestRequest& request) {
  HttpTestReply reply;
  if (handler_ && handler_(request, reply)) return reply;
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (path == "/game/echo") {
    reply.body = "echo " + request.body;
    return reply;
  }
  if (path == "/game/release") {
    releaseHeld();
    reply.body = "released";
    return reply;
  }
  // substr(6) drops "/game/", so "/game/a.json" looks up "a.json"; a path without that prefix ends
  // in the 404.
  auto it = path.rfind("/game/", 0) == 0 ? files_.find(path.substr(6)) : files_.end();
  if (it == files_.end()) {
    reply.status = 404;
    reply.body = "not here";
    return reply;
  }
  reply.body = it->second;
  if (held_.count(it->first)) reply.holdAfterBytes = 1;
  const std::string origin = server_.url("");
  for (size_t at; (at = reply.body.find("@ORIGIN@")) != std::string::npos;) reply.body.replace(at, 8, origin);
  if (path.ends_with(".json")) reply.header("Content-Type", "application/json; charset=utf-8");
  if (path.ends_with(".dat")) reply.header("Content-Type", "application/octet-stream");
  return reply;
}

PlayerRun runPage(const std::string& entry, const TempDir& dir, int frames, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--headless", "--size", "64x64", "--frames", std::to_string(frames), "--console"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(entry);
  return runPlayer(args, dir.file("home"));
}

}  // namespace vorel::test
