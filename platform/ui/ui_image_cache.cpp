/*
 * Fills image nodes from http(s) URLs through a disk cache that has no index, since the file path
 * is computed from the URL alone. A load resets the node, then ends in one of three ways: refused
 * for its scheme, answered from an existing file, or settled later by the transfer's callback. The
 * first two run done before load returns, so callers must be ready for that.
 */
#include "platform/ui/ui_image_cache.h"

#include <openssl/evp.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <filesystem>

#include "platform/foundation/file_ops.h"
#include "platform/foundation/log.h"
#include "platform/net/url_session.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_web_view.h"

namespace vorel {

namespace {

// Two lowercase digits a byte, zero-padded (0x0a gives "0a"), so a URL of any length or characters
// becomes a 64-character file name.
std::string sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

void finish(UiImage& image, bool loaded, const std::string& path, const std::function<void(UiImage&)>& done) {
  image.state = loaded ? UiImage::State::Loaded : UiImage::State::Failed;
  if (loaded) image.path = path;
  if (done) done(image);
}

}  // namespace

bool isReadablePicture(const std::string& bytes) {
  int w = 0, h = 0, n = 0;
  if (bytes.empty()) return false;
  return stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                               &w, &h, &n) == 1 &&
         w > 0 && h > 0;
}

UiImageCache::UiImageCache(std::string folder) : folder_(std::move(folder)) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  session_ = std::make_unique<UrlSession>("image-cache", nullptr, UrlSession::Deliver{});
}

// Defined here because the header only forward-declares UrlSession, and unique_ptr needs the
// complete type to delete it.
UiImageCache::~UiImageCache() = default;

std::string UiImageCache::cachedPath(const std::string& url) const {
  return folder_ + "/" + sha256Hex(url) + ".img";
}

void UiImageCache::load(UiImage& image, const std::string& url, std::function<void(UiImage&)> done) {
  image.url = url;
  image.path.clear();
  image.state = UiImage::State::Loading;
  const std::string path = cachedPath(url);
  std::string scheme = urlScheme(url);
  if (scheme != "http" && scheme != "https") {
    logMessage(LOG_WARNING, "image %s: \"%s\" is no http(s) URL; the placeholder stays", image.name.c_str(),
               url.c_str());
    finish(image, false, path, done);
    return;
  }
  std::error_code error;
  // With the error_code overload a failed check counts as not cached instead of throwing.
  if (std::filesystem::is_regular_file(path, error)) {
    finish(image, true, path, done);
    return;
  }
  // The callback may outlive the node, so target may be dereferenced only after this token has
  // been checked.
  std::weak_ptr<void> alive = image.lifeToken();
  UiImage* target = &image;
  UrlRequest request;
  request.url = url;
  request.timeoutSeconds = 30;
  auto task = session_->dataTask(
      request, [alive, target, url, path, done](const UrlResponse& response, const std::string& body,
                                                const std::optional<UrlError>& failure) {
        if (alive.expired()) return;
        // The write comes last: a later load accepts any regular file at this path without looking
        // inside, so a rejected body must not reach the disk.
        bool ok = !failure && response.status == 200 && isReadablePicture(body) &&
                  fileops::writeFileAtomically(path, body, 0644);
        if (!ok) {
          logMessage(LOG_WARNING, "image %s: %s did not load (%s); the placeholder stays", target->name.c_str(),
                     url.c_str(),
                     failure ? failure->description.c_str()
                              : response.status != 200 ? ("HTTP " + std::to_string(response.status)).c_str()
                                                       : "not a picture");
        }
        finish(*target, ok, path, done);
      });
  task->resume();
}

}  // namespace vorel
