#pragma once
// The settings of the vorel-app program: where the game and its services
// are, the channel SDK's product key and code, and how the local stand-ins
// answer. Each comes from, in rising order of weight: the built-in
// default, the settings file "vorel-app.json" in the data root (a JSON
// object of texts), and the command line ("--set key=value" or a flag of
// its own). Keys and codes are never built in beyond these defaults.
//
// Parsing touches nothing outside the result; it never exits.

#include <map>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"

namespace vorel {

struct AppSettings {
  // ---- the game and its services
  std::string gameHost = "h5.vorel-game.example";
  std::string productKey = "51627384";                          // 8 digits
  std::string productCode = "10293847561029384756102938475610";  // 32 digits
  std::string bundleIdentifier = "com.vorel.app";
  std::string backendUrl;      // the operator backend (empty: the client's default)
  std::string signKey;         // its signing key (empty: the client's default)
  std::string publisherHost;   // the publisher API's host[:port] (empty: the SDK's default)
  std::string publisherScheme;  // "http" or "https" (empty: the SDK's default)
  // The user centre's task-page key (empty: the task tab says it is not set
  // up) and its outside customer-service chat page (empty: not offered).
  std::string taskAppKey;
  std::string serviceChatUrl;
  // Updates over plain http (a backend without https, such as a local one).
  bool allowPlainHttp = false;
  // The orientations the application declares.
  std::vector<std::string> orientations{"UIInterfaceOrientationLandscapeRight"};

  // ---- the channel SDK stand-in: "succeed", "fail" or "cancel"
  std::string channelInit = "succeed";
  std::string channelLoginCheck = "succeed";
  std::string channelOrder = "succeed";
  int channelType = 0;
  // The login window and pay centre stand-ins: "" none, else how they
  // answer; the login signs in at the publisher API with this account.
  std::string standInScreens;
  std::string standInAccount;
  std::string standInPassword;
  // With the stand-in screens: whether they also answer payments (false:
  // the real pay centre beside the stand-in login window).
  bool standInPayCentre = true;
  // How the payment provider stand-in's app answers: a result status
  // ("9000" paid, "6001" cancelled, others failed) or "none" (no return).
  std::string payProviderResult = "9000";

  // ---- the program
  std::string bundle;      // the application bundle folder ("" beside the program)
  std::string openUrl;     // a URL the application was opened with
  bool headless = false;
  long frames = -1;
  std::string framesDir;
  std::string screenshot;
  bool console = false;
  std::string touches;  // a touch replay file
  int logLevel = -1;     // -1: the runtime's default
  int width = 0;
  int height = 0;
  bool help = false;

  // The entry page: "http://<gameHost>/index.html".
  std::string entryUrl() const;
};

// Sets one setting by its key (as in the file and in --set); false with a
// reason for an unknown key or a bad value.
bool applyAppSetting(AppSettings* settings, const std::string& key, const std::string& value, std::string* error);
// The settings file's object applied; a file that is missing changes
// nothing, one that is not a JSON object of texts is refused with the reason.
bool applyAppSettingsFile(AppSettings* settings, const std::string& path, std::string* error);
// The command line applied (argv[0] is the program).
bool parseAppArguments(int argc, const char* const* argv, AppSettings* settings, std::string* error);
std::string appUsage(const AppFolders& folders);

// The settings file's place: "<data root>/vorel-app.json".
std::string appSettingsPath(const AppFolders& folders);

}  // namespace vorel
