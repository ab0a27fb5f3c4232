#pragma once
// The local stand-ins of the operator backend and the publisher API
// (tests/standins/standins.py) as a child process of the test: started with
// extra arguments, their addresses read from the first line they write,
// their record of requests fetched over HTTP, stopped (and waited for) when
// the object goes. Standard input is a pipe the child watches, so the
// stand-ins end with the test however it ends.

#include <string>
#include <sys/types.h>
#include <vector>

namespace vorel::test {

struct StandInRequest {
  std::string service;  // "backend" or "publisher"
  std::string path;     // "/api/login", "Service/getkefu", ...
  std::vector<std::pair<std::string, std::string>> form;
  std::string field(const std::string& key) const;
};

class StandInsProcess {
 public:
  explicit StandInsProcess(const std::vector<std::string>& extraArguments = {});
  ~StandInsProcess();
  StandInsProcess(const StandInsProcess&) = delete;
  StandInsProcess& operator=(const StandInsProcess&) = delete;

  bool running() const { return pid_ > 0 && !backendUrl_.empty(); }
  // "http://127.0.0.1:PORT"
  const std::string& backendUrl() const { return backendUrl_; }
  // "127.0.0.1:PORT"
  const std::string& publisherHost() const { return publisherHost_; }
  // What the stand-ins received so far, in order.
  std::vector<StandInRequest> requests() const;
  // The requests to one path.
  std::vector<StandInRequest> requestsTo(const std::string& path) const;

 private:
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  std::string backendUrl_;
  std::string publisherHost_;
};

}  // namespace vorel::test
