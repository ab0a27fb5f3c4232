#pragma once
// The request listener behind vorel_native.loadResource, loadResourceSync
// and httpRequest: it turns the network system's events into calls of the
// script's callback object (onSuccess, onError, onTimeout, onHeader,
// onAbort). The network system owns it from submission and deletes it
// after the request's last event; meanwhile it keeps the callback object
// from the collector. Main thread only.

#include <string>

#include "runtime/core/core_object.h"
#include "runtime/net/network.h"

namespace vorel {

class ResourceRequestListener : public IRequestListener {
 public:
  // The callback gains a reference and a protection of its own.
  ResourceRequestListener(std::string url, CoreObject* callback);
  ~ResourceRequestListener() override;

  // callback.onSuccess(url, path of the downloaded or cached file)
  void onSuccess(const RequestInfo& request, const std::string& path) override;
  // callback.onSuccess(url, data): a new ArrayBuffer holding a copy of the
  // bytes when binary, else the bytes as text.
  void onData(const RequestInfo& request, const uint8_t* bytes, uint64_t length, bool binary) override;
  // callback.onError(json), callback.onTimeout(json): {"url","path","code"}
  void onError(const std::string& json) override;
  void onTimeout(const std::string& json) override;
  // callback.onHeader(headers JSON text, status)
  void onHeader(const std::string& headersJson, int status) override;
  void onProgress(uint64_t loaded, uint64_t total) override {}
  // callback.onAbort()
  void onAbort() override;

  const std::string& url() const { return url_; }
  CoreObject* callback() const { return callback_.get(); }

 private:
  std::string url_;
  ScriptRef<CoreObject> callback_;
};

}  // namespace vorel
