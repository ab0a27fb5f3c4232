#pragma once
// One running application per data root takes the URLs later launches
// were opened with: the desktop starts the program again with the URL of
// a return (the payment provider, the companion app), and that launch
// hands the URL over to the instance already running and ends.
//
// The running instance listens on a Unix socket in the data root, which
// only the same user can reach (the socket is made with mode 0600). A
// message is one URL ended by a line feed, at most kMaxUrlBytes; anything
// longer, unfinished or not text is dropped with a log line. Main thread;
// poll() never blocks.

#include <chrono>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"

namespace vorel {

class UrlHandoff {
 public:
  static constexpr size_t kMaxUrlBytes = 8192;

  UrlHandoff() = default;
  ~UrlHandoff();
  UrlHandoff(const UrlHandoff&) = delete;
  UrlHandoff& operator=(const UrlHandoff&) = delete;

  // "<data root>/vorel-app.sock"
  static std::string socketPath(const AppFolders& folders);

  // Listens at the path; a socket left by an instance that is gone is
  // replaced. False when another instance listens there, or with a log
  // line when no socket can be made.
  bool listen(const std::string& path);
  // Whether an instance listens at the path.
  static bool someoneListens(const std::string& path);
  // Hands the URL to the instance listening at the path; false when none
  // took it.
  static bool handOver(const std::string& path, const std::string& url);

  // The URLs received completely since the last call, in order.
  std::vector<std::string> poll();

 private:
  struct Pending {
    int fd = -1;
    std::string bytes;
    std::chrono::steady_clock::time_point since;
  };
  int listenFd_ = -1;
  std::string path_;
  std::vector<Pending> pending_;
};

}  // namespace vorel
