#pragma once
// The keys of the process-wide runtime options (options.h), each named once.
// The host sets them before start (from its launch arguments, the bundle's
// Info.plist or the shell's configuration); the systems named beside each
// key read it. The texts are the options' own names, which hosts and games
// already use: they never change.

#include <cstdint>

namespace vorel {

// ---- the runtime ------------------------------------------------------------
// The entry page's URL; a reload with a URL replaces it.
inline constexpr const char* kEntryOption = "Entry";
// 0 web game, 1 mini-game, 2 a local package (NativeContext's modes).
inline constexpr const char* kRuntimeModeOption = "runtime.mode";
// Whether the log also goes to a file.
inline constexpr const char* kLogToFileOption = "logToFile";
// Script console lines to the host, and whether they skip the system log.
inline constexpr const char* kJsConsoleOption = "jsConsole";
inline constexpr const char* kJsConsoleNoLogcatOption = "jsConsole.noLogcat";
// The native display list and the batched GL commands.
inline constexpr const char* kNativeRenderOption = "nativeRender";
inline constexpr const char* kNativeGLBatchOption = "nativeGLBatch";
inline constexpr const char* kSystemLanguageOption = "systemLanguage";
// The packages' key, and the folders of the game's files.
inline constexpr const char* kEncKeyOption = "encKey";
inline constexpr const char* kCachePathOption = "cachePath";
inline constexpr const char* kAssetsRootOption = "assetsRoot";
inline constexpr const char* kPreloadPathOption = "preloadPath";
inline constexpr const char* kLocalStorageDbOption = "localStorageDb";
// The time-outs of the entry page's load and of a request without its own.
inline constexpr const char* kLoadingTimeoutOption = "loadingTimeout";
inline constexpr const char* kDefaultTimeoutOption = "defaultTimeout";
inline constexpr const char* kDefaultOrientationOption = "defaultOrientation";
// "1": the game's view is transparent where the game draws nothing.
inline constexpr const char* kTransparentOption = "transparent";
// Bounds on what outside input may make the runtime hold: the inflated size
// of one package entry and the size of one download into a file (bytes),
// and the pixels one decoded image may have.
inline constexpr const char* kMaxPackageEntrySizeOption = "maxPackageEntrySize";
inline constexpr const char* kMaxDownloadSizeOption = "maxDownloadSize";
inline constexpr int64_t kDefaultMaxDownloadSize = int64_t{512} << 20;  // 0 in the option: no bound
inline constexpr const char* kMaxImagePixelsOption = "maxImagePixels";
// The room the HTTP disk cache may take, in bytes and in entries (0 or no
// number in an option: the default); past either the least recently used
// entries go.
inline constexpr const char* kMaxCacheSizeOption = "maxCacheSize";
inline constexpr int64_t kDefaultMaxCacheSize = int64_t{512} << 20;
inline constexpr const char* kMaxCacheEntriesOption = "maxCacheEntries";
inline constexpr int64_t kDefaultMaxCacheEntries = 20000;
// The room a page's stores may take (bytes): each indexedDB database file,
// and the game file system's user, cache and tmp folders together.
inline constexpr const char* kIndexedDBQuotaOption = "indexedDBQuota";
inline constexpr int64_t kDefaultIndexedDBQuota = int64_t{256} << 20;
inline constexpr const char* kFileSystemQuotaOption = "fileSystemQuota";
inline constexpr int64_t kDefaultFileSystemQuota = int64_t{256} << 20;
// The seconds one run of script (a script file, a timer, an event) may take
// before the engine stops it; 0 for no bound.
inline constexpr const char* kScriptTimeLimitOption = "scriptTimeLimit";
// Mini-games: the game, its package host, its plug-in and the user.
inline constexpr const char* kMiniGameIdOption = "wx.gameId";
inline constexpr const char* kMiniGamePackHostOption = "wx.packHost";
inline constexpr const char* kMiniGamePluginPathOption = "wx.pluginPath";
inline constexpr const char* kMiniGameIdentificationOption = "wx.identification";
// The host views: the splash's logo, the FPS board's version and period.
inline constexpr const char* kLogoOption = "vorel.logo";
inline constexpr const char* kFrameworkVersionOption = "vorel.frameworkVersion";
inline constexpr const char* kFpsLogTimeOption = "fps.logTime";
// The application bundle's name, identifier and versions.
inline constexpr const char* kAppNameOption = "app.name";
inline constexpr const char* kAppIdOption = "app.id";
inline constexpr const char* kAppVersionNameOption = "app.verName";
inline constexpr const char* kAppVersionCodeOption = "app.verCode";

// ---- the app shell ----------------------------------------------------------
inline constexpr const char* kShellBackendUrlOption = "shell.backendUrl";
inline constexpr const char* kShellSignKeyOption = "shell.signKey";
inline constexpr const char* kShellPermissionProbeUrlOption = "shell.permissionProbeUrl";
inline constexpr const char* kShellResourceUrlPatternOption = "shell.resourceUrlPattern";
// The update list and its packages are game code: they come over https
// (certificates checked) unless this is set true for a backend that only
// speaks plain http.
inline constexpr const char* kShellAllowPlainHttpOption = "shell.allowPlainHttp";

// ---- the publisher SDK --------------------------------------------------------
inline constexpr const char* kApiHostOption = "publisher.apiHost";
inline constexpr const char* kApiSchemeOption = "publisher.apiScheme";
inline constexpr const char* kCodecTableOption = "publisher.codecTable";
inline constexpr const char* kWebSignKeyOption = "publisher.webSignKey";
// The key the user centre's task page shares with its server (no default:
// the task tab says it is not set up until it is configured).
inline constexpr const char* kTaskAppKeyOption = "publisher.taskAppKey";
// The outside customer-service chat page the user centre opens (its query
// gets "sysNum", "sourceId" and "lang" added); empty: not offered.
inline constexpr const char* kServiceChatUrlOption = "publisher.serviceChatUrl";

}  // namespace vorel
