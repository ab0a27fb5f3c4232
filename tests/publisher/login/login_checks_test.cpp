// The input checks of the login pages and the account panels: each rule in
// its order (the first fault wins), lengths in characters as typed.

#include <gtest/gtest.h>

#include <string>

#include "publisher/core/api_paths.h"
#include "publisher/login/sign_in_pages.h"
#include "publisher/login/sub_account_chooser.h"
#include "publisher/ui/account_panels.h"
#include "publisher/ui/real_name_panel.h"
#include "runtime/core/util/options.h"

namespace vorel::publisher {
namespace {

// Each check returns the text shown to the player, or an empty string when the input passes. Rows
// with several faults at once pin the order: the first has a short name, no password and no
// agreement, and only the name is reported. Signing in accepts a password of one character, while
// quick register wants six, so existing accounts are not held to the register rule.
TEST(LoginChecks, SignInPages) {
  struct Case {
    const char* page;
    const char* first;
    const char* second;
    bool agreed;
    const char* fault;
  } cases[] = {
      // Password page: name, password, then the agreement.
      {"pwd", "abcde", "", false, "用户名不少于6位"},
      {"pwd", "abcdef", "", false, "请输入密码"},
      {"pwd", "abcdef", "x", false, "请确认用户协议"},
      {"pwd", "abcdef", "x", true, ""},
      {"pwd", "玩家一二三四", "x", true, ""},  // six characters, eighteen bytes
      {"pwd", "玩家一二三", "x", true, "用户名不少于6位"},
      {"pwd", "      ", " ", true, ""},  // nothing is trimmed
      // Phone page: the agreement comes first, then the number, then the code.
      {"phone", "", "", false, "请确认用户协议"},
      {"phone", "1380013800", "1", true, "请检查手机号"},
      {"phone", "138001380000", "1", true, "请检查手机号"},
      {"phone", "13800138000", "", true, "输入验证码"},
      {"phone", "abcdefghijk", "1", true, ""},  // any eleven characters pass
      // Quick register: agreement, name, password.
      {"random", "ab", "1", false, "请确认用户协议"},
      {"random", "abcde", "123456", true, "用户名不少于6位"},
      {"random", "abcdef", "12345", true, "密码不能少于6位"},
      {"random", "abcdef", "123456", true, ""},
  };
  for (const Case& c : cases) {
    std::string page = c.page;
    // Any page other than pwd and phone falls through to quick register, so a misspelt page in a
    // row would quietly test the wrong check.
    std::string fault = page == "pwd"     ? checkPasswordSignIn(c.first, c.second, c.agreed)
                        : page == "phone" ? checkPhoneSignIn(c.first, c.second, c.agreed)
                                          : checkQuickRegister(c.first, c.second, c.agreed);
    EXPECT_EQ(fault, c.fault) << c.page << " " << c.first << " / " << c.second << " / " << c.agreed;
  }
}

// Phone numbers are judged by length alone: ten and twelve characters fail, eleven letters pass.
// For the reset the order is phone, password, code, so a row with a short password and no code
// reports the password.
TEST(LoginChecks, AccountPanels) {
  struct Case {
    const char* panel;
    const char* phone;
    const char* password;
    const char* code;
    const char* fault;
  } cases[] = {
      {"bind", "1380013800", "", "1", "请输入正确的手机号"},
      {"bind", "138001380001", "", "1", "请输入正确的手机号"},
      {"bind", "13800138000", "", "", "请输入验证码"},
      {"bind", "abcdefghijk", "", "1", ""},
      {"unbind", "", "", "", "请输入验证码"},
      {"unbind", "", "", "9", ""},
      // The phone is checked before the password.
      {"reset", "123", "12345", "", "请输入正确的手机号"},
      {"reset", "13800138000", "12345", "", "密码不少于6位"},
      {"reset", "13800138000", "123456", "", "请输入验证码"},
      {"reset", "13800138000", "123456", "1", ""},
      {"realname", "", "", "", "请输入姓名"},
      {"realname", "张三", "", "", "请输入身份证号"},
      {"realname", "张三", "", "110101199001011234", ""},
  };
  for (const Case& c : cases) {
    std::string panel = c.panel;
    // The columns are shared: for realname the phone column carries the name and the code column
    // the identity number. The password column is read by reset alone, and unbind looks only at
    // the code.
    std::string fault = panel == "bind"     ? checkBindPhone(c.phone, c.code)
                        : panel == "unbind" ? checkUnbindPhone(c.code)
                        : panel == "reset"  ? checkPasswordReset(c.phone, c.password, c.code)
                                            : checkRealName(c.phone, c.code);
    EXPECT_EQ(fault, c.fault) << c.panel << " " << c.phone << " / " << c.password << " / " << c.code;
  }
}

TEST(LoginChecks, SubAccountNamesMaskedPhonesAndAgreements) {
  RuntimeOptions settings;  // the addresses' defaults
  // One to eight characters are valid, counted as characters: the eight Chinese ones take 24 bytes
  // and still pass.
  struct Name {
    const char* text;
    bool valid;
  } names[] = {{"", false}, {"a", true}, {"abcdefgh", true}, {"abcdefghi", false}, {"小号一二三四五六", true},
               {"小号一二三四五六七", false}};
  for (const Name& n : names) EXPECT_EQ(isValidSubAccountName(n.text), n.valid) << n.text;

  // The mask keeps the first three characters, puts four stars, and adds what follows the seventh.
  // 13812345678 ends in 5678, while a text of seven characters or fewer has no tail. The stars are
  // there even for an empty phone.
  struct Mask {
    const char* phone;
    const char* masked;
  } masks[] = {{"13812345678", "138****5678"}, {"1381234", "138****"}, {"12", "12****"}, {"", "****"}};
  for (const Mask& m : masks) EXPECT_EQ(maskedPhone(m.phone), m.masked) << m.phone;

  EXPECT_EQ(agreementFor(10, settings), std::make_pair(apiUrl("Agreement/xieyi", settings), std::string("用户协议")));
  // Tag 10 alone opens the user agreement; the other tags tried here, 0 and 99 among them, get the
  // privacy page instead of an empty result.
  for (int tag : {0, 11, 12, 99}) {
    EXPECT_EQ(agreementFor(tag, settings), std::make_pair(apiUrl("User/yinsi", settings), std::string("隐私协议"))) << tag;
  }
}

}  // namespace
}  // namespace vorel::publisher
