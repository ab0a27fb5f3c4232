// Reachability from the routing table: a default route means the internet
// may be reached.

#include "runtime/net/reachability.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"

namespace vorel {

// The switch takes a plain int32_t, so a number outside the enum is legal input and falls to
// "Error". The results are string literals, so callers may keep the pointer.
const char* networkStatusName(int32_t status) {
  switch (status) {
    case NotReachable: return "NotReachable";
    case ReachableViaWWAN: return "ReachableViaWWAN";
    case ReachableViaWiFi: return "ReachableViaWiFi";
    default: return "Error";
  }
}

std::string describeReachabilityFlags(uint32_t flags) {
  // Yields a flag's letter or '-', so the text is always ten characters long and columns line up
  // between log lines. For example 0x20002 (reachable and direct) gives "-R ------d".
  auto mark = [flags](uint32_t flag, char c) { return (flags & flag) ? c : '-'; };
  std::string text;
  text += mark(kReachIsWWAN, 'W');
  text += mark(kReachReachable, 'R');
  text += ' ';
  text += mark(kReachTransientConnection, 't');
  text += mark(kReachConnectionRequired, 'c');
  text += mark(kReachConnectionOnTraffic, 'C');
  text += mark(kReachInterventionRequired, 'i');
  text += mark(kReachConnectionOnDemand, 'D');
  text += mark(kReachIsLocalAddress, 'l');
  text += mark(kReachIsDirect, 'd');
  return text;
}

NetworkStatus networkStatusForFlags(uint32_t flags) {
  logMessage(LOG_DEBUG, "Reachability Flag Status: %s", describeReachabilityFlags(flags).c_str());
  // Without the reachable flag nothing else counts. The cellular test follows and comes before the
  // connection flags, so a cellular link is reported as such even when a connection is still
  // required.
  if (!(flags & kReachReachable)) return NotReachable;
  if (flags & kReachIsWWAN) return ReachableViaWWAN;
  bool onTrafficOrDemand = flags & (kReachConnectionOnTraffic | kReachConnectionOnDemand);
  // A required connection is tolerated only if it comes up by itself, on traffic or on demand,
  // with no intervention. So 0x6 (reachable, connection required) is NotReachable, 0x26 (on demand
  // as well) is ReachableViaWiFi, and 0x36 (intervention too) is NotReachable again.
  if ((flags & kReachInterventionRequired) || !onTrafficOrDemand) {
    return (flags & kReachConnectionRequired) ? NotReachable : ReachableViaWiFi;
  }
  return ReachableViaWiFi;
}

namespace {

// Interfaces of cellular modems and point-to-point links.
bool isCellularInterface(const std::string& name) {
  for (const char* prefix : {"wwan", "ppp", "rmnet", "ccmni"}) {
    // Compares just the first characters, so "ppp0" matches "ppp". A name shorter than the prefix
    // never matches.
    if (name.compare(0, strlen(prefix), prefix) == 0) return true;
  }
  return false;
}

// Flags of the default route in a /proc/net/route table; 0 without one.
uint32_t flagsFromRouteTable(const std::string& path) {
  FILE* file = fopen(path.c_str(), "r");
  if (!file) return 0;
  char line[512];
  uint32_t flags = 0;
  bool header = true;
  while (fgets(line, sizeof line, file)) {
    // The first line holds the column titles and is no route.
    if (header) {
      header = false;
      continue;
    }
    char iface[64];
    unsigned destination = 0, gateway = 0, routeFlags = 0, mask = 0;
    int refs = 0, use = 0, metric = 0;
    // The width 63 leaves room for the terminating NUL in iface. A line that doesn't yield all
    // eight fields is skipped, so the values used below are set by this row.
    if (sscanf(line, "%63s %x %x %x %d %d %d %x", iface, &destination, &gateway, &routeFlags, &refs, &use, &metric,
               &mask) != 8) {
      continue;
    }
    const unsigned kRouteUp = 0x1;
    if (destination != 0 || mask != 0 || !(routeFlags & kRouteUp) || strcmp(iface, "lo") == 0) continue;
    // The first row that passes decides. A gateway of 0 means the link itself leads out, so a ppp0
    // row without one gives 0x2 | 0x20000 | 0x40000 = 0x60002.
    flags = kReachReachable;
    if (gateway == 0) flags |= kReachIsDirect;
    if (isCellularInterface(iface)) flags |= kReachIsWWAN;
    break;
  }
  fclose(file);
  return flags;
}

}  // namespace

ReachabilityMonitor::ReachabilityMonitor(ReachabilitySource source) : source_(std::move(source)) {
  RunLoop::main();  // made first, so it is there for every change this monitor posts
  {
    // The status is worked out before the thread starts, so status() is meaningful as soon as
    // construction ends. No observer hears of this first reading.
    std::lock_guard<std::mutex> lock(mutex_);
    lastFlags_ = source_.forcedFlags ? *source_.forcedFlags : flagsFromRouteTable(source_.routeFile);
    status_ = networkStatusForFlags(lastFlags_);
  }
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  routeSocket_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  // A failed socket or bind isn't fatal: routeSocket_ stays at -1 and the watcher relies on its
  // time-out alone.
  if (routeSocket_ >= 0) {
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV4_IFADDR;
    if (bind(routeSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(routeSocket_);
      routeSocket_ = -1;
    }
  }
  if (routeSocket_ < 0) logMessage(LOG_INFO, "no routing notifications; reachability is polled");
  // Started last, since the thread at once uses the descriptors and the source set up above.
  watcher_ = std::thread([this] { watch(); });
}

ReachabilityMonitor::~ReachabilityMonitor() {
  // Set before the write, so that the thread finds it true when the eventfd wakes it.
  stopping_ = true;
  uint64_t one = 1;
  if (stopFd_ >= 0 && write(stopFd_, &one, sizeof one) < 0) {
    // The thread still ends at its next poll time-out.
  }
  // The join must precede the closes, because the thread polls and reads these descriptors until
  // it ends.
  if (watcher_.joinable()) watcher_.join();
  if (routeSocket_ >= 0) close(routeSocket_);
  if (stopFd_ >= 0) close(stopFd_);
}

int ReachabilityMonitor::addObserver(ChangeCallback observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Numbers start at 1 and aren't reused on removal, which leaves 0 free for NetworkStateListener
  // to mean no observer.
  observers_.emplace_back(++lastToken_, std::move(observer));
  return lastToken_;
}

void ReachabilityMonitor::removeObserver(int token) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void ReachabilityMonitor::forceFlags(std::optional<uint32_t> flags) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    source_.forcedFlags = flags;
  }
  // Called after the lock's block has ended: checkNow takes the same non-recursive mutex and would
  // deadlock otherwise.
  checkNow();
}

