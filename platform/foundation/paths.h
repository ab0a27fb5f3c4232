#pragma once
// Where the application keeps its files. Everything lives under one data
// root: $VOREL_HOME when set, else $XDG_DATA_HOME/<app>, else
// ~/.local/share/<app>. Below it sit the folders a phone application has:
//   Documents/         the user's documents
//   Library/           settings and work files (Library/Preferences holds
//                      the user defaults)
//   Library/Caches/    files that can be fetched again
// Each folder getter creates its folder (and the root) on demand, mode 0755.
//
// The bundle folder holds the read-only resources shipped with the program:
// a folder named "bundle" next to the executable, unless a call (the
// player's flag, or a test) sets another one.
//
// Paths are returned without a trailing '/'. Every function may be called
// from any thread.

#include <string>

namespace vorel {

// The <app> part of the default data root ("vorel" unless set).
void setAppName(const std::string& name);
std::string appName();

// The data root. A non-empty override wins over the environment; an empty
// one goes back to the environment (tests point it at a temporary folder).
std::string dataRootDir();
void setDataRootOverride(const std::string& path);

std::string documentsDir();
std::string libraryDir();
std::string cachesDir();
std::string preferencesDir();

// The bundle folder; not created (it is shipped, not made).
std::string bundleDir();
void setBundleDir(const std::string& path);  // empty: back to the default

// The folder holding the running executable.
std::string executableDir();

}  // namespace vorel
