// The hand-over of URLs from a later launch to the application already
// running: delivered whole and in order, one listener per place, a socket
// left behind is replaced, and what is not a URL of fitting size is
// dropped instead of reaching the channel SDK.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/url_handoff.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// A client that sends raw bytes, as a hostile local program could.
void sendRaw(const std::string& path, const std::string& bytes) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  close(fd);
}

TEST(UrlHandoff, ALaterLaunchHandsItsUrlsOver) {
  test::TempDir dir;
  const std::string path = dir.file("app.sock");
  UrlHandoff running;
  ASSERT_TRUE(running.listen(path));
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "other users must not reach the socket";

  EXPECT_TRUE(UrlHandoff::someoneListens(path));
  UrlHandoff second;
  EXPECT_FALSE(second.listen(path)) << "one application per place";

  EXPECT_TRUE(UrlHandoff::handOver(path, "MelbixAliPayScheme13://safepay/?result=1"));
  EXPECT_TRUE(UrlHandoff::handOver(path, "MelbixAliPayScheme13://MELBIX_QUICK&a&b"));
  EXPECT_EQ(running.poll(), (std::vector<std::string>{"MelbixAliPayScheme13://safepay/?result=1",
                                                      "MelbixAliPayScheme13://MELBIX_QUICK&a&b"}));
  EXPECT_TRUE(running.poll().empty());
}

TEST(UrlHandoff, WhatIsNoFittingUrlIsDropped) {
  test::TempDir dir;
  const std::string path = dir.file("app.sock");
  UrlHandoff running;
  ASSERT_TRUE(running.listen(path));
  EXPECT_FALSE(UrlHandoff::handOver(path, "x://" + std::string(UrlHandoff::kMaxUrlBytes, 'a')));
  const std::vector<std::string> hostile = {
      "x://" + std::string(UrlHandoff::kMaxUrlBytes + 100, 'a') + "\n",
      "no url here\n",
      "x://with space\n",
      std::string("x://\x01\x02\n", 7),
      "x://unfinished",
      "",
  };
  for (const std::string& bytes : hostile) sendRaw(path, bytes);
  sendRaw(path, "x://after-the-rest\n");
  EXPECT_EQ(running.poll(), std::vector<std::string>{"x://after-the-rest"});
}

TEST(UrlHandoff, ASocketLeftBehindIsReplaced) {
  test::TempDir dir;
  const std::string path = dir.file("app.sock");
  {
    // An instance that ended without removing its socket.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  EXPECT_FALSE(UrlHandoff::someoneListens(path));
  EXPECT_FALSE(UrlHandoff::handOver(path, "x://nobody"));
  UrlHandoff running;
  ASSERT_TRUE(running.listen(path));
  EXPECT_TRUE(UrlHandoff::handOver(path, "x://now"));
  EXPECT_EQ(running.poll(), std::vector<std::string>{"x://now"});
}

}  // namespace
}  // namespace vorel
