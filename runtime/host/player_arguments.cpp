/*
 * Turns the command line into PlayerArguments, and the entry named there into what the player
 * opens. parsePlayerArguments walks argv once and hands each flag to the apply function of its
 * kFlags row, which checks the text and stores the result; playerUsage prints the same rows.
 * resolvePlayerEntry is a separate, later step that takes the entry string and is the one that
 * looks at the file system. Failures come back as false with the reason in the error string, and a
 * failed parse leaves the flags stored before it in place.
 */
#include "runtime/host/player_arguments.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/core/util/log_level.h"

namespace vorel {

namespace {

// One flag: the parser reads it and the help text shows it from this row.
struct Flag {
  const char* name;
  const char* value;  // what it takes; null for a switch
  const char* what;
  // Help text only: the values a run starts with are the member initialisers of PlayerArguments,
  // so a changed default has to be changed here too. An empty string leaves the default out of the
  // help line.
  const char* byDefault;
  const char* examples;
  // Stores the value; false with a one-line reason for a bad value.
  bool (*apply)(const char* value, PlayerArguments* args, std::string* error);
};

// Tested on the long that strtol returns, before the cast to int, so a huge number cannot wrap
// into the range.
bool isViewSide(long points) { return points >= 16 && points <= 8192; }

// One side of the view from a flag's value (whole points, 16..8192).
bool viewSide(const char* flag, const char* value, int* side, std::string* error) {
  char* end = nullptr;
  long points = strtol(value, &end, 10);
  // Refuses text without a leading number, text with something after it ("480px") and numbers out
  // of range. On overflow strtol returns the largest or smallest long, which the range test
  // refuses as well.
  if (end == value || *end != '\0' || !isViewSide(points)) {
    *error = std::string(flag) + " wants a number of points (16..8192), not \"" + value + "\"";
    return false;
  }
  *side = static_cast<int>(points);
  return true;
}

// The flags in the order --help lists them.
const Flag kFlags[] = {
    {"--headless", nullptr, "no window, even when a display exists",
     "a window when DISPLAY or WAYLAND_DISPLAY is set, else headless", "--headless",
     [](const char*, PlayerArguments* a, std::string*) { return a->headless = true; }},
    {"--frames", "N", "stop after N frames and exit", "run until the window is closed or Ctrl+C",
     "--frames 120, --frames 0",
     [](const char* v, PlayerArguments* a, std::string* error) {
       char* end = nullptr;
       long n = strtol(v, &end, 10);
       // Zero is a valid count, while negative numbers are refused because -1 in the field stands
       // for no limit.
       if (end == v || *end != '\0' || n < 0) {
         *error = std::string("--frames wants a count, not \"") + v + "\"";
         return false;
       }
       a->frames = n;
       return true;
     }},
    {"--screenshot", "FILE", "write the last presented frame to FILE as PNG at the end", "none",
     "--screenshot shot.png",
     [](const char* v, PlayerArguments* a, std::string*) {
       a->screenshot = v;
       return true;
     }},
    {"--frames-dir", "DIR", "write every presented frame as DIR/frame_NNNNN.png (DIR is created)", "none",
     "--frames-dir /tmp/frames",
     [](const char* v, PlayerArguments* a, std::string*) {
       a->framesDir = v;
       return true;
     }},
    {"--ticks-file", "FILE",
     "keep FILE holding the number of frame ticks so far, drawn or not (for tools that wait on the loop)", "none",
     "--ticks-file /tmp/ticks",
     [](const char* v, PlayerArguments* a, std::string*) {
       a->ticksFile = v;
       return true;
     }},
    {"--console", nullptr, "echo the game's console lines to standard output (the runtime's own log stays on standard error)",
     "off", "--console",
     [](const char*, PlayerArguments* a, std::string*) { return a->console = true; }},
    {"--log-level", "L", "lowest level of the runtime's log: DEBUG, INFO, WARNING, ERROR, ALWAYS or 0..4",
     "WARNING", "--log-level DEBUG, --log-level 3",
     [](const char* v, PlayerArguments* a, std::string* error) {
       a->logLevel = parseLogLevel(v);
       // A negative result means the text named no level; it must not pass, since -1 in this field
       // means that no level was given.
       if (a->logLevel >= 0) return true;
       *error = std::string("unknown log level \"") + v + "\"";
       return false;
     }},
    {"--touches", "FILE", "replay timed touches from FILE, one per line: TIME(fN or Nms, from the page's load) down|move|up|cancel "
     "FINGER X Y",
     "none", "--touches taps.txt (with a line such as: f10 down 0 30 20)",
     [](const char* v, PlayerArguments* a, std::string*) {
       a->touches = v;
       return true;
     }},
    {"--bundle", "DIR", "the application bundle folder (Info.plist, the game's assets)",
     "the bundle folder next to the program", "--bundle ./bundle",
     [](const char* v, PlayerArguments* a, std::string*) {
       a->bundle = v;
       return true;
     }},
    {"--size", "WxH", "the view's size in points, each side 16..8192", "960x640", "--size 480x320, --size 640x960",
     [](const char* v, PlayerArguments* a, std::string* error) {
       char* end = nullptr;
       // For "480x320" the first strtol gives 480 and stops at the x, and the second reads 320 up
       // to the end of the text. For "480" alone h stays 0, which the range test below refuses.
       long w = strtol(v, &end, 10);
       long h = 0;
       if (end != v && (*end == 'x' || *end == 'X')) {
         const char* rest = end + 1;
         h = strtol(rest, &end, 10);
         if (end == rest) h = 0;
       }
       // Both sides are checked before either is stored, so a bad height does not leave a new
       // width behind.
       if (!isViewSide(w) || !isViewSide(h) || *end != '\0') {
         *error = std::string("--size wants WIDTHxHEIGHT (16..8192), not \"") + v + "\"";
         return false;
       }
       a->width = static_cast<int>(w);
       a->height = static_cast<int>(h);
       return true;
     }},
    {"--width", "W", "the view's width in points, 16..8192 (as vorel-app's --width)", "960", "--width 480",
     [](const char* v, PlayerArguments* a, std::string* error) { return viewSide("--width", v, &a->width, error); }},
    {"--height", "H", "the view's height in points, 16..8192", "640", "--height 320",
     [](const char* v, PlayerArguments* a, std::string* error) { return viewSide("--height", v, &a->height, error); }},
    {"--mode", "N", "the runtime mode: 0 web game, 1 mini-game, 2 local package",
     "a folder or package with a game.js and no index.html runs as a mini-game, another package as a local "
     "package, anything else as a web game",
     "--mode 1, --mode 2",
     [](const char* v, PlayerArguments* a, std::string* error) {
       // Compared as whole strings, so "01" or "1x" is refused and the first character alone gives
       // the number below.
       if (strcmp(v, "0") != 0 && strcmp(v, "1") != 0 && strcmp(v, "2") != 0) {
         *error = std::string("--mode wants 0, 1 or 2, not \"") + v + "\"";
         return false;
       }
       a->mode = v[0] - '0';
       return true;
     }},
    {"--gl-batch", nullptr, "send the game's WebGL and 2D calls through the GL batch, as a game's nativeGLBatch option does",
     "off", "--gl-batch",
     [](const char*, PlayerArguments* a, std::string*) { return a->glBatch = true; }},
    {"--help", nullptr, "print this help and exit (also -h)", "", "--help",
     [](const char*, PlayerArguments* a, std::string*) { return a->help = true; }},
};

const Flag* findFlag(const std::string& name) {
  if (name == "-h") return findFlag("--help");
  // The whole argument has to match: "--width=480" finds no row, as a value is a separate
  // argument.
  for (const Flag& flag : kFlags) {
    if (name == flag.name) return &flag;
  }
  return nullptr;
}

bool isDirectory(const std::string& path) {
  // stat follows symbolic links, so a link to a folder counts as a folder.
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool hasZipExtension(const std::string& path) {
  return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".zip") == 0;
}

// realpath of an existing path; "" when it cannot be had.
std::string absolutePath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence the free below once it
  // is copied.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return "";
  std::string result = real;
  free(real);
  return result;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a file URL (file:///a/b or file://localhost/a/b, its
// %XX escapes decoded); false for another host or a path that decodes to
// a NUL.
bool filePathOfUrl(const std::string& url, std::string* path, std::string* error) {
  std::string rest = url.substr(strlen("file://"));
  size_t slash = rest.find('/');
  std::string host = slash == std::string::npos ? rest : rest.substr(0, slash);
  if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) {
    *error = "a file URL of another host (" + host + ") cannot be opened";
    return false;
  }
  if (slash == std::string::npos) {
    *error = "the file URL " + url + " names no path";
    return false;
  }
  std::string encoded = rest.substr(slash);
  // Query and fragment are cut before decoding, so an encoded %3F or %23 remains part of the file
  // name.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  path->clear();
  for (size_t i = 0; i < encoded.size(); ++i) {
    int hi = 0, lo = 0;
    // Both digits must lie within the string and be hexadecimal; otherwise the percent sign is
    // kept as an ordinary character. "%20" gives 2 * 16 + 0 = 32, a space.
    if (encoded[i] == '%' && i + 2 < encoded.size() &&
        (hi = hexValue(encoded[i + 1])) >= 0 && (lo = hexValue(encoded[i + 2])) >= 0) {
      char c = static_cast<char>(hi * 16 + lo);
      // A NUL would end the path early in the C calls that take it, and another file than the one
      // named would be opened.
      if (c == '\0') {
        *error = "the file URL " + url + " holds an encoded NUL";
        return false;
      }
      path->push_back(c);
      i += 2;
    } else {
      path->push_back(encoded[i]);
    }
  }
  return true;
}

}  // namespace

bool parsePlayerArguments(int argc, const char* const* argv, PlayerArguments* args, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A lone "-" is not treated as a flag but as the entry.
    if (a.size() > 1 && a[0] == '-') {
      const Flag* flag = findFlag(a);
      if (!flag) {
        *error = "unknown option " + a;
        return false;
      }
      const char* value = nullptr;
      if (flag->value) {
        if (i + 1 >= argc) {
          *error = a + " needs a value (" + flag->value + ")";
          return false;
        }
        // Taken as it stands, even with a leading dash: "--frames -5" reaches the flag's own check
        // and is refused there. The increment keeps the loop from reading the value again as an
        // entry.
        value = argv[++i];
      }
      // Rows are applied in command-line order, so a flag given twice keeps its last value, and
      // --width after --size replaces just the width.
      if (!flag->apply(value, args, error)) return false;
    } else if (args->entry.empty()) {
      args->entry = a;
    } else {
      *error = "more than one entry (" + args->entry + " and " + a + ")";
      return false;
    }
  }
  if (args->entry.empty() && !args->help) {
    *error = "no entry URL, page or game folder given";
    return false;
  }
  return true;
}

