#pragma once
// Every address of the publisher's HTTP API: the SDK version, the API base
// address, the companion app's scheme and pages, and the paths of the API
// calls and web pages. A path is used by appending it to the base address
// (plain concatenation: the base ends in "/", no path begins with one).
//
// The API host is a setting ("publisher.apiHost", default below) so that a
// build can point at another server and tests at a local one; the scheme
// of the base address is a setting too ("publisher.apiScheme", default
// "http", which is what the publisher's server speaks).

#include <cstddef>
#include <string>
#include <string_view>

#include "rt2/core/util/option_keys.h"

namespace vorel::publisher {

inline constexpr const char* kDefaultApiHost = "sdkapi.tavro.com";

// Entries 0 to 5.
inline constexpr const char* kSdkVersion = "3";
// "http://<host>/sdkapicoupon2/"
std::string apiBaseUrl();
inline constexpr const char* kCompanionAppScheme = "tavroBox://";
inline constexpr const char* kCompanionRebatePath = "fanliURL";
// "<host>://": the Referer of web pay pages.
std::string payPageReferer();
// "http://<host>/vozuzov/welcome/box": the companion app's web page.
std::string companionAppPageUrl();

// The API host in use.
std::string apiHost();

// Entries 6 to 70: API call and web page paths.
namespace apipath {
inline constexpr const char* kIndexAdddllog = "Index/adddllog";  // 6
inline constexpr const char* kLoginOneRegister = "login/oneRegister";  // 7
inline constexpr const char* kLoginTelregister = "Login/telregister";  // 8
inline constexpr const char* kLoginAutoLogin = "Login/auto_login";  // 9
inline constexpr const char* kSdkhomeForgetpassword = "Sdkhome/forgetpassword";  // 10
inline constexpr const char* kSdkhomeYzm = "Sdkhome/yzm";  // 11
inline constexpr const char* kLoginDologin = "login/dologin";  // 12
inline constexpr const char* kLoginRegister = "login/register";  // 13
inline constexpr const char* kLoginIdcheck = "login/idcheck";  // 14
inline constexpr const char* kSdkmsgGetmsg = "Sdkmsg/getmsg";  // 15
inline constexpr const char* kUserSetRole = "User/setRole";  // 16
inline constexpr const char* kLoginxiaoXiaohao = "loginxiao/xiaohao";  // 17
inline constexpr const char* kSdkhomeMyxiaohao = "Sdkhome/myxiaohao";  // 18
inline constexpr const char* kLoginxiaoAddxiaohao = "loginxiao/addxiaohao";  // 19
inline constexpr const char* kLoginLogout = "login/logout";  // 20
inline constexpr const char* kLoginSetTime = "login/setTime";  // 21
inline constexpr const char* kSdkhomexiaoIndex = "sdkhomexiao/index";  // 22
inline constexpr const char* kMynewsNews = "Mynews/news";  // 23
inline constexpr const char* kWxh5ptbWxpay = "Wxh5ptb/wxpay";  // 24
inline constexpr const char* kAlipayAlipay = "Alipay/alipay";  // 25
inline constexpr const char* kSdkhomeEditxiaohao = "Sdkhome/editxiaohao";  // 26
inline constexpr const char* kSdkhomeBdtel = "Sdkhome/bdtel";  // 27
inline constexpr const char* kSdkhomeJiebang = "Sdkhome/jiebang";  // 28
inline constexpr const char* kUserexpandGetptblog = "Userexpand/getptblog";  // 29
inline constexpr const char* kUserexpandPayptblog = "Userexpand/payptblog";  // 30
inline constexpr const char* kSdkhomeGetdjqlog = "Sdkhome/getdjqlog";  // 31
inline constexpr const char* kSdkhomePaydjqlog = "Sdkhome/paydjqlog";  // 32
inline constexpr const char* kSdkhomeGetstarcoinlog = "Sdkhome/getstarcoinlog";  // 33
inline constexpr const char* kSdkhomePaystarcoinlog = "Sdkhome/paystarcoinlog";  // 34
inline constexpr const char* kSdkhomeBookinglist = "Sdkhome/bookinglist";  // 35
inline constexpr const char* kSdkhomeMybookinglist = "Sdkhome/mybookinglist";  // 36
inline constexpr const char* kSdkdetailxiaoCouponlists = "Sdkdetailxiao/couponlists";  // 37
inline constexpr const char* kSdkhomexiaoMycoupon = "Sdkhomexiao/mycoupon";  // 38
inline constexpr const char* kSdkdetailxiaoRecord = "Sdkdetailxiao/record";  // 39
inline constexpr const char* kSdkdetailxiaoAllRecord = "Sdkdetailxiao/allRecord";  // 40
inline constexpr const char* kSdkdetailxiaoGetcoupon = "Sdkdetailxiao/getcoupon";  // 41
inline constexpr const char* kSdkdetailxiaoGetcouponall = "Sdkdetailxiao/getcouponall";  // 42
inline constexpr const char* kSdkdetailFuli = "Sdkdetail/fuli";  // 43
inline constexpr const char* kSdkdetailGameActivity = "Sdkdetail/gameActivity";  // 44
inline constexpr const char* kSdkdetail1Card = "Sdkdetail1/card";  // 45
inline constexpr const char* kCard1Receive = "Card1/receive";  // 46
inline constexpr const char* kServerLists2 = "Server/lists2";  // 47
inline constexpr const char* kSdkdetailGonglue = "Sdkdetail/gonglue";  // 48
inline constexpr const char* kSdkcommentsGet = "Sdkcomments/get";  // 49
inline constexpr const char* kSdkcommentsListscomments = "Sdkcomments/listscomments";  // 50
inline constexpr const char* kSdkcommentsCommit = "Sdkcomments/commit";  // 51
inline constexpr const char* kSdkcommentsGood = "Sdkcomments/good";  // 52
inline constexpr const char* kMynewsListnews = "Mynews/listnews";  // 53
inline constexpr const char* kPayxiaoGetcoupons = "payxiao/getcoupons";  // 54
inline constexpr const char* kPayBillionGetPayWayios = "PayBillion/getPayWayios";  // 55
inline constexpr const char* kTtbpayGetDJQ = "Ttbpay/getDJQ";  // 56
inline constexpr const char* kTtbpayBillionDjqpay = "TtbpayBillion/djqpay";  // 57
inline constexpr const char* kTtbpayBillionStarcoinpay = "TtbpayBillion/starcoinpay";  // 58
inline constexpr const char* kTtbpayBillionTtbnew = "TtbpayBillion/ttbnew";  // 59
inline constexpr const char* kTtbpayGetTTB = "Ttbpay/getTTB";  // 60
inline constexpr const char* kServiceGetkefu = "Service/getkefu";  // 61
inline constexpr const char* kPayPayRecords = "pay/payRecords";  // 62
inline constexpr const char* kH5payPay = "H5pay/pay";  // 63
inline constexpr const char* kWxh5BillionH5pay = "Wxh5Billion/h5pay";  // 64
inline constexpr const char* kWxh5otherBillionH5pay = "Wxh5otherBillion/h5pay";  // 65
inline constexpr const char* kAlipayappBillionApppay = "AlipayappBillion/apppay";  // 66
inline constexpr const char* kAlipayappotherBillionApppay = "AlipayappotherBillion/apppay";  // 67
inline constexpr const char* kPayGetUserSuccess = "Pay/getUserSuccess";  // 68
inline constexpr const char* kAgreementXieyi = "Agreement/xieyi";  // 69
inline constexpr const char* kUserYinsi = "User/yinsi";  // 70
}  // namespace apipath

// The table by index (0 to 70); empty for an index outside it.
inline constexpr size_t kApiEntryCount = 71;
std::string apiEntry(size_t index);

// The base address followed directly by the path.
std::string apiUrl(std::string_view path);

}  // namespace vorel::publisher
