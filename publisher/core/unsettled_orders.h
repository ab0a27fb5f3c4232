#pragma once
// The game orders whose payment was sent and whose outcome the game has not
// heard yet. Each is written to a small record file before its request
// leaves and taken out when the game is told, so an order survives the pay
// centre closing under it and the program being killed:
//   - settle() tells the game once (a second settle of the same order does
//     nothing) and drops the record;
//   - askServer() asks the order's state until the server says it is paid
//     (the game hears paid) or kQueries asks went unconfirmed (the game
//     hears it failed);
//   - resume() asks about the records the signed-in account left in an
//     earlier run; their outcomes go to onRecovered, since the callbacks of
//     that run are gone.
// The record file holds, per order, its number, account, amount, the
// channel's order id and the game's own order id (records written before
// the game's id was kept read with it empty); a file that does not read is
// kept aside and counts as empty. Main thread only; the asks run on the timer source given.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/ui/ui_timer.h"

namespace vorel::publisher {

struct PublisherParts;

struct UnsettledOrder {
  std::string number;          // the client order number
  std::string user;            // the account that paid
  std::string money;           // the order amount, yuan
  std::string channelOrderId;  // the channel's order id (the game's order data)
  std::string gameOrderId;     // the game's own order id, told back with the result
};

class UnsettledOrders {
 public:
  static constexpr int kQueries = 31;
  static constexpr std::chrono::milliseconds kQueryInterval{2000};
  static constexpr const char* kFileName = "pay_orders_unsettled.json";
  static constexpr const char* kUnconfirmed = "支付未确认";

  // (paid, message, code text); code is empty for a paid order.
  using Outcome = std::function<void(bool paid, const std::string& message, const std::string& code)>;

  explicit UnsettledOrders(const AppFolders& folders);
  ~UnsettledOrders();
  UnsettledOrders(const UnsettledOrders&) = delete;
  UnsettledOrders& operator=(const UnsettledOrders&) = delete;

  // Records the order (on disk first) with the callback that tells the game.
  void sent(const UnsettledOrder& order, Outcome outcome);
  bool unsettled(const std::string& number) const { return open_.count(number) != 0; }
  // Tells the game and drops the record; false when the order was settled
  // before (or never sent).
  bool settle(const std::string& number, bool paid, const std::string& message, const std::string& code = "1");
  // Asks the server about an unsettled order, at once and then every
  // kQueryInterval; nothing when it is asked about already.
  void askServer(PublisherParts& parts, const std::string& number, UiTimerSource& timers = mainLoopTimerSource());
  bool asking(const std::string& number) const { return asks_.count(number) != 0; }
  // The records of the account signed in to parts' session left by an
  // earlier run, each asked about.
  void resume(PublisherParts& parts, UiTimerSource& timers = mainLoopTimerSource());
  // What an order of an earlier run came to.
  std::function<void(const UnsettledOrder& order, bool paid)> onRecovered;

  // The records on disk, of every account.
  std::vector<UnsettledOrder> stored() const;
  std::string filePath() const { return path_; }

 private:
  struct Open {
    UnsettledOrder order;
    Outcome outcome;  // null for an order of an earlier run
  };
  struct Ask {
    UiTimerSource* timers = nullptr;
    UiTimerId timer = 0;
    int left = 0;
  };
  void write() const;
  void stopAsking(const std::string& number);

  std::string path_;
  // Every record on disk, of every account, by order number.
  std::map<std::string, UnsettledOrder> records_;
  // The records this run is to settle.
  std::map<std::string, Open> open_;
  std::map<std::string, Ask> asks_;
  // The asks' replies and ticks act only while this lives.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace vorel::publisher