std::string playerUsage() {
  std::string text =
      "usage: vorel-player [options] <game folder | page.html | game package (.zip) | http(s):// or file:// URL>\n"
      "  a folder runs its index.html and a page file runs itself, each reading the game's files from its folder;\n"
      "  a package runs its index.html in local-package mode; e.g. vorel-player samples/game, vorel-player ./game/page.html\n"
      "options:\n";
  // The column is as wide as the longest flag with its value: "--screenshot FILE" takes 12 + 1 + 4
  // = 17 characters.
  size_t width = 0;
  for (const Flag& flag : kFlags) {
    width = std::max(width, strlen(flag.name) + (flag.value ? strlen(flag.value) + 1 : 0));
  }
  for (const Flag& flag : kFlags) {
    std::string head = flag.name;
    if (flag.value) head += std::string(" ") + flag.value;
    // The unsigned subtraction cannot wrap, because the width was measured over these same heads.
    // With a width of 17, "--mode N" gets 17 - 8 + 2 = 11 spaces.
    text += "  " + head + std::string(width - head.size() + 2, ' ') + flag.what;
    if (*flag.byDefault) text += std::string(" (default: ") + flag.byDefault + ")";
    text += std::string("; e.g. ") + flag.examples + "\n";
  }
  return text;
}

