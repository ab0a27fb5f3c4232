#include "tests/support/stand_ins_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace vorel::test {

namespace {

// One GET over a plain socket; the body, or "" when nothing came.
std::string httpGet(int port, const std::string& path) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  // A stand-in that stopped answering fails the test instead of hanging it.
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[8192];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) response.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  size_t bodyStart = response.find("\r\n\r\n");
  return bodyStart == std::string::npos ? std::string() : response.substr(bodyStart + 4);
}

int portOf(const std::string& address) {
  size_t colon = address.rfind(':');
  return colon == std::string::npos ? 0 : atoi(address.c_str() + colon + 1);
}

}  // namespace

std::string StandInRequest::field(const std::string& key) const {
  for (const auto& [name, value] : form) {
    if (name == key) return value;
  }
  return {};
}

StandInsProcess::StandInsProcess(const std::vector<std::string>& extraArguments) {
  int in[2];
  int out[2];
  // Close-on-exec: a child started later (another stand-in, a program
  // under test) must not hold this one's input open past its end.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  std::vector<std::string> argv{"/usr/bin/python3", sourceDir() + "/tests/standins/standins.py", "--stop-on-eof"};
  argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
  std::vector<char*> raw;
  for (auto& arg : argv) raw.push_back(arg.data());
  raw.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execv(raw[0], raw.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  stdinFd_ = in[1];
  if (pid_ < 0) {
    close(out[0]);
    return;
  }
  // The first line names the addresses; reading it waits for the servers
  // to listen (or for the child to fail, which closes the pipe).
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  rapidjson::Document json;
  json.Parse(line.c_str());
  if (!json.HasParseError() && json.IsObject() && json.HasMember("backend") && json.HasMember("publisher")) {
    backendUrl_ = json["backend"].GetString();
    publisherHost_ = json["publisher"].GetString();
  } else {
    fprintf(stderr, "stand-ins did not start: %s\n", line.c_str());
  }
}

StandInsProcess::~StandInsProcess() {
  // The stand-ins stop when their standard input closes. No signal on top:
  // a SIGTERM landing just as they notice the end of input once left them
  // (and the test waiting on them) stuck for good.
  if (stdinFd_ >= 0) close(stdinFd_);
  waitForChild(pid_, std::chrono::seconds(5));
}

std::vector<StandInRequest> StandInsProcess::requests() const {
  std::vector<StandInRequest> list;
  if (!running()) return list;
  rapidjson::Document json;
  std::string body = httpGet(portOf(backendUrl_), "/_requests");
  json.Parse(body.c_str());
  if (json.HasParseError() || !json.IsArray()) return list;
  for (const auto& item : json.GetArray()) {
    if (!item.IsObject() || !item.HasMember("form") || !item["form"].IsObject()) continue;
    StandInRequest request;
    request.service = item["service"].GetString();
    request.path = item["path"].GetString();
    for (const auto& member : item["form"].GetObject()) {
      if (member.value.IsString()) request.form.emplace_back(member.name.GetString(), member.value.GetString());
    }
    list.push_back(std::move(request));
  }
  return list;
}

std::vector<StandInRequest> StandInsProcess::requestsTo(const std::string& path) const {
  std::vector<StandInRequest> matching;
  for (auto& request : requests()) {
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

}  // namespace vorel::test
