/*
 * Moves files between the network and the game's files for scripts: downloads, sub-package
 * fetches, form-post uploads, and a load that turns to the network only when the source is not
 * found locally. An entry point checks its input first and reports a failure through the
 * callback's onError before it returns; otherwise it fills a RequestInfo and hands it to the
 * Network with a listener that turns request events into script calls. The download listeners keep
 * the status from onHeader and judge it in onSuccess, so the header has to arrive first.
 * Sub-package requests also share a table held by the network, through which callers wanting the
 * same file wait on one download.
 */
#include "runtime/files/fs_transfers.h"

#include <strings.h>

#include <atomic>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/util/file_util.h"
#include "runtime/core/util/url.h"
#include "runtime/dom/entry_page.h"
#include "runtime/files/game_files.h"
#include "runtime/files/game_file_system.h"
#include "runtime/net/multipart_form.h"

namespace vorel {

// Also given for a URL without a path, a missing network and a failed extraction, so the text
// alone does not tell a script which of these happened.
const char kFsNoSuchFileText[] = "no such file or directory";

namespace {

void callWithText(CoreObject* callback, uint32_t interned, const std::string& text) {
  ScriptValue arg = ScriptValue::fromString(text);
  CoreObject::callInternedMethod(callback, kScriptNone, interned, 1, &arg);
}

void reportProgress(CoreObject* callback, uint64_t loaded, uint64_t total) {
  ScriptValue args[2] = {ScriptValue::number(static_cast<uint32_t>(loaded)),
                         ScriptValue::number(static_cast<uint32_t>(total))};
  CoreObject::callMethod(callback, kScriptNone, "onProgress", 2, args);
}

// The extension of a URL's path: from its last '.' after the last '/',
// dot included; "" when there is none.
std::string pathExtension(const char* path) {
  if (!path) return std::string();
  const std::string text(path);
  const size_t slash = text.rfind('/');
  const size_t dot = text.rfind('.');
  // A dot before the last slash belongs to a folder: "/v1.2/data" has its dot at 3 and its slash
  // at 5 and gives "", while "/a/b.tar.gz" gives ".gz".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return text.substr(dot);
}

// Reports one download to one callback. In simple mode the script hears only onSuccess or onError,
// so a bad status and an abort are both turned into onError. Otherwise header, progress and abort
// are passed on as they come, and onSuccess is called whatever the status, which the script has
// had from onHeader.
class FsDownloadListener : public IRequestListener {
 public:
  FsDownloadListener(CoreObject* callback, std::string gamePath, bool simple,
                     std::shared_ptr<std::atomic<bool>> pastQuota)
      : callback_(callback), gamePath_(std::move(gamePath)), simple_(simple), pastQuota_(std::move(pastQuota)) {}

  void onSuccess(const RequestInfo& request, const std::string& path) override {
    const std::string diskPath = path.empty() ? request.savePath : path;
    // status_ starts at 0, so a success that no header preceded counts as a failure here too.
    if (simple_ && status_ != 200) {
      callWithText(callback_.get(), kNameOnError, makeRequestResultJson(request, diskPath, status_));
      return;
    }
    // The script gets both names of the file: where it lies on disk, then the game path it was
    // asked for or given as a temporary file.
    ScriptValue args[2] = {ScriptValue::fromString(diskPath), ScriptValue::fromString(gamePath_)};
    CoreObject::callInternedMethod(callback_.get(), kScriptNone, kNameOnSuccess, 2, args);
  }
  void onError(const std::string& json) override {
    // A download stopped by the quota check ends as an ordinary request error; the flag set by
    // that check is what lets the script be told the real cause.
    callWithText(callback_.get(), kNameOnError, pastQuota_->load() ? downloadQuotaError(gamePath_) : json);
  }
  void onTimeout(const std::string& json) override { callWithText(callback_.get(), kNameOnError, json); }
  void onHeader(const std::string& headersJson, int status) override {
    // Stored before the early return, because onSuccess needs the status in simple mode as well.
    status_ = status;
    if (simple_) return;
    ScriptValue args[2] = {ScriptValue::fromString(headersJson), ScriptValue::number(status)};
    CoreObject::callMethod(callback_.get(), kScriptNone, "onHeader", 2, args);
  }
  void onProgress(uint64_t loaded, uint64_t total) override {
    if (!simple_) reportProgress(callback_.get(), loaded, total);
  }
  void onAbort() override {
    if (simple_) {
      callWithText(callback_.get(), kNameOnError, "abort");
    } else {
      CoreObject::callMethod(callback_.get(), kScriptNone, "onAbort");
    }
  }