void ReachabilityMonitor::readRoutesFrom(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // While forced flags are set the path is stored but not read; it takes effect once they are
    // cleared.
    source_.routeFile = path.empty() ? ReachabilitySource().routeFile : path;
  }
  checkNow();
}

// Reads the flags; a changed status is stored and reported.
void ReachabilityMonitor::checkNow() {
  // Held through reading and posting, so checks from the watcher and from other threads can't
  // interleave and post changes out of order.
  std::lock_guard<std::mutex> lock(mutex_);
  uint32_t flags = source_.forcedFlags ? *source_.forcedFlags : flagsFromRouteTable(source_.routeFile);
  // Unchanged flags end here, which also keeps the periodic check from logging each time.
  if (flags == lastFlags_) return;
  lastFlags_ = flags;
  NetworkStatus next = networkStatusForFlags(flags);
  // Different flags can mean the same status: going from 0x2 to 0x20002 stays ReachableViaWiFi,
  // and nobody is told.
  if (next == status_.load()) return;
  status_ = next;
  // Changes are heard on the main run loop, as every other event.
  for (const auto& [token, observer] : observers_) RunLoop::main().post([observer, next] { observer(next); });
}

void ReachabilityMonitor::watch() {
  const int kPollMs = 5000;
  while (!stopping_) {
    // poll ignores a negative descriptor, so without an eventfd the wait simply runs to its
    // time-out.
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {routeSocket_, POLLIN, 0}};
    int count = routeSocket_ >= 0 ? 2 : 1;
    int ready = poll(fds, count, kPollMs);
    if (stopping_) break;
    if (ready > 0 && count == 2 && (fds[1].revents & POLLIN)) {
      char buffer[8192];
      // The messages only signal that something changed; their content is dropped because checkNow
      // reads the table afresh. Left unread, they would make the next poll return at once.
      while (recv(routeSocket_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
      }
    }
    checkNow();
  }
}

NetworkStateListener::NetworkStateListener(std::shared_ptr<ReachabilityMonitor> monitor)
    : monitor_(std::move(monitor)) {}

NetworkStateListener::~NetworkStateListener() { setNetworkStatusChangeCallback(nullptr); }

NetworkStatus NetworkStateListener::getNetworkStatus() const { return monitor_->status(); }

void NetworkStateListener::setNetworkStatusChangeCallback(ChangeCallback callback) {
  // The old observer goes before the new one is added, so one listener never has two registered.
  // An empty callback just removes, which is how the destructor uses it.
  if (callbackToken_ != 0) monitor_->removeObserver(callbackToken_);
  callbackToken_ = callback ? monitor_->addObserver(std::move(callback)) : 0;
}

}  // namespace vorel
