/*
 * Composes the API's addresses from the host and scheme settings and offers every address by a
 * number. apiHost and apiScheme read the settings on each call, and the functions that return full
 * addresses build on them, so nothing is cached and a changed setting shows in the next call.
 * apiEntry maps 0 to 5 to constants and composed addresses and the rest to the path table.
 */
#include "publisher/core/api_paths.h"

#include "runtime/core/util/options.h"

namespace vorel::publisher {

namespace {

// The position in this table is the entry number less 6, so the order must follow the numbers in
// the header: the first path is entry 6, the last is entry 70.
const char* const kPaths[] = {
    apipath::kLogSubAccountLogin,
    apipath::kQuickRegister,
    apipath::kPhoneCodeLogin,
    apipath::kTokenLogin,
    apipath::kResetPassword,
    apipath::kSendSmsCode,
    apipath::kPasswordLogin,
    apipath::kRegister,
    apipath::kRealNameCheck,
    apipath::kNotice,
    apipath::kReportRole,
    apipath::kLoginSubAccounts,
    apipath::kMySubAccounts,
    apipath::kAddSubAccount,
    apipath::kLogout,
    apipath::kReportOnlineTime,
    apipath::kUserCentreHome,
    apipath::kMarkMessageRead,
    apipath::kBuyCoinsWithWechat,
    apipath::kBuyCoinsWithAlipay,
    apipath::kRenameSubAccount,
    apipath::kBindPhone,
    apipath::kUnbindPhone,
    apipath::kCoinsReceivedRecords,
    apipath::kCoinsSpentRecords,
    apipath::kVouchersReceivedRecords,
    apipath::kVouchersSpentRecords,
    apipath::kStarCoinsReceivedRecords,
    apipath::kStarCoinsSpentRecords,
    apipath::kBookableGames,
    apipath::kMyBookings,
    apipath::kCouponList,
    apipath::kMyCoupons,
    apipath::kCouponReceivers,
    apipath::kAllCouponsReceivers,
    apipath::kReceiveCoupon,
    apipath::kReceiveAllCoupons,
    apipath::kWelfare,
    apipath::kGameActivities,
    apipath::kGiftPacks,
    apipath::kReceiveGiftPack,
    apipath::kServerOpenings,
    apipath::kStrategies,
    apipath::kReviews,
    apipath::kReviewComments,
    apipath::kPostComment,
    apipath::kLikeReview,
    apipath::kMessageList,
    apipath::kCouponsForPayment,
    apipath::kPayWays,
    apipath::kVoucherBalance,
    apipath::kPayWithVouchers,
    apipath::kPayWithStarCoins,
    apipath::kPayWithCoins,
    apipath::kCoinBalance,
    apipath::kStartUpInfo,
    apipath::kPayRecords,
    apipath::kWebPay,
    apipath::kWechatWebPay,
    apipath::kWechatWebPayOther,
    apipath::kAlipayAppPay,
    apipath::kAlipayAppPayOther,
    apipath::kPayResult,
    apipath::kUserAgreementPage,
    apipath::kPrivacyPolicyPage,
};
// Catches a path added or dropped without changing kApiEntryCount. It compares counts, so two
// swapped paths would still compile.
static_assert(sizeof(kPaths) / sizeof(kPaths[0]) == kApiEntryCount - 6, "entries 6 to 70");

// The default passed to getString doesn't cover a setting that is present but empty, which would
// give an address starting with "://"; the second line does.
std::string apiScheme(const RuntimeOptions& settings) {
  std::string scheme = settings.getString(kApiSchemeOption, "http");
  return scheme.empty() ? std::string("http") : scheme;
}

}  // namespace

// An empty setting falls back to the default host too, for the same reason as in apiScheme.
std::string apiHost(const RuntimeOptions& settings) {
  std::string host = settings.getString(kApiHostOption, kDefaultApiHost);
  return host.empty() ? std::string(kDefaultApiHost) : host;
}

// The closing slash is needed, because paths are appended as they are.
std::string apiBaseUrl(const RuntimeOptions& settings) {
  return apiScheme(settings) + "://" + apiHost(settings) + "/sdkapicoupon2/";
}

std::string payPageReferer(const RuntimeOptions& settings) { return apiHost(settings) + "://"; }

std::string companionAppPageUrl(const RuntimeOptions& settings) {
  return apiScheme(settings) + "://" + apiHost(settings) + "/vozuzov/welcome/box";
}

std::string apiEntry(size_t index, const RuntimeOptions& settings) {
  switch (index) {
    case 0: return kSdkVersion;
    case 1: return apiBaseUrl(settings);
    case 2: return kCompanionAppScheme;
    case 3: return kCompanionRebatePath;
    case 4: return payPageReferer(settings);
    case 5: return companionAppPageUrl(settings);
    default: break;
  }
  // The switch has dealt with 0 to 5, so index - 6 can't wrap around here. Index 43 reads
  // kPaths[37], and 71 or more gives an empty string.
  if (index < kApiEntryCount) return kPaths[index - 6];
  return {};
}

// Adds no separator and escapes nothing: "login/register" lands right behind the base's slash, and
// a path with a leading slash would double it.
std::string apiUrl(std::string_view path, const RuntimeOptions& settings) {
  std::string url = apiBaseUrl(settings);
  url.append(path);
  return url;
}

}  // namespace vorel::publisher