 private:
  ScriptRef<CoreObject> callback_;
  std::string gamePath_;
  int status_ = 0;
  bool simple_;
  // Set when the download would have passed the file system's quota.
  std::shared_ptr<std::atomic<bool>> pastQuota_;
};

}  // namespace

// The callbacks waiting for one sub-package file.
using SubpackWaiters = std::vector<ScriptRef<CoreObject>>;

// A network's sub-package downloads under way, by the file they write: a
// second request for that file joins the first rather than writing it twice.
struct SubpackDownloads {
  // Keyed by the full disk path. The waiter list is shared with the listener of that download, so
  // a callback appended here is one the listener will call.
  std::unordered_map<std::string, std::shared_ptr<SubpackWaiters>> running;
};

namespace {

// Creates the table on first use. The network keeps the owning pointer, so the reference is good
// only while the network holds it.
SubpackDownloads& subpackDownloadsOf(Network& network) {
  std::shared_ptr<SubpackDownloads>& downloads = network.subpackDownloads();
  if (!downloads) downloads = std::make_shared<SubpackDownloads>();
  return *downloads;
}


// Reports one sub-package download to every callback waiting for it. The final events other than a
// bad status go straight to finish(), which closes the download to newcomers before it calls
// anyone.
class FsSubpackListener : public IRequestListener {
 public:
  FsSubpackListener(std::weak_ptr<SubpackDownloads> downloads, std::string path,
                    std::shared_ptr<SubpackWaiters> waiters)
      : downloads_(std::move(downloads)), path_(std::move(path)), waiters_(std::move(waiters)) {}
  // Covers a listener destroyed without a final event: an entry left in the table would make later
  // requests join a download that never answers. After finish() this call normally finds nothing
  // to remove.
  ~FsSubpackListener() override { leave(); }

  void onSuccess(const RequestInfo& request, const std::string& path) override {
    const std::string diskPath = path.empty() ? request.savePath : path;
    if (status_ != 200) {
      // The file holds an error page, not the sub-package: it must not be
      // found as one by the next request.
      removePath(diskPath);
      finish(kNameOnError, makeRequestResultJson(request, diskPath, status_));
      return;
    }
    finish(kNameOnSuccess, diskPath);
  }
  void onError(const std::string& json) override { finish(kNameOnError, json); }
  void onTimeout(const std::string& json) override { finish(kNameOnError, json); }
  void onHeader(const std::string&, int status) override { status_ = status; }
  void onProgress(uint64_t loaded, uint64_t total) override {
    // Joining appends to this same vector, which can reallocate it and invalidate the loop, hence
    // the copy.
    const SubpackWaiters waiters = *waiters_;  // a callback may join more
    for (const auto& callback : waiters) reportProgress(callback.get(), loaded, total);
  }

