/*
 * Turns the command line and a JSON file into an AppSettings, and builds the help text. Two tables
 * drive it: one maps setting keys, the other flags, to a help text and a function that checks a
 * value and stores it. File members, --set and flags such as --game-host all end in
 * applyAppSetting, so a setting is checked alike wherever it comes from. A later value overwrites
 * an earlier one, so main applies the file first and the arguments after it. Failures come back as
 * false with a message in the caller's error string.
 */
#include "app/app_settings.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/paths.h"
#include "runtime/core/util/log_level.h"

namespace vorel {

namespace {

// Takes the whole text as one decimal number within low and high, both included, and leaves *out
// alone on failure. The empty text is refused first because strtol would read it as 0 with nothing
// left over. A number too big for long comes back clamped to its limit, which the range check then
// refuses for the bounds used here.
bool parseLong(const std::string& value, long low, long high, long* out) {
  if (value.empty()) return false;
  char* end = nullptr;
  long number = strtol(value.c_str(), &end, 10);
  if (*end != '\0' || number < low || number > high) return false;
  *out = number;
  return true;
}

// The words must match exactly, in lower case. AppDelegate ignores the parse result when it
// converts them to a channel::Outcome, so a misspelt word has to be stopped here.
bool isOutcome(const std::string& value) { return value == "succeed" || value == "fail" || value == "cancel"; }

// Empty items are dropped, so "a,,b," gives a and b, and an empty value gives an empty list.
// Spaces around a comma stay part of the item.
std::vector<std::string> splitList(const std::string& value) {
  std::vector<std::string> items;
  std::stringstream stream(value);
  std::string item;
  while (std::getline(stream, item, ',')) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// One row per setting. The help text serves twice: in the usage listing, and in brackets after
// "bad value" when apply refuses.
struct Setting {
  const char* key;
  const char* help;
  // False when the value is not acceptable.
  std::function<bool(AppSettings*, const std::string&)> apply;
};

// Captures which member to write, so one function serves many rows. It accepts anything, the empty
// text too, which can therefore clear a value set earlier.
std::function<bool(AppSettings*, const std::string&)> text(std::string AppSettings::*field) {
  return [field](AppSettings* s, const std::string& v) {
    s->*field = v;
    return true;
  };
}

std::function<bool(AppSettings*, const std::string&)> outcome(std::string AppSettings::*field) {
  return [field](AppSettings* s, const std::string& v) {
    // Checked before the store, so a refused word leaves the earlier value in place.
    if (!isOutcome(v)) return false;
    s->*field = v;
    return true;
  };
}

// The value stays a string: leading zeros survive, and 32 digits would not fit an integer type
// anyway. Both the exact length and the digits are required.
std::function<bool(AppSettings*, const std::string&)> digits(std::string AppSettings::*field, size_t count) {
  return [field, count](AppSettings* s, const std::string& v) {
    if (v.size() != count || v.find_first_not_of("0123456789") != std::string::npos) return false;
    s->*field = v;
    return true;
  };
}

// Built on the first call and shared afterwards. The row order is the order of the usage text, and
// a key must appear once, since the lookup stops at the first match.
const std::vector<Setting>& settingsTable() {
  static const std::vector<Setting> table = {
      {"gameHost", "the game's host name; the entry page is http://<host>/index.html", text(&AppSettings::gameHost)},
      {"productKey", "the channel SDK's product key (8 digits)", digits(&AppSettings::productKey, 8)},
      {"productCode", "the channel SDK's product code (32 digits)", digits(&AppSettings::productCode, 32)},
      {"bundleIdentifier", "the application's identifier sent with a login", text(&AppSettings::bundleIdentifier)},
      {"backendUrl", "the operator backend's base address", text(&AppSettings::backendUrl)},
      {"signKey", "the operator backend's signing key", text(&AppSettings::signKey)},
      {"allowPlainHttp", "true: updates may come over plain http", [](AppSettings* s, const std::string& v) {
         // Other spellings such as "1" or "yes" are refused rather than quietly read as false.
         if (v != "true" && v != "false") return false;
         s->allowPlainHttp = v == "true";
         return true;
       }},
      {"publisherHost", "the publisher API's host[:port]", text(&AppSettings::publisherHost)},
      {"publisherScheme", "the publisher API's scheme (http or https)",
       [](AppSettings* s, const std::string& v) {
         if (v != "http" && v != "https") return false;
         s->publisherScheme = v;
         return true;
       }},
      {"publisher.taskAppKey", "the key the user centre's task page shares with its server",
       text(&AppSettings::taskAppKey)},
      {"publisher.serviceChatUrl", "the user centre's customer-service chat page (http or https)",
       [](AppSettings* s, const std::string& v) {
         // rfind with position 0 tests only the start of the text. An empty value is let through
         // and means no chat page: AppDelegate then leaves the option unset.
         if (!v.empty() && v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) return false;
         s->serviceChatUrl = v;
         return true;
       }},
      {"orientations", "declared orientations, comma-separated (UIInterfaceOrientationLandscapeRight, ...)",
       [](AppSettings* s, const std::string& v) {
         // The new list replaces the earlier one; it is not added to it.
         s->orientations = splitList(v);
         return true;
       }},
      {"channel.init", "the channel SDK stand-in's init: succeed, fail or cancel", outcome(&AppSettings::channelInit)},
      {"channel.loginCheck", "its check of a login: succeed, fail or cancel", outcome(&AppSettings::channelLoginCheck)},
      {"channel.order", "its own order before a payment: succeed, fail or cancel", outcome(&AppSettings::channelOrder)},
      {"channel.type", "the channel type it reports (711 and 39 choose the orientations)",
       [](AppSettings* s, const std::string& v) {
         long n = 0;
         // The upper bound also keeps the cast to int below from losing anything.
         if (!parseLong(v, 0, 1000000, &n)) return false;
         s->channelType = static_cast<int>(n);
         return true;
       }},
      {"standIn.screens", "stand-in login window and pay centre: succeed, fail or cancel (empty: none)",
       [](AppSettings* s, const std::string& v) {
         if (!v.empty() && !isOutcome(v)) return false;
         s->standInScreens = v;
         return true;
       }},
      {"standIn.account", "the account the stand-in login window signs in with", text(&AppSettings::standInAccount)},
      {"standIn.password", "its password", text(&AppSettings::standInPassword)},
      {"standIn.payCentre", "false: the real pay centre beside the stand-in login window",
       [](AppSettings* s, const std::string& v) {
         if (v != "true" && v != "false") return false;
         s->standInPayCentre = v == "true";
         return true;
       }},
      {"payProvider.result", "the payment provider stand-in's answer: a status (9000, 6001, 4000, ...) or none",
       [](AppSettings* s, const std::string& v) {
         // "none" is the one word allowed; otherwise one to eight digits. So "6001" passes, while
         // "60a1" and the empty text do not.
         if (v.empty() || v.size() > 8 || (v != "none" && v.find_first_not_of("0123456789") != std::string::npos)) {
           return false;
         }
         s->payProviderResult = v;
         return true;
       }},
  };
  return table;
}

// A non-null value is both the placeholder shown in the usage and the sign that the flag consumes
// the next argument. apply may put a reason in its last parameter; if it leaves that empty, the
// parser writes a general "bad value" message.
struct Flag {
  const char* name;
  const char* value;  // null: takes no value
  const char* help;
  std::function<bool(AppSettings*, const std::string&, std::string*)> apply;
};

// Zero is refused because main reads a width or height above 0 as given and otherwise keeps the
// view's default.
std::function<bool(AppSettings*, const std::string&, std::string*)> points(int AppSettings::*field) {
  return [field](AppSettings* s, const std::string& v, std::string*) {
    long n = 0;
    if (!parseLong(v, 1, 16384, &n)) return false;
    s->*field = static_cast<int>(n);
    return true;
  };
}

bool setByKey(AppSettings* s, const char* key, const std::string& v, std::string* error) {
  return applyAppSetting(s, key, v, error);
}

// Several of these functions return the value of an assignment: "s->help = true" both sets the
// switch and reports success. The file and folder flags store first and then test for empty, so a
// refused flag may already have changed the settings; the caller must drop them after a failure.
const std::vector<Flag>& flagTable() {
  static const std::vector<Flag> table = {
      {"--help", nullptr, "this text", [](AppSettings* s, const std::string&, std::string*) { return s->help = true; }},
      {"--headless", nullptr, "no window: draw into an off-screen view",
       [](AppSettings* s, const std::string&, std::string*) { return s->headless = true; }},
      {"--frames", "N", "stop after N frames (default: until the window closes)",
       [](AppSettings* s, const std::string& v, std::string*) { return parseLong(v, 0, 100000000, &s->frames); }},
      {"--frames-dir", "DIR", "write every presented frame as a PNG file into DIR",
       [](AppSettings* s, const std::string& v, std::string*) { return !(s->framesDir = v).empty(); }},
      {"--screenshot", "FILE", "write the last frame as a PNG file",
       [](AppSettings* s, const std::string& v, std::string*) { return !(s->screenshot = v).empty(); }},
      {"--console", nullptr, "print the game's console lines",
       [](AppSettings* s, const std::string&, std::string*) { return s->console = true; }},
      {"--log-level", "L", "lowest level of the runtime's log: DEBUG, INFO (recorded screens), WARNING (default), "
       "ERROR, ALWAYS or 0..4",
       [](AppSettings* s, const std::string& v, std::string*) { return (s->logLevel = parseLogLevel(v.c_str())) >= 0; }},
      {"--touches", "FILE", "replay timed touches on the game from FILE (as vorel-player's --touches)",
       [](AppSettings* s, const std::string& v, std::string*) { return !(s->touches = v).empty(); }},
      {"--width", "POINTS", "the view's width", points(&AppSettings::width)},
      {"--height", "POINTS", "the view's height", points(&AppSettings::height)},
      {"--size", "WxH", "the view's width and height at once (as vorel-player's --size)",
       [](AppSettings* s, const std::string& v, std::string* e) {
         // For "1280x720" the split is at index 4, giving "1280" and "720". Only the first x
         // splits, so "1280x720x2" leaves "720x2" as the height, which is refused as a number.
         size_t by = v.find_first_of("xX");
         if (by == std::string::npos) return false;
         return points(&AppSettings::width)(s, v.substr(0, by), e) &&
                points(&AppSettings::height)(s, v.substr(by + 1), e);
       }},
      {"--bundle", "DIR", "the application bundle (game.zip, PV.plist, ChannelConfig.plist)",
       [](AppSettings* s, const std::string& v, std::string*) { return !(s->bundle = v).empty(); }},
      {"--game-host", "HOST", "setting gameHost",
       [](AppSettings* s, const std::string& v, std::string* e) { return setByKey(s, "gameHost", v, e); }},
      {"--backend-url", "URL", "setting backendUrl",
       [](AppSettings* s, const std::string& v, std::string* e) { return setByKey(s, "backendUrl", v, e); }},
      {"--publisher-host", "HOST[:PORT]", "setting publisherHost",
       [](AppSettings* s, const std::string& v, std::string* e) { return setByKey(s, "publisherHost", v, e); }},
      {"--set", "KEY=VALUE", "any setting below",
       [](AppSettings* s, const std::string& v, std::string* e) {
         // Only the first equals sign splits, so a value may contain more of them: "signKey=a=b"
         // sets signKey to "a=b".
         size_t eq = v.find('=');
         if (eq == std::string::npos) {
           *e = "--set takes KEY=VALUE";
           return false;
         }
         return applyAppSetting(s, v.substr(0, eq), v.substr(eq + 1), e);
       }},
  };
  return table;
}

}  // namespace

// The scheme is fixed, and allowPlainHttp has no bearing on it. The host goes in as it was given,
// without escaping.
std::string AppSettings::entryUrl() const { return "http://" + gameHost + "/index.html"; }

// Writes *error only on failure, so error must not be null. A refused value leaves the settings
// unchanged, as each row checks before it stores.
bool applyAppSetting(AppSettings* settings, const std::string& key, const std::string& value, std::string* error) {
  for (const Setting& setting : settingsTable()) {
    if (key != setting.key) continue;
    if (setting.apply(settings, value)) return true;
    *error = "setting " + key + ": bad value (" + setting.help + ")";
    return false;
  }
  *error = "unknown setting " + key;
  return false;
}

bool applyAppSettingsFile(AppSettings* settings, const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened, such as one not yet created, is no error: the settings keep what
  // they had.
  if (!in) return true;
  std::stringstream body;
  body << in.rdbuf();
  rapidjson::Document json;
  std::string why;
  // The order matters: the document is asked for its type only after it has parsed. Valid JSON of
  // another kind, such as an array, is refused too.
  if (!parseJson(body.str(), &json, &why) || !json.IsObject()) {
    *error = path + " is not a JSON object" + (why.empty() ? std::string() : " (" + why + ")");
    return false;
  }
  for (auto& member : json.GetObject()) {
    std::string key(member.name.GetString(), member.name.GetStringLength());
    // The rows take text, so numbers and booleans must be quoted in the file: "711" for
    // channel.type, "true" for allowPlainHttp.
    if (!member.value.IsString()) {
      *error = path + ": the value of " + key + " is not a text";
      return false;
    }
    std::string value(member.value.GetString(), member.value.GetStringLength());
    // Members take effect one by one, so those before a bad one stay applied when this returns
    // false. An unknown key fails the whole file.
    if (!applyAppSetting(settings, key, value, error)) {
      *error = path + ": " + *error;
      return false;
    }
  }
  return true;
}

// Start it with an empty openUrl: a second run over the same settings would take the same URL for
// a second one. That is why main parses into one object first and then into the one filled from
// the file. --help does not stop the parse, so a bad argument after it still fails.
bool parseAppArguments(int argc, const char* const* argv, AppSettings* settings, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Whatever lacks the two dashes counts as a URL, so "-h" ends in the "is not a URL" message.
    if (arg.rfind("--", 0) != 0) {
      if (!settings->openUrl.empty()) {
        *error = "a second URL: " + arg;
        return false;
      }
      if (arg.find("://") == std::string::npos) {
        *error = arg + " is not a URL";
        return false;
      }
      settings->openUrl = arg;
      continue;
    }
    const Flag* flag = nullptr;
    for (const Flag& candidate : flagTable()) {
      // The whole argument must equal the name, so "--width=800" is an unknown flag; the value has
      // to be an argument of its own.
      if (arg == candidate.name) flag = &candidate;
    }
    if (!flag) {
      *error = "unknown flag " + arg;
      return false;
    }
    std::string value;
    if (flag->value) {
      if (i + 1 >= argc) {
        *error = arg + " needs " + flag->value;
        return false;
      }
      // Moves the loop's own index, so the value is not parsed again as an argument. It is taken
      // as it stands, even if it begins with dashes.
      value = argv[++i];
    }
    std::string reason;
    if (!flag->apply(settings, value, &reason)) {
      *error = reason.empty() ? arg + ": bad value " + value : reason;
      return false;
    }
  }
  return true;
}

std::string appUsage(const AppFolders& folders) {
  std::string text =
      "usage: vorel-app [flags] [URL]\n"
      "Installs the game shipped in the bundle (game.zip) and its updates, then plays it.\n"
      "A URL (the payment provider's or the companion app's return) is handed to the channel SDK.\n\nflags:\n";
  // One column for every explanation: as wide as the widest name.
  std::vector<std::pair<std::string, std::string>> flags, settings;
  // Both tables are measured before a line is written, so flags and settings share one column. The
  // widest entry is "  --publisher-host HOST[:PORT]" with 30 characters; "  --help" has 8 and so
  // gets 30 - 8 + 1 = 23 spaces.
  size_t column = 0;
  for (const Flag& flag : flagTable()) {
    flags.emplace_back(std::string("  ") + flag.name + (flag.value ? std::string(" ") + flag.value : ""), flag.help);
    column = std::max(column, flags.back().first.size());
  }
  for (const Setting& setting : settingsTable()) {
    settings.emplace_back(std::string("  ") + setting.key, setting.help);
    column = std::max(column, settings.back().first.size());
  }
  // Copies column, so it must be made after both loops. No left text may be longer than column, or
  // the unsigned subtraction would wrap to a huge padding.
  auto lines = [&text, column](const std::vector<std::pair<std::string, std::string>>& rows) {
    for (const auto& [left, help] : rows) text += left + std::string(column - left.size() + 1, ' ') + help + "\n";
  };
  lines(flags);
  text += "\nsettings (file " + appSettingsPath(folders) + ", or --set KEY=VALUE):\n";
  lines(settings);
  text += "\nenvironment:\n";
  // This row was not measured above; it fits because its 12 characters are below the width the
  // tables set.
  lines({{"  VOREL_HOME", "the data folder (game, settings, saved state); default $XDG_DATA_HOME/" + folders.appName() +
                              " or ~/.local/share/" + folders.appName()}});
  return text;
}

// The file lies in the data folder, so that folder must be known before any setting is read; it
// comes from the environment and has no setting of its own.
std::string appSettingsPath(const AppFolders& folders) { return folders.root() + "/vorel-app.json"; }

}  // namespace vorel
