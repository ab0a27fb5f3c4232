#include "publisher/core/api_paths.h"

#include "rt2/core/util/options.h"

namespace vorel::publisher {

namespace {

const char* const kPaths[] = {
    apipath::kIndexAdddllog,
    apipath::kLoginOneRegister,
    apipath::kLoginTelregister,
    apipath::kLoginAutoLogin,
    apipath::kSdkhomeForgetpassword,
    apipath::kSdkhomeYzm,
    apipath::kLoginDologin,
    apipath::kLoginRegister,
    apipath::kLoginIdcheck,
    apipath::kSdkmsgGetmsg,
    apipath::kUserSetRole,
    apipath::kLoginxiaoXiaohao,
    apipath::kSdkhomeMyxiaohao,
    apipath::kLoginxiaoAddxiaohao,
    apipath::kLoginLogout,
    apipath::kLoginSetTime,
    apipath::kSdkhomexiaoIndex,
    apipath::kMynewsNews,
    apipath::kWxh5ptbWxpay,
    apipath::kAlipayAlipay,
    apipath::kSdkhomeEditxiaohao,
    apipath::kSdkhomeBdtel,
    apipath::kSdkhomeJiebang,
    apipath::kUserexpandGetptblog,
    apipath::kUserexpandPayptblog,
    apipath::kSdkhomeGetdjqlog,
    apipath::kSdkhomePaydjqlog,
    apipath::kSdkhomeGetstarcoinlog,
    apipath::kSdkhomePaystarcoinlog,
    apipath::kSdkhomeBookinglist,
    apipath::kSdkhomeMybookinglist,
    apipath::kSdkdetailxiaoCouponlists,
    apipath::kSdkhomexiaoMycoupon,
    apipath::kSdkdetailxiaoRecord,
    apipath::kSdkdetailxiaoAllRecord,
    apipath::kSdkdetailxiaoGetcoupon,
    apipath::kSdkdetailxiaoGetcouponall,
    apipath::kSdkdetailFuli,
    apipath::kSdkdetailGameActivity,
    apipath::kSdkdetail1Card,
    apipath::kCard1Receive,
    apipath::kServerLists2,
    apipath::kSdkdetailGonglue,
    apipath::kSdkcommentsGet,
    apipath::kSdkcommentsListscomments,
    apipath::kSdkcommentsCommit,
    apipath::kSdkcommentsGood,
    apipath::kMynewsListnews,
    apipath::kPayxiaoGetcoupons,
    apipath::kPayBillionGetPayWayios,
    apipath::kTtbpayGetDJQ,
    apipath::kTtbpayBillionDjqpay,
    apipath::kTtbpayBillionStarcoinpay,
    apipath::kTtbpayBillionTtbnew,
    apipath::kTtbpayGetTTB,
    apipath::kServiceGetkefu,
    apipath::kPayPayRecords,
    apipath::kH5payPay,
    apipath::kWxh5BillionH5pay,
    apipath::kWxh5otherBillionH5pay,
    apipath::kAlipayappBillionApppay,
    apipath::kAlipayappotherBillionApppay,
    apipath::kPayGetUserSuccess,
    apipath::kAgreementXieyi,
    apipath::kUserYinsi,
};
static_assert(sizeof(kPaths) / sizeof(kPaths[0]) == kApiEntryCount - 6, "entries 6 to 70");

std::string apiScheme() {
  std::string scheme = getStringOption(kApiSchemeOption, "http");
  return scheme.empty() ? std::string("http") : scheme;
}

}  // namespace

std::string apiHost() {
  std::string host = getStringOption(kApiHostOption, kDefaultApiHost);
  return host.empty() ? std::string(kDefaultApiHost) : host;
}

std::string apiBaseUrl() { return apiScheme() + "://" + apiHost() + "/sdkapicoupon2/"; }

std::string payPageReferer() { return apiHost() + "://"; }

std::string companionAppPageUrl() { return apiScheme() + "://" + apiHost() + "/vozuzov/welcome/box"; }

std::string apiEntry(size_t index) {
  switch (index) {
    case 0: return kSdkVersion;
    case 1: return apiBaseUrl();
    case 2: return kCompanionAppScheme;
    case 3: return kCompanionRebatePath;
    case 4: return payPageReferer();
    case 5: return companionAppPageUrl();
    default: break;
  }
  if (index < kApiEntryCount) return kPaths[index - 6];
  return {};
}

std::string apiUrl(std::string_view path) {
  std::string url = apiBaseUrl();
  url.append(path);
  return url;
}

}  // namespace vorel::publisher