 private:
  // The download is no longer joinable: a callback that asks for the file
  // again starts a request of its own.
  void leave() {
    // The table may be gone along with its owner, and then there is no entry to take out.
    std::shared_ptr<SubpackDownloads> downloads = downloads_.lock();
    if (!downloads) return;
    auto it = downloads->running.find(path_);
    // The lists are compared by identity, not just by path. A callback run from finish() may start
    // a new download of the same path with a list of its own; when this listener is destroyed
    // afterwards, leave() runs again and must not remove that newer entry.
    if (it != downloads->running.end() && it->second == waiters_) downloads->running.erase(it);
  }
  // The order matters: leave() first, so a callback asking again gets a fresh request instead of
  // joining a list already being answered, then the calls.
  void finish(uint32_t interned, const std::string& text) {
    leave();
    // Moved into a local, so the loop is unaffected by what the callbacks do and a second final
    // event would find nobody left to call.
    const SubpackWaiters waiters = std::move(*waiters_);
    waiters_->clear();
    for (const auto& callback : waiters) callWithText(callback.get(), interned, text);
  }

  // Weak, so a listener does not keep the table alive after its owner lets go of it.
  std::weak_ptr<SubpackDownloads> downloads_;
  std::string path_;
  std::shared_ptr<SubpackWaiters> waiters_;
  int status_ = 0;
};

// Reports one upload to one callback; the script's onSuccess carries the server's reply, so it is
// called from onData.
class FsUploadListener : public IRequestListener {
 public:
  explicit FsUploadListener(CoreObject* callback) : callback_(callback) {}

  // Left empty because onData already calls the script's onSuccess; calling it here as well would
  // report one upload twice.
  void onSuccess(const RequestInfo&, const std::string&) override {}
  void onData(const RequestInfo&, const uint8_t* bytes, uint64_t length, bool binary) override {
    static const uint8_t kNoBytes[1] = {0};
    // A reply without a body still reaches the script, as an empty ArrayBuffer or string built
    // from a valid pointer and length 0.
    if (!bytes) {
      bytes = kNoBytes;
      length = 0;
    }
    ScriptValue arg = binary ? ScriptValue::fromTypedArray(kScriptArrayBuffer, bytes, length)
                             : ScriptValue::fromString(reinterpret_cast<const char*>(bytes), length);
    CoreObject::callInternedMethod(callback_.get(), kScriptNone, kNameOnSuccess, 1, &arg);
  }
  void onError(const std::string& json) override { callWithText(callback_.get(), kNameOnError, json); }
  void onTimeout(const std::string& json) override { callWithText(callback_.get(), kNameOnError, json); }
  // The status too: an upload that the server refused is no success.
  void onHeader(const std::string& headersJson, int status) override {
    ScriptValue args[2] = {ScriptValue::fromString(headersJson), ScriptValue::number(status)};
    CoreObject::callMethod(callback_.get(), kScriptNone, "onHeader", 2, args);
  }
  void onProgress(uint64_t loaded, uint64_t total) override { reportProgress(callback_.get(), loaded, total); }
  void onAbort() override { CoreObject::callMethod(callback_.get(), kScriptNone, "onAbort"); }

