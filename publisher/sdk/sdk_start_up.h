#pragma once
// The publisher SDK's start-up: the shared URL cache is set up and the
// server is asked whether this SDK build must be updated. When it must
// (the reply names an address), the update panel shows and every login is
// refused until the application restarts. The SDK's facade holds it.
// Main thread only.

#include <memory>
#include <string>

#include "publisher/core/publisher_parts.h"

namespace vorel::publisher {

class SdkStartUp {
 public:
  // The start-up's question goes through parts, which outlives this.
  explicit SdkStartUp(PublisherParts& parts) : parts_(parts) {}
  SdkStartUp(const SdkStartUp&) = delete;
  SdkStartUp& operator=(const SdkStartUp&) = delete;

  // The URL cache's capacities and folder (under the caches folder).
  static constexpr long kMemoryCapacity = 4 * 1024 * 1024;
  static constexpr long kDiskCapacity = 32 * 1024 * 1024;
  static constexpr const char* kDiskPath = "nsurlcache";
  static constexpr const char* kUpdatePanelName = "SdkUpdatePanel";

  void start();
  // Shows one more update panel (over the game, centred); its button opens
  // the update address.
  void showUpdatePanel();

  const std::string& updateUrl() const { return *updateUrl_; }
  void setUpdateUrl(const std::string& url) { *updateUrl_ = url; }
  // An update is required: the address is a URL.
  bool updateRequired() const;

  // Forgets the update address (tests; a new start asks again).
  void reset() { updateUrl_->clear(); }

 private:
  PublisherParts& parts_;
  // Shared with the update panels' buttons, which may outlast the start-up
  // and open the address as it is when pressed; a server reply that comes
  // after the start-up ended finds it gone.
  std::shared_ptr<std::string> updateUrl_ = std::make_shared<std::string>();
};

}  // namespace vorel::publisher
