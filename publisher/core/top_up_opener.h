#pragma once
// How the user centre opens the platform-coin top-up ("平台币充值"). The
// top-up lives with the pay screens, which the centre does not reach; the
// program that assembles the SDK installs the opener in its PublisherParts
// (installCoinTopUp, publisher/pay/coin_top_up.h). Main thread only.

#include <functional>
#include <map>
#include <string>

#include "platform/ui/ui_screen.h"

namespace vorel::publisher {

struct TopUpRequest {
  // "avatar" (the account's icon address) and "money" (the balance shown
  // until the server's arrives).
  std::map<std::string, std::string> pageValues;
  // Told each fresh balance the top-up reads.
  std::function<void(const std::string& balance)> onBalanceChanged;
};

class TopUpOpener {
 public:
  // Pushes the top-up onto the owner screen. Null: none (the default).
  using Open = std::function<void(UiScreen& owner, TopUpRequest request)>;
  void install(Open open) { open_ = std::move(open); }
  // False (and a log line) when no opener is installed.
  bool open(UiScreen& owner, TopUpRequest request) const;

 private:
  Open open_;
};

}  // namespace vorel::publisher