 private:
  ScriptRef<CoreObject> callback_;
};

// Only logs; the caller still has to report the failure to its callback.
bool haveNetwork(Network* network, const std::string& url) {
  if (network) return true;
  logMessage(LOG_ERROR, "file system transfer of %s without a network system", url.c_str());
  return false;
}

}  // namespace

std::string downloadPermissionError(const std::string& filePath) {
  return "downloadFile:fail permission denied, open \"" + filePath + "\"";
}

std::string downloadQuotaError(const std::string& filePath) {
  return "downloadFile:fail the maximum size of the file storage limit is exceeded, open \"" + filePath + "\"";
}

// Downloads to filePath, or to a new temporary file when filePath is empty. Returns what the
// network gives for the request, or -1 when none was started; in that case a non-null callback has
// already had its onError.
int32_t fsDownloadFile(GameFiles& files, Network* network, const std::string& url, const std::string& filePath,
                       const std::string& headersJson, CoreObject* callback, bool simple) {
  if (!callback) return -1;
  const Url parsed(url);
  if (!parsed.path()) {
    callWithText(callback, kNameOnError, kFsNoSuchFileText);
    return -1;
  }
  std::string diskPath;
  std::string gamePath;
  if (!filePath.empty()) {
    const GamePath target = resolveGamePath(files, filePath);
    // Only a user path may be written to; any other kind, or a path with no place on disk, is
    // refused before a request is made.
    if (target.kind != kGamePathUser || target.diskPath.empty()) {
      callWithText(callback, kNameOnError, downloadPermissionError(filePath));
      return -1;
    }
    diskPath = target.diskPath;
    gamePath = filePath;
  } else {
    // The temporary file keeps the extension of the URL's path. The names are made before the root
    // is checked because the error text below needs gamePath.
    makeTempFilePath(files, &diskPath, &gamePath, pathExtension(parsed.path()));
    if (files.fileSystemRoot("tmp/").empty()) {
      // Without the roots there is no tmp folder to download into.
      callWithText(callback, kNameOnError, downloadPermissionError(gamePath));
      return -1;
    }
  }
  if (!haveNetwork(network, url)) {
    callWithText(callback, kNameOnError, kFsNoSuchFileText);
    return -1;
  }
  // Request and listener are handed to the network as raw pointers and are not touched here
  // afterwards.
  auto* request = new RequestInfo();
  request->url = url;
  request->method = RequestInfo::kGetToFile;
  request->savePath = diskPath;
  request->setHeadersFromJson(headersJson);
  // The game's files stay within their quota, downloads as much as writes:
  // a download that would pass it fails and keeps nothing.
  auto pastQuota = std::make_shared<std::atomic<bool>>(false);
  // files is captured by reference and so must outlive the request, while diskPath and the flag
  // are held by value. Returning false refuses the file; the flag, shared with the listener,
  // records that the quota was the reason.
  request->admitsFile = [&files, diskPath, pastQuota](const std::string& downloadFile, uint64_t bytes) {
    if (downloadFitsFileSystemQuota(files, diskPath, downloadFile, bytes)) return true;
    pastQuota->store(true);
    return false;
  };
  return network->request(request, new FsDownloadListener(callback, gamePath, simple, std::move(pastQuota)));
}

// Looks for the sub-package in order: under its bare name, in the sub-package folder, among the
// downloads under way, and only then on the network. The file name is what follows the URL's last
// slash, so "packs/level1.zip" gives "level1.zip".
void fsDownloadSubpack(GameFiles& files, Network* network, const std::string& url, CoreObject* callback) {
  if (!callback) return;
  const size_t slash = url.rfind('/');
  const std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  // A URL ending in a slash leaves an empty name, and "." or ".." would make root + name a folder
  // instead of a file in it. The name cannot hold a slash, having been cut after the last one.
  if (name.empty() || name == "." || name == "..") {
    logMessage(LOG_WARNING, "downloadSubpack: %s names no file", url.c_str());
    callWithText(callback, kNameOnError, kFsNoSuchFileText);
    return;
  }
  if (files.exists(name)) {
    callWithText(callback, kNameOnSuccess, name);
    return;
  }
  const std::string root = files.fileSystemRoot("subpacks/");
  if (root.empty()) {
    logMessage(LOG_WARNING, "downloadSubpack: no sub-package folder for %s", url.c_str());
    callWithText(callback, kNameOnError, kFsNoSuchFileText);
    return;
  }
  // Joined without a separator, so the root has to end in a slash.
  const std::string path = root + name;
  if (files.exists(path)) {
    callWithText(callback, kNameOnSuccess, path);
    return;
  }
  if (!haveNetwork(network, url)) {
    callWithText(callback, kNameOnError, kFsNoSuchFileText);
    return;
  }
  SubpackDownloads& downloads = subpackDownloadsOf(*network);
  // A joining callback gets the progress from now on and the same final result; no second request
  // is made.
  auto running = downloads.running.find(path);
  if (running != downloads.running.end()) {
    running->second->emplace_back(callback);
    return;
  }
  auto waiters = std::make_shared<SubpackWaiters>();
  waiters->emplace_back(callback);
  // Registered before the request starts, so that if it ended during the call the listener would
  // find the entry to remove and none would stay behind.
  downloads.running[path] = waiters;
  auto* request = new RequestInfo();
  request->url = url;
  request->method = RequestInfo::kGetToFile;
  request->savePath = path;
  network->request(request, new FsSubpackListener(network->subpackDownloads(), path, std::move(waiters)));
}

// Sends one file with the form's fields, building the whole body in memory. Returns the network's
// result for the request, or -1 after onError when nothing was sent; a null callback gives -1
// silently.
int32_t fsUploadFile(GameFiles& files, Network* network, const std::string& url, const std::string& filePath,
                     const std::string& name, const std::string& headersJson, const std::string& formData,
                     CoreObject* callback) {
  if (!callback) return -1;
  const std::string diskPath = getDiskPath(files, filePath);
  if (diskPath.empty()) {
    // Nothing to send: the script hears it rather than a request without a file.
    callWithText(callback, kNameOnError, kFsNoSuchFileText);
    return -1;
  }
  if (!haveNetwork(network, url)) {
    callWithText(callback, kNameOnError, kFsNoSuchFileText);
    return -1;
  }
  // The file goes out as a form post: the form's fields (a JSON object),
  // then the file under `name`.
  ByteBuffer bytes = files.readFile(diskPath, true, nullptr);
  // The form names the file by its last path segment, so "/save/a.png" is sent as "a.png"; folders
  // on the device are not disclosed.
  const size_t slash = diskPath.rfind('/');
  MultipartForm form = buildMultipartForm(
      formFieldsFromJson(formData), name, slash == std::string::npos ? diskPath : diskPath.substr(slash + 1),
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  auto* request = new RequestInfo();
  request->url = url;
  request->method = RequestInfo::kPost;
  request->uploadName = name;
  request->setHeadersFromJson(headersJson);
  // The form's own type, with its boundary, replaces any the script gave.
  std::erase_if(request->headers, [](const std::string& line) {
    // 13 is the length of "content-type:", colon included, so "Content-Type: text/plain" is
    // dropped in any letter case. This must come after the script's headers are set and before the
    // form's own type is added, or that would be dropped too.
    return line.size() >= 13 && strncasecmp(line.c_str(), "content-type:", 13) == 0;
  });
  request->headers.push_back("Content-Type: " + form.contentType);
  request->body.assign(reinterpret_cast<const uint8_t*>(form.body.data()), form.body.size());
  return network->request(request, new FsUploadListener(callback));
}

// Answers with a path to src from the nearest place that has it: the package, then the disk, then
// a download that treats src as a URL.
void fsLoadFileWithSrc(GameFiles& files, Network* network, const std::string& src, CoreObject* callback, bool extract) {
  if (!callback) return;
  const GamePath path = resolveGamePath(files, src);
  if (path.kind == kGamePathPackage && gameFileExists(files, path)) {
    // Without extract the script gets src back unchanged; with it, the path of the extracted copy,
    // where an empty result means the extraction failed.
    if (!extract) {
      callWithText(callback, kNameOnSuccess, src);
      return;
    }
    const std::string extracted = staticUnzipFile(files, path.path);
    if (extracted.empty()) {
      callWithText(callback, kNameOnError, kFsNoSuchFileText);
    } else {
      callWithText(callback, kNameOnSuccess, extracted);
    }
    return;
  }
  if (gameFileExists(files, path)) {
    callWithText(callback, kNameOnSuccess, path.diskPath);
    return;
  }
  // The empty path selects a temporary file, and simple mode limits the script to one onSuccess or
  // onError. The returned number can be dropped, since a failure to start has already reached the
  // callback.
  fsDownloadFile(files, network, src, std::string(), std::string(), callback, true);
}

}  // namespace vorel