bool resolvePlayerEntry(const std::string& given, PlayerEntry* entry, std::string* error) {
  *entry = PlayerEntry();
  std::string path = given;
  if (strncasecmp(given.c_str(), "file://", 7) == 0) {
    if (!filePathOfUrl(given, &path, error)) return false;
  } else if (given.find("://") != std::string::npos) {
    // A URL of the network: the runtime fetches it as given.
    entry->url = given;
    return true;
  }
  // Other kinds of file, such as sockets and devices, are refused along with missing paths.
  if (!isDirectory(path) && !isRegularFile(path)) {
    *error = "no such game folder, page or package: " + path;
    return false;
  }
  std::string absolute = absolutePath(path);
  if (absolute.empty()) {
    *error = "cannot make " + path + " absolute";
    return false;
  }
  if (isDirectory(absolute)) {
    entry->folder = absolute;
    entry->preload = absolute;
    // Whether index.html exists is not checked here: a mini-game folder has none, and the folder
    // field lets the caller look for itself.
    entry->url = "file://" + absolute + "/index.html";
  } else if (hasZipExtension(absolute)) {
    entry->package = true;
    entry->url = absolute;
  } else {
    size_t slash = absolute.rfind('/');
    // "/srv/game/page.html" gives "/srv/game". A page directly under the root needs the special
    // case, as the cut would leave an empty string, which means no preload folder.
    entry->preload = slash == 0 ? "/" : absolute.substr(0, slash);
    entry->url = "file://" + absolute;
  }
  return true;
}

}  // namespace vorel
