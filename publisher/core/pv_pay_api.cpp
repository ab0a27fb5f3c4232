#include "publisher/core/pv_pay_api.h"

#include "publisher/core/pv_api_paths.h"
#include "publisher/core/pv_senders.h"
#include "publisher/core/share_vale.h"

namespace vorel::publisher::PVPayAPI {

void doGetSdkInfo(std::function<void(const rapidjson::Value*)> success,
                  std::function<void(const std::string&)> failed) {
  auto share = ShareVale::sharedInstance();
  PVParameters parameters{{"z", share->appID()},
                          {"x", std::string("ios")},
                          {"v", std::string(PVSdkVersion)},
                          {"g", share->gameID()},
                          {"f", share->chanelid()}};
  NetWorkManager::sharedInstance().PostCouponURL(
      pvpath::kServiceGetkefu, parameters,
      [success](PVReply reply) {
        if (pvStatus(reply, "code") != 1) return;
        if (success) success(pvMember(reply.get(), "data"));
      },
      [failed](const UrlError&) {
        if (failed) failed("服务器错误");
      });
}

}  // namespace vorel::publisher::PVPayAPI
