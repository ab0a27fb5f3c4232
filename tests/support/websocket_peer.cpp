/*
 * Runs the Python WebSocket test server as a child process, tied to the test by two pipes. The
 * constructor waits for the child's first line, which carries its two port numbers. The input pipe
 * then stays open for the object's life, and closing it tells the child to stop.
 */
#include "tests/support/websocket_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace vorel::test {

WebSocketPeer::WebSocketPeer(const std::vector<std::string>& extraArgs) {
  int toChild[2];
  int fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0) return;
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return;
  }
  const std::string python = "/usr/bin/python3";
  const std::string script = sourceDir() + "/tests/runtime/websocket/websocket_test_server.py";
  std::vector<char*> argv = {const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str())};
  for (const std::string& arg : extraArgs) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Spawned rather than forked: the test process has threads.
  posix_spawn_file_actions_t actions;
  // The duplicates made here stay open in the child, while the close-on-exec originals vanish when
  // the program starts.
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  if (posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the child's ends: with the write end still open, the read
  // below would never see the end of a child that died.
  close(toChild[0]);
  close(fromChild[1]);
  input_ = toChild[1];
  FILE* output = fdopen(fromChild[0], "r");
  char line[128] = {0};
  if (pid_ > 0 && output && std::fgets(line, sizeof line, output)) {
    std::sscanf(line, "PORT %d %d", &port_, &rawPort_);
  }
  if (output) {
    // fclose also closes the descriptor, so it is closed by hand only when fdopen failed.
    std::fclose(output);
  } else {
    close(fromChild[0]);
  }
}

WebSocketPeer::~WebSocketPeer() {
  // The peer ends when its input closes.
  if (input_ >= 0) close(input_);
  waitForChild(pid_, std::chrono::seconds(2));
}

}  // namespace vorel::test
