#pragma once
// Every address of the publisher's HTTP API: the SDK version, the API base
// address, the companion app's scheme and pages, and the paths of the API
// calls and web pages. A path is used by appending it to the base address
// (plain concatenation: the base ends in "/", no path begins with one).
//
// The API host is a setting ("publisher.apiHost", default below) so that a
// build can point at another server and tests at a local one; the scheme
// of the base address is a setting too ("publisher.apiScheme", default
// "http", which is what the publisher's server speaks). The addresses are
// read from the settings given (the application's).

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"

namespace vorel::publisher {

inline constexpr const char* kDefaultApiHost = "sdkapi.tavro.com";

// Entries 0 to 5.
inline constexpr const char* kSdkVersion = "3";
// "http://<host>/sdkapicoupon2/"
std::string apiBaseUrl(const RuntimeOptions& settings);
inline constexpr const char* kCompanionAppScheme = "tavroBox://";
inline constexpr const char* kCompanionRebatePath = "fanliURL";
// "<host>://": the Referer of web pay pages.
std::string payPageReferer(const RuntimeOptions& settings);
// "http://<host>/vozuzov/welcome/box": the companion app's web page.
std::string companionAppPageUrl(const RuntimeOptions& settings);

// The API host in use.
std::string apiHost(const RuntimeOptions& settings);

// Entries 6 to 70: API call and web page paths.
namespace apipath {
inline constexpr const char* kLogSubAccountLogin = "Index/adddllog";  // 6
inline constexpr const char* kQuickRegister = "login/oneRegister";  // 7
inline constexpr const char* kPhoneCodeLogin = "Login/telregister";  // 8
inline constexpr const char* kTokenLogin = "Login/auto_login";  // 9
inline constexpr const char* kResetPassword = "Sdkhome/forgetpassword";  // 10
inline constexpr const char* kSendSmsCode = "Sdkhome/yzm";  // 11
inline constexpr const char* kPasswordLogin = "login/dologin";  // 12
inline constexpr const char* kRegister = "login/register";  // 13
inline constexpr const char* kRealNameCheck = "login/idcheck";  // 14
inline constexpr const char* kNotice = "Sdkmsg/getmsg";  // 15
inline constexpr const char* kReportRole = "User/setRole";  // 16
inline constexpr const char* kLoginSubAccounts = "loginxiao/xiaohao";  // 17
inline constexpr const char* kMySubAccounts = "Sdkhome/myxiaohao";  // 18
inline constexpr const char* kAddSubAccount = "loginxiao/addxiaohao";  // 19
inline constexpr const char* kLogout = "login/logout";  // 20
inline constexpr const char* kReportOnlineTime = "login/setTime";  // 21
inline constexpr const char* kUserCentreHome = "sdkhomexiao/index";  // 22
inline constexpr const char* kMarkMessageRead = "Mynews/news";  // 23
inline constexpr const char* kBuyCoinsWithWechat = "Wxh5ptb/wxpay";  // 24
inline constexpr const char* kBuyCoinsWithAlipay = "Alipay/alipay";  // 25
inline constexpr const char* kRenameSubAccount = "Sdkhome/editxiaohao";  // 26
inline constexpr const char* kBindPhone = "Sdkhome/bdtel";  // 27
inline constexpr const char* kUnbindPhone = "Sdkhome/jiebang";  // 28
inline constexpr const char* kCoinsReceivedRecords = "Userexpand/getptblog";  // 29
inline constexpr const char* kCoinsSpentRecords = "Userexpand/payptblog";  // 30
inline constexpr const char* kVouchersReceivedRecords = "Sdkhome/getdjqlog";  // 31
inline constexpr const char* kVouchersSpentRecords = "Sdkhome/paydjqlog";  // 32
inline constexpr const char* kStarCoinsReceivedRecords = "Sdkhome/getstarcoinlog";  // 33
inline constexpr const char* kStarCoinsSpentRecords = "Sdkhome/paystarcoinlog";  // 34
inline constexpr const char* kBookableGames = "Sdkhome/bookinglist";  // 35
inline constexpr const char* kMyBookings = "Sdkhome/mybookinglist";  // 36
inline constexpr const char* kCouponList = "Sdkdetailxiao/couponlists";  // 37
inline constexpr const char* kMyCoupons = "Sdkhomexiao/mycoupon";  // 38
inline constexpr const char* kCouponReceivers = "Sdkdetailxiao/record";  // 39
inline constexpr const char* kAllCouponsReceivers = "Sdkdetailxiao/allRecord";  // 40
inline constexpr const char* kReceiveCoupon = "Sdkdetailxiao/getcoupon";  // 41
inline constexpr const char* kReceiveAllCoupons = "Sdkdetailxiao/getcouponall";  // 42
inline constexpr const char* kWelfare = "Sdkdetail/fuli";  // 43
inline constexpr const char* kGameActivities = "Sdkdetail/gameActivity";  // 44
inline constexpr const char* kGiftPacks = "Sdkdetail1/card";  // 45
inline constexpr const char* kReceiveGiftPack = "Card1/receive";  // 46
inline constexpr const char* kServerOpenings = "Server/lists2";  // 47
inline constexpr const char* kStrategies = "Sdkdetail/gonglue";  // 48
inline constexpr const char* kReviews = "Sdkcomments/get";  // 49
inline constexpr const char* kReviewComments = "Sdkcomments/listscomments";  // 50
inline constexpr const char* kPostComment = "Sdkcomments/commit";  // 51
inline constexpr const char* kLikeReview = "Sdkcomments/good";  // 52
inline constexpr const char* kMessageList = "Mynews/listnews";  // 53
inline constexpr const char* kCouponsForPayment = "payxiao/getcoupons";  // 54
inline constexpr const char* kPayWays = "PayBillion/getPayWayios";  // 55
inline constexpr const char* kVoucherBalance = "Ttbpay/getDJQ";  // 56
inline constexpr const char* kPayWithVouchers = "TtbpayBillion/djqpay";  // 57
inline constexpr const char* kPayWithStarCoins = "TtbpayBillion/starcoinpay";  // 58
inline constexpr const char* kPayWithCoins = "TtbpayBillion/ttbnew";  // 59
inline constexpr const char* kCoinBalance = "Ttbpay/getTTB";  // 60
inline constexpr const char* kStartUpInfo = "Service/getkefu";  // 61
inline constexpr const char* kPayRecords = "pay/payRecords";  // 62
inline constexpr const char* kWebPay = "H5pay/pay";  // 63
inline constexpr const char* kWechatWebPay = "Wxh5Billion/h5pay";  // 64
inline constexpr const char* kWechatWebPayOther = "Wxh5otherBillion/h5pay";  // 65
inline constexpr const char* kAlipayAppPay = "AlipayappBillion/apppay";  // 66
inline constexpr const char* kAlipayAppPayOther = "AlipayappotherBillion/apppay";  // 67
inline constexpr const char* kPayResult = "Pay/getUserSuccess";  // 68
inline constexpr const char* kUserAgreementPage = "Agreement/xieyi";  // 69
inline constexpr const char* kPrivacyPolicyPage = "User/yinsi";  // 70
}  // namespace apipath

// The table by index (0 to 70); empty for an index outside it.
inline constexpr size_t kApiEntryCount = 71;
std::string apiEntry(size_t index, const RuntimeOptions& settings);

// The base address followed directly by the path.
std::string apiUrl(std::string_view path, const RuntimeOptions& settings);

}  // namespace vorel::publisher
