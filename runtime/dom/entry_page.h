#pragma once
// The launch steps of the game: the entry page (web game and local
// package), the game package and its plug-in (mini-game and local
// package), and the small process-wide
// counters that the game file system and resource requests number their
// callbacks and temporary files with.

#include <rapidjson/fwd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vorel {

namespace device {
class Device;
}

class GameFiles;
class NativeContext;
class RuntimeOptions;

// Requests the entry page at `entryUrl` (GET into the disk cache, time-out
// the integer option "loadingTimeout") through the context's network. On
// status 200 the page is announced (vorel_native.launch(url), base URL of
// the disk cache, web storage) and handed to the document loader; a
// failure puts the context into its error state, which tells the host.
void loadEntryPage(NativeContext* context, const std::string& entryUrl);

// Modes 1 and 2: opens the package at `entryUrl` among the files and applies game.json's
// launch settings (the orientation of the device given unless
// "defaultOrientation" is 1, the package-host template of "wx.packHost",
// filled in among the options given). False when it failed (logged).
bool loadEntryPackage(GameFiles& files, const std::string& entryUrl, RuntimeOptions& options,
                      device::Device& device);

// The launch settings of the packages loaded among the files: game.json,
// read (packages first, then the bundle) on the first question. A missing, empty or
// unparsable file answers every question with none.
class GameConfig {
 public:
  explicit GameConfig(GameFiles& files);
  ~GameConfig();
  GameConfig(const GameConfig&) = delete;
  GameConfig& operator=(const GameConfig&) = delete;

  // The string member of that name of the top-level object.
  std::optional<std::string> getString(const char* name);
  bool unavailable() {
    load();
    return unavailable_;
  }

 private:
  void load();

  GameFiles& files_;
  bool loaded_ = false;
  bool unavailable_ = true;
  std::string text_;
  std::unique_ptr<rapidjson::Document> document_;
};

// The interface orientation of a game.json "deviceOrientation" name: 1
// portrait, 3 landscape right ("landscape", "landscapeRight"), 4 landscape
// left; 0 for any other name.
int orientationFromName(const std::string& name);

// Modes 1 and 2: runs plugin.js of the package "wx.pluginPath" with the
// context's script engine. Failures are logged.
void loadPlugin(NativeContext* context);

// Replaces every "{{JSON_SUBPACK_URL}}" and "{{GAME_ID}}" of a template;
// an empty replacement value leaves that placeholder as it is. Inserted
// text is never scanned again.
std::string fillPackHostTemplate(const std::string& text, const std::string* subpackUrl,
                                 const std::string* gameId);

// A new temporary file name "tmp_<n><seconds><micros><extension>" (n from the
// files' own count, first 1); the native path is the "tmp/" root's
// folder of the files + name, the script path "user://tmp/" + name. Nothing
// is created.
void makeTempFilePath(const GameFiles& files, std::string* nativePath, std::string* scriptPath,
                      const std::string& extension);

}  // namespace vorel
