/*
 * Passes a URL from one process to another over a Unix stream socket. The sending side needs only
 * the static handOver, which connects, writes one line and closes. The receiving side calls listen
 * once and then poll again and again; messages that have not fully arrived wait in pending_
 * between polls. listenFd_ stays -1 until listen has succeeded, and until then poll returns
 * nothing and the destructor leaves the socket file alone.
 */
#include "app/url_handoff.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"

namespace vorel {

namespace {

// A sender has this long to finish its message.
constexpr auto kMessageTime = std::chrono::seconds(2);

// The length test keeps one byte for the closing zero that memset left: with Linux's 108-byte
// sun_path, 107 characters still fit.
bool addressFor(const std::string& path, sockaddr_un* address) {
  memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  memcpy(address->sun_path, path.c_str(), path.size());
  return true;
}

int connectTo(const std::string& path) {
  sockaddr_un address;
  if (!addressFor(path, &address)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A URL as it may be handed on: printable ASCII without spaces.
bool isUrlText(const std::string& text) {
  if (text.empty() || text.find("://") == std::string::npos) return false;
  for (unsigned char c : text) {
    // Bytes of non-ASCII UTF-8 start at 0x80, so such characters pass only when percent-encoded.
    if (c <= 0x20 || c >= 0x7f) return false;
  }
  return true;
}

}  // namespace

UrlHandoff::~UrlHandoff() {
  for (Pending& pending : pending_) close(pending.fd);
  if (listenFd_ >= 0) {
    close(listenFd_);
    unlink(path_.c_str());
  }
}

std::string UrlHandoff::socketPath(const AppFolders& folders) { return folders.root() + "/vorel-app.sock"; }

// The probe connects and sends nothing, which the listening instance's poll logs as an unfinished
// hand-over.
bool UrlHandoff::someoneListens(const std::string& path) {
  int fd = connectTo(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool UrlHandoff::listen(const std::string& path) {
  sockaddr_un address;
  if (!addressFor(path, &address)) {
    logMessage(LOG_WARNING, "no URL hand-over: the socket path is too long (%zu bytes)", path.size());
    return false;
  }
  // Must come before the unlink, which would otherwise cut a live instance off from later
  // launches.
  if (someoneListens(path)) return false;
  // Nobody answers there: a socket left by an instance that ended.
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // bind creates the socket file with the rights umask leaves, here none for group and others. The
  // mask belongs to the whole process, so it is put back at once.
  mode_t previous = umask(0077);
  bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  umask(previous);
  if (!bound || ::listen(fd, 8) != 0) {
    logMessage(LOG_WARNING, "no URL hand-over: %s", strerror(errno));
    close(fd);
    return false;
  }
  listenFd_ = fd;
  path_ = path;
  return true;
}

bool UrlHandoff::handOver(const std::string& path, const std::string& url) {
  // The line feed counts too: 8191 bytes of URL make a message of 8192, the most poll accepts.
  if (url.size() >= kMaxUrlBytes) return false;
  int fd = connectTo(path);
  if (fd < 0) return false;
  std::string message = url + "\n";
  size_t sent = 0;
  while (sent < message.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the program.
    ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  close(fd);
  // True means the whole message was written to the socket; poll may still drop it on the other
  // side.
  return sent == message.size();
}

std::vector<std::string> UrlHandoff::poll() {
  std::vector<std::string> urls;
  if (listenFd_ < 0) return urls;
  for (;;) {
    // Accepted sockets do not inherit the listener's non-blocking mode on Linux, so it is asked
    // for again to keep the reads below from waiting.
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    pending_.push_back({fd, {}, std::chrono::steady_clock::now()});
  }
  const auto now = std::chrono::steady_clock::now();
  for (size_t i = 0; i < pending_.size();) {
    Pending& pending = pending_[i];
    char buffer[1024];
    bool done = false;
    for (;;) {
      ssize_t n = read(pending.fd, buffer, sizeof buffer);
      if (n > 0) {
        pending.bytes.append(buffer, static_cast<size_t>(n));
        if (pending.bytes.size() > kMaxUrlBytes) {
          logMessage(LOG_WARNING, "a handed-over URL longer than %zu bytes was dropped", kMaxUrlBytes);
          done = true;
          break;
        }
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      done = true;  // the sender closed (or the read failed)
      break;
    }
    size_t end = pending.bytes.find('\n');
    // A sender that closed right after its line feed has already set done, yet its URL is still
    // taken. Anything after the first line feed is ignored.
    if (end != std::string::npos && pending.bytes.size() <= kMaxUrlBytes) {
      std::string url = pending.bytes.substr(0, end);
      if (isUrlText(url)) {
        urls.push_back(url);
      } else {
        logMessage(LOG_WARNING, "a handed-over message that is no URL was dropped");
      }
      done = true;
    } else if (done ? pending.bytes.size() <= kMaxUrlBytes : now - pending.since > kMessageTime) {
      // Reached when the sender closed without a line feed, or is still connected after
      // kMessageTime without having sent one.
      logMessage(LOG_WARNING, "an unfinished URL hand-over was dropped");
      done = true;
    }
    if (done) {
      close(pending.fd);
      // Erasing moves the next entry to index i, so i advances only when the entry stays.
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return urls;
}

}  // namespace vorel
