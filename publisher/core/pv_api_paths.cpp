/*
 * Builds the API addresses from the configured scheme and host, and maps a numeric index to the
 * SDK's fixed strings and call paths. The scheme and host are asked of the options on each call,
 * so no address is cached here. Entries 0 to 5 of the index are constants or computed addresses
 * and the rest come from a table; a caller that knows its path can use pvApiURL() directly.
 */
#include "publisher/core/pv_api_paths.h"

#include "rt2/core/util/options.h"

namespace vorel::publisher {

namespace {

// Order matters: position n here is entry n + 6 of pvApiEntry(), so inserting or moving a path
// renumbers those after it.
const char* const kPaths[] = {
    pvpath::kIndexAdddllog,
    pvpath::kLoginOneRegister,
    pvpath::kLoginTelregister,
    pvpath::kLoginAutoLogin,
    pvpath::kSdkhomeForgetpassword,
    pvpath::kSdkhomeYzm,
    pvpath::kLoginDologin,
    pvpath::kLoginRegister,
    pvpath::kLoginIdcheck,
    pvpath::kSdkmsgGetmsg,
    pvpath::kUserSetRole,
    pvpath::kLoginxiaoXiaohao,
    pvpath::kSdkhomeMyxiaohao,
    pvpath::kLoginxiaoAddxiaohao,
    pvpath::kLoginLogout,
    pvpath::kLoginSetTime,
    pvpath::kSdkhomexiaoIndex,
    pvpath::kMynewsNews,
    pvpath::kWxh5ptbWxpay,
    pvpath::kAlipayAlipay,
    pvpath::kSdkhomeEditxiaohao,
    pvpath::kSdkhomeBdtel,
    pvpath::kSdkhomeJiebang,
    pvpath::kUserexpandGetptblog,
    pvpath::kUserexpandPayptblog,
    pvpath::kSdkhomeGetdjqlog,
    pvpath::kSdkhomePaydjqlog,
    pvpath::kSdkhomeGetstarcoinlog,
    pvpath::kSdkhomePaystarcoinlog,
    pvpath::kSdkhomeBookinglist,
    pvpath::kSdkhomeMybookinglist,
    pvpath::kSdkdetailxiaoCouponlists,
    pvpath::kSdkhomexiaoMycoupon,
    pvpath::kSdkdetailxiaoRecord,
    pvpath::kSdkdetailxiaoAllRecord,
    pvpath::kSdkdetailxiaoGetcoupon,
    pvpath::kSdkdetailxiaoGetcouponall,
    pvpath::kSdkdetailFuli,
    pvpath::kSdkdetailGameActivity,
    pvpath::kSdkdetail1Card,
    pvpath::kCard1Receive,
    pvpath::kServerLists2,
    pvpath::kSdkdetailGonglue,
    pvpath::kSdkcommentsGet,
    pvpath::kSdkcommentsListscomments,
    pvpath::kSdkcommentsCommit,
    pvpath::kSdkcommentsGood,
    pvpath::kMynewsListnews,
    pvpath::kPayxiaoGetcoupons,
    pvpath::kPayBillionGetPayWayios,
    pvpath::kTtbpayGetDJQ,
    pvpath::kTtbpayBillionDjqpay,
    pvpath::kTtbpayBillionStarcoinpay,
    pvpath::kTtbpayBillionTtbnew,
    pvpath::kTtbpayGetTTB,
    pvpath::kServiceGetkefu,
    pvpath::kPayPayRecords,
    pvpath::kH5payPay,
    pvpath::kWxh5BillionH5pay,
    pvpath::kWxh5otherBillionH5pay,
    pvpath::kAlipayappBillionApppay,
    pvpath::kAlipayappotherBillionApppay,
    pvpath::kPayGetUserSuccess,
    pvpath::kAgreementXieyi,
    pvpath::kUserYinsi,
};
// Catches a path added without raising the count, but only the number is checked, not the order.
static_assert(sizeof(kPaths) / sizeof(kPaths[0]) == kPVApiPathCount - 6, "entries 6 to 70");

std::string apiScheme() {
  std::string scheme = getStringOption(kApiSchemeOption, "http");
  // An option that is set but empty counts as unset; otherwise the addresses would begin with
  // "://".
  return scheme.empty() ? std::string("http") : scheme;
}

}  // namespace

std::string pvApiHost() {
  std::string host = getStringOption(kApiHostOption, kDefaultApiHost);
  return host.empty() ? std::string(kDefaultApiHost) : host;
}

std::string PVApiBaseURL() { return apiScheme() + "://" + pvApiHost() + "/sdkapicoupon2/"; }

std::string PVPayReferer() { return pvApiHost() + "://"; }

std::string PVBoxDownloadURL() { return apiScheme() + "://" + pvApiHost() + "/vozuzov/welcome/box"; }

std::string pvApiEntry(size_t index) {
  switch (index) {
    case 0: return PVSdkVersion;
    case 1: return PVApiBaseURL();
    case 2: return PVBoxScheme;
    case 3: return PVBoxRebatePath;
    case 4: return PVPayReferer();
    case 5: return PVBoxDownloadURL();
    default: break;
  }
  // The switch has taken 0 to 5, so the subtraction cannot wrap: 6 reads kPaths[0] and
  // kPVApiPathCount - 1 the last element. A larger index gives an empty string.
  if (index < kPVApiPathCount) return kPaths[index - 6];
  return {};
}

// Joined without a separator or escaping: the base ends in a slash, so the path must start without
// one.
std::string pvApiURL(std::string_view path) {
  std::string url = PVApiBaseURL();
  url.append(path);
  return url;
}

}  // namespace vorel::publisher
