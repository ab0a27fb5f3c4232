#pragma once
// One game order as the pay centre is asked to collect it: the role and
// server it is for, the amount (decimal yuan), what is bought, the channel's
// order id sent to the server with the order, and the game's own order id,
// which the server never sees but the game needs with the result to know
// which of its orders it is.

#include <string>

namespace vorel::publisher {

struct PayRequest {
  std::string roleId, money, serverId, productName, productDesc;
  std::string attach;       // the channel's order id, the order's extension data at the server
  std::string gameOrderId;  // the game's own order id, told back with the result
};

}  // namespace vorel::publisher
