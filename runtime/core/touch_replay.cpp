/*
 * Turns a text script of touches into events and plays them back as time passes. Parsing checks
 * the whole text before it replaces the stored list and rewinds the position; each feed then sends
 * on the events that have come due and remembers where it stopped. Call feed repeatedly with a
 * growing frame number and elapsed time.
 */
#include "runtime/core/touch_replay.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/core/touch_system.h"
#include "runtime/core/view_metrics.h"

namespace vorel {

namespace {

bool parseNumber(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old value would
  // reject a good number.
  errno = 0;
  double v = strtod(text.c_str(), &end);
  // The end check refuses partly numeric text such as "12x"; the finite check refuses "inf" and
  // "nan".
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool parseTime(const std::string& token, TouchReplayEvent* e) {
  double v = 0;
  if (token.size() > 1 && token[0] == 'f') {
    // "f12" means frame 12, while "f1.5" fails because frames are whole. A lone "f" matches
    // neither form.
    if (!parseNumber(token.substr(1), &v) || v < 0 || v != std::floor(v)) return false;
    e->byFrame = true;
  } else if (token.size() > 2 && token.compare(token.size() - 2, 2, "ms") == 0) {
    if (!parseNumber(token.substr(0, token.size() - 2), &v) || v < 0) return false;
    e->byFrame = false;
  } else {
    return false;
  }
  e->at = v;
  return true;
}

int32_t parseType(const std::string& token) {
  if (token == "down") return 0;
  if (token == "move") return 1;
  if (token == "up") return 2;
  if (token == "cancel") return 3;
  return -1;
}

}  // namespace

bool TouchReplay::loadFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return parse(text.str(), error, path);
}

bool TouchReplay::parse(const std::string& text, std::string* error, const std::string& name) {
  std::vector<TouchReplayEvent> events;
  std::istringstream lines(text);
  std::string line;
  int32_t number = 0;
  auto fail = [&](const std::string& reason) {
    if (error) *error = name + ":" + std::to_string(number) + ": " + reason;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string time, type, finger, x, y, extra;
    if (!(fields >> time) || time[0] == '#') continue;
    if (!(fields >> type >> finger >> x >> y)) return fail("expected TIME TYPE ID X Y");
    if (fields >> extra) return fail("unexpected text after Y: " + extra);
    TouchReplayEvent e;
    e.line = number;
    if (!parseTime(time, &e)) return fail("bad time '" + time + "' (f<frame> or <milliseconds>ms)");
    e.type = parseType(type);
    if (e.type < 0) return fail("bad type '" + type + "' (down, move, up or cancel)");
    double id = 0, px = 0, py = 0;
    // Up to 1e15 a double holds whole numbers exactly, so the cast below loses nothing.
    if (!parseNumber(finger, &id) || id < 0 || id != std::floor(id) || id > 1e15)
      return fail("bad finger id '" + finger + "'");
    if (!parseNumber(x, &px) || !parseNumber(y, &py)) return fail("bad position '" + x + " " + y + "'");
    e.finger = static_cast<int64_t>(id);
    e.x = static_cast<float>(px);
    e.y = static_cast<float>(py);
    events.push_back(e);
  }
  // Reached only when every line was valid; a failed parse leaves the earlier events and position
  // untouched.
  events_ = std::move(events);
  next_ = 0;
  return true;
}

size_t TouchReplay::feed(const ViewMetrics& view, const Sink& sink, uint64_t frame, double elapsedMs) {
  float scale = view.getDevicePixelRatio();
  // Written as a negation so that NaN also falls back to 1.
  if (!(scale > 0)) scale = 1.0f;
  size_t fed = 0;
  while (next_ < events_.size()) {
    const TouchReplayEvent& e = events_[next_];
    bool due = e.byFrame ? static_cast<double>(frame) >= e.at : elapsedMs >= e.at;
    // Events play in file order, so one that is not due holds back those after it: with "f10"
    // before "5ms", nothing is fed at frame 3 even after 20 ms.
    if (!due) break;
    // Advanced before the sink runs, so a nested feed would continue with the next event instead
    // of repeating this one.
    ++next_;
    // With ratio 2, position (100, 50) is sent as (200, 100). The time is that of this feed in
    // seconds, so events fed together share it.
    sink(e.type, static_cast<uint64_t>(e.finger), e.x * scale, e.y * scale, elapsedMs / 1000.0);
    ++fed;
  }
  return fed;
}

size_t TouchReplay::feed(TouchSystem& touch, uint64_t frame, double elapsedMs) {
  return feed(
      touch.view(), [&touch](int32_t type, uint64_t finger, float x, float y, double seconds) {
        // Each event travels alone in a buffer of one touch, which keeps the file order between
        // fingers.
        TouchEventBuffer buffer(1);
        buffer.set(0, finger, x, y, seconds);
        switch (type) {
          case 0: touch.touchesBegan(buffer); break;
          case 1: touch.touchesMoved(buffer); break;
          case 2: touch.touchesEnded(buffer); break;
          default: touch.touchesCancelled(buffer); break;
        }
      },
      frame, elapsedMs);
}

}  // namespace vorel
