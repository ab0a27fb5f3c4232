/*
 * Tracks sent orders until their outcome is told, mirroring them to a JSON file. Three maps share
 * the order number as key: records_ is what the file holds, open_ is what this run may settle, and
 * asks_ holds the running timers. An order enters through sent() or, from an earlier run, through
 * resume(). Whether the outcome comes from a caller or from askServer's polling, it passes through
 * settle(), which clears all three maps before anyone is told.
 */
#include "publisher/core/unsettled_orders.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <cstdio>
#include <utility>

#include "platform/foundation/file_ops.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "publisher/core/pay_api.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"

namespace vorel::publisher {

namespace {

constexpr const char* kPaid = "支付成功";
// A record file larger than this is no file of this program's.
constexpr size_t kMaxFileBytes = 1 << 20;

// An order's fields by their keys in the record file. A key missing from a
// record (one written before the field was kept) reads as empty.
template <typename Order>
auto fields(Order& order) {
  using Text = decltype(&order.number);
  // For a const order the pointers are to const strings, so this one table serves both loading and
  // writing and keeps their keys in step.
  return std::array<std::pair<const char*, Text>, 5>{{{"number", &order.number},
                                                      {"user", &order.user},
                                                      {"money", &order.money},
                                                      {"channelOrderId", &order.channelOrderId},
                                                      {"gameOrderId", &order.gameOrderId}}};
}

}  // namespace

// Fills records_ only. Nothing is open yet, so settle() returns false for a loaded order until
// resume() opens it. A missing file simply means no records.
UnsettledOrders::UnsettledOrders(const AppFolders& folders) : path_(folders.library() + "/" + kFileName) {
  std::optional<std::string> text = fileops::readFile(path_);
  if (!text) return;
  rapidjson::Document document;
  std::string why;
  if (text->size() > kMaxFileBytes || !parseJson(*text, &document, &why) || !document.IsArray()) {
    // Kept aside rather than lost: a later version may read it.
    logMessage(LOG_WARNING, "unsettled pay orders: the record file does not read (%s); kept aside", why.c_str());
    // Moving the file away matters because the next write() replaces whatever is at path_.
    std::rename(path_.c_str(), (path_ + ".unread").c_str());
    return;
  }
  for (const rapidjson::Value& item : document.GetArray()) {
    UnsettledOrder order;
    for (const auto& [key, value] : fields(order)) *value = jsonText(jsonMember(&item, key));
    // A record without a number has no key and is skipped; of two with the same number, the later
    // one stays.
    if (!order.number.empty()) records_[order.number] = order;
  }
}

// The timer sources may go before this (a test's); a tick after this went
// cancels its own timer instead.
UnsettledOrders::~UnsettledOrders() = default;

std::vector<UnsettledOrder> UnsettledOrders::stored() const {
  std::vector<UnsettledOrder> orders;
  for (const auto& [number, order] : records_) orders.push_back(order);
  return orders;
}

// Rewrites the whole file from records_, including the orders of accounts not signed in, so a
// change to one order keeps the others.
void UnsettledOrders::write() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
  out.StartArray();
  for (const auto& [number, order] : records_) {
    out.StartObject();
    for (const auto& [key, value] : fields(order)) {
      out.Key(key);
      out.String(value->c_str(), static_cast<rapidjson::SizeType>(value->size()));
    }
    out.EndObject();
  }
  out.EndArray();
  fileops::ensureDirectory(path_.substr(0, path_.rfind('/')));
  if (!fileops::writeFileAtomically(path_, std::string(buffer.GetString(), buffer.GetSize()), 0600)) {
    logMessage(LOG_ERROR, "unsettled pay orders: the record file was not written");
  }
}

// The file is written before the order opens for settling. Sending a number again replaces both
// its record and its callback.
void UnsettledOrders::sent(const UnsettledOrder& order, Outcome outcome) {
  records_[order.number] = order;
  write();
  open_[order.number] = {order, std::move(outcome)};
}

bool UnsettledOrders::settle(const std::string& number, bool paid, const std::string& message,
                             const std::string& code) {
  auto found = open_.find(number);
  if (found == open_.end()) return false;
  // The entry is moved out and every trace of the order removed before the callback runs, so a
  // callback that calls settle() again gets false, and one that sends a new order doesn't have it
  // erased afterwards.
  Open settled = std::move(found->second);
  open_.erase(found);
  stopAsking(number);
  records_.erase(number);
  write();
  if (settled.outcome) {
    settled.outcome(paid, message, paid ? std::string() : code);
  } else if (onRecovered) {
    onRecovered(settled.order, paid);
  }
  return true;
}

void UnsettledOrders::stopAsking(const std::string& number) {
  auto ask = asks_.find(number);
  if (ask == asks_.end()) return;
  // The timer is cancelled first, since the entry to be erased holds its source and id.
  ask->second.timers->cancel(ask->second.timer);
  asks_.erase(ask);
}

void UnsettledOrders::askServer(PublisherParts& parts, const std::string& number, UiTimerSource& timers) {
  if (!unsettled(number) || asking(number)) return;
  Ask& ask = asks_[number];
  ask.timers = &timers;
  ask.left = kQueries;
  std::weak_ptr<int> life = life_;
  // The id is known only once startRepeating returns, so the tick shares this cell, filled in
  // below. It lets a tick cancel its timer after the object and its asks_ are gone.
  auto id = std::make_shared<UiTimerId>(0);
  ask.timer = timers.startRepeating(std::chrono::milliseconds(0), kQueryInterval, [this, life, id, &timers, &parts,
                                                                                  number] {
    if (life.expired()) {
      timers.cancel(*id);
      return;
    }
    auto found = asks_.find(number);
    if (found == asks_.end()) return;
    // With left starting at 31, the ticks at about 0, 2, ... 60 seconds each send an ask, and the
    // one at about 62 seconds settles the order as failed.
    if (found->second.left <= 0) {
      // As many asks as the pay centre's own, none confirmed: the game
      // hears it failed.
      settle(number, false, kUnconfirmed);
      return;
    }
    --found->second.left;
    PayApi::queryOrder(
        parts, number,
        [this, life, number](bool paid) {
          // An unpaid answer changes nothing; the next tick asks again. A paid answer that arrives
          // after the order was settled finds it gone from open_ and has no effect.
          if (!life.expired() && paid) settle(number, true, kPaid);
        },
        [number] { logMessage(LOG_WARNING, "unsettled pay order %s: no answer to the ask", number.c_str()); });
  });
  *id = ask.timer;
}

void UnsettledOrders::resume(PublisherParts& parts, UiTimerSource& timers) {
  const std::string user = parts.session.userName();
  if (user.empty()) return;
  for (const auto& [number, order] : records_) {
    // An order already open is skipped, because replacing it would lose the callback given to
    // sent() in this run.
    if (order.user != user || unsettled(number)) continue;
    open_[number] = {order, nullptr};
  }
  for (const auto& [number, open] : open_) {
    // A null outcome marks an order of an earlier run. askServer ignores those already being asked
    // about, so calling resume() twice starts no second timer.
    if (!open.outcome) askServer(parts, number, timers);
  }
}

}  // namespace vorel::publisher
