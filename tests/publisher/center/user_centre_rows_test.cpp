// The rows of the user centre's lists as node trees: what each row shows
// for a reply row (texts, which labels are hidden, the picture it loads
// and over which placeholder, colours the screens set by their data).

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/ui/screen_host.h"
#include "platform/ui/ui_node.h"
#include "publisher/center/article_list.h"
#include "publisher/center/bills_screen.h"
#include "publisher/center/coupon_centre.h"
#include "publisher/center/bookings_screen.h"
#include "publisher/center/sub_accounts_screen.h"
#include "publisher/center/welfare/welfare_page.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "publisher/core/sdk_bundle.h"
#include "tests/support/test_support.h"

namespace vorel::publisher {
namespace {

// A reply row from its JSON text.
ReplyValue userCentreRowOf(const std::string& json) {
  // The reply rows are written as JSON so that the tests build them through ReplyValue::fromJson
  // instead of setting members by hand. A key left out of the text is therefore simply missing
  // from the row.
  rapidjson::Document document;
  document.Parse(json.c_str());
  // A parse error is recorded with the JSON text, but the caller goes on. gtest's ASSERT macros
  // cannot be used here because they return without a value, and this function has to return a
  // row.
  EXPECT_FALSE(document.HasParseError()) << json;
  return ReplyValue::fromJson(&document);
}

// Rows load their pictures into the caches folder of a data root of the
// test's own.
class UserCentreRows : public ::testing::Test {
 protected:
  // gtest destroys the fixture's members after TearDown returns, so the folder and the picture
  // cache still exist while the loop runs here.
  void TearDown() override {
    // Loads still on their way end before the folder goes.
    RunLoop::main().runFor(std::chrono::milliseconds(20));
  }
  // Must be declared before the picture cache, which is built from its paths. Members are
  // destroyed in reverse order, so the cache also goes before the folder.
  vorel::test::TempDir home;
  // What the rows' labels are measured on (the estimate).
  Screens screens;
  // The bundle folder is given explicitly, inside the same temporary folder. Expected picture
  // paths are built from bundle(), which reads it back from this cache, so both sides of a
  // comparison start from one folder.
  WebPictureCache pictures{AppFolders::atRoot(home.path(), home.file("bundle"))};
  // The bundle the rows' pictures of the SDK come from.
  std::string bundle() const { return pictures.folders().bundle(); }
};

// The cases go from full to bare: five tags of which the first three show, one tag with an empty
// discount, and a row without the tag, discount and picture keys. Missing keys must look the same
// as empty ones.
TEST_F(UserCentreRows, ABookingRowShowsItsIconUpToThreeTagsAndItsDiscount) {
  struct Case {
    const char* json;
    std::vector<std::string> tags;  // the three tag labels' texts, "" hidden
    std::string discount;           // "" hidden
  } cases[] = {
      {R"({"gamename":"星海","welfare":"送VIP","gamesize":"1.2G","downloadnum":300,
          "fuli":["首充","返利","礼包","折扣","月卡"],"box_discount":"0.1折","pic1":"http://127.0.0.1:1/a.png"})",
       {" 首充 ", " 返利 ", " 礼包 "}, "  0.1折  "},
      {R"({"gamename":"星海","welfare":"送VIP","gamesize":"1.2G","downloadnum":300,"fuli":["首充"],
          "box_discount":"","pic1":""})",
       {" 首充 ", "", ""}, ""},
      {R"({"gamename":"星海","welfare":"送VIP","gamesize":"1.2G","downloadnum":300})", {"", "", ""}, ""},
  };
  // The expected texts include their padding: one space on either side of a tag and two on either
  // side of the discount, so "首充" is expected as " 首充 ".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    BookingRow cell = BookingRow::fill(userCentreRowOf(c.json));
    std::shared_ptr<UiNode> row = cell.makeView(screens, pictures, 375, {});
    EXPECT_EQ(row->frame.height, 90);
    EXPECT_EQ(row->find("nameL")->text, "星海");
    // One label joins three fields with spaces: welfare "送VIP", gamesize "1.2G" and downloadnum, a
    // JSON number, as "300人在玩".
    EXPECT_EQ(row->find("showL")->text, "送VIP 1.2G 300人在玩");
    for (int i = 0; i < 3; ++i) {
      // The labels are named tag10, tag11 and tag12. They must exist in every case: an unused one
      // is hidden with an empty text, not left out of the tree.
      UiNode* tag = row->find("tag" + std::to_string(10 + i));
      ASSERT_NE(tag, nullptr);
      EXPECT_EQ(tag->text, c.tags[i]);
      EXPECT_EQ(tag->hidden, c.tags[i].empty());
      EXPECT_GT(tag->cornerRadius, 0) << "tags have rounded corners";
    }
    UiNode* discount = row->find("tagL");
    EXPECT_EQ(discount->text, c.discount);
    EXPECT_EQ(discount->hidden, c.discount.empty());
    EXPECT_EQ(discount->cornerRadius, 7);
    EXPECT_EQ(discount->roundedCorners, kUiCornerTopRight | kUiCornerBottomLeft) << "two round corners, two square";
    // The place is checked just for a visible discount. At a row width of 375 its right edge may
    // reach 360 at most.
    if (!discount->hidden) {
      EXPECT_LE(row->find("nameL")->frame.right(), discount->frame.x) << "the name stops before the discount";
      EXPECT_LE(discount->frame.right(), 375 - 15);
    }
    auto* icon = row->findAs<UiImage>("iconView");
    EXPECT_EQ(icon->placeholderPath, sdkbundle::imageFile(bundle(), "pv_tab_gamePlace.png"));
    // Only an http(s) address loads; anything else keeps the placeholder.
    EXPECT_EQ(icon->state == UiImage::State::Loading, cell.iconUrl.rfind("http", 0) == 0);
  }
}

TEST_F(UserCentreRows, ASubAccountRowGrowsFrom66To96AndShowsRoleLevelAndServer) {
  // One model serves both passes below and only its expanded flag changes, so any difference
  // between the two rows comes from that flag.
  SubAccount model = SubAccount::fromField(userCentreRowOf(
      R"({"username":"sub_a1","nickname":"小号一","rolename":"剑客","rolelevel":"30","zonename":"一区","lasttime":"1"})"));
  int taps = 0;
  for (bool expanded : {false, true}) {
    SCOPED_TRACE(expanded);
    model.expanded = expanded;
    std::shared_ptr<UiNode> row = SubAccountRow::makeView(bundle(), model, 375, [&] { ++taps; });
    EXPECT_EQ(row->frame.height, expanded ? 96 : 66);
    UiNode* card = row->find("bgView");
    EXPECT_EQ(card->borderWidth, 1);
    EXPECT_EQ(card->borderColor, colorFromHexString("#6137E7"));
    // The card's frame is measured within the row, so its bottom edge is compared with the row's
    // height.
    EXPECT_LE(card->frame.bottom(), row->frame.height);
    EXPECT_EQ(row->find("nameL")->text, "小号一");
    EXPECT_FALSE(row->find("lastL")->hidden);
    EXPECT_EQ(row->find("titlesView")->hidden, !expanded);
    EXPECT_EQ(row->find("roleL")->text, "角色名：剑客");
    EXPECT_EQ(row->find("levelL")->text, "等级：30");
    EXPECT_EQ(row->find("serverL")->text, "区服：一区");
    // The button keeps its place on the taller card: 10 points above the
    // bottom collapsed, 40 expanded.
    UiNode* button = row->find("btn");
    // The two distances differ by 30 points, the same as the row's growth from 66 to 96.
    EXPECT_EQ(card->frame.height - button->frame.bottom(), expanded ? 40 : 10);
    EXPECT_EQ(row->findAs<UiImage>("btnIcon")->placeholderPath, sdkbundle::imageFile(bundle(), "pv_login_subArrow.png"));
    EXPECT_TRUE(button->userTap());
  }
  // One tap in each of the two passes: the button reports its tap both collapsed and expanded.
  EXPECT_EQ(taps, 2);
  for (const char* last : {"0", "", "no"}) {
    // The mark is set on the model directly, past fromField. With the "1" of the reply above the
    // label showed; these three values must hide it.
    model.lastLoginMark = last;
    EXPECT_TRUE(SubAccountRow::makeView(bundle(), model, 375, {})->find("lastL")->hidden) << last;
  }
}

TEST_F(UserCentreRows, CouponRowsDrawTheirBackgroundUnderTheAmount) {
  // Both kinds of coupon row are filled from this one reply row. The centre's row shows its time
  // range, the player's own row its end_time.
  ReplyValue coupon = userCentreRowOf(
      R"({"cid":101,"gamename":"星海","time":"2026.12.01-2026.12.31","coupon_money":"5","pay_money":"50","end_time":"2026-12-31"})");
  std::shared_ptr<UiNode> centre = CouponRow::centre(coupon).centreView(bundle(), 375);
  EXPECT_EQ(centre->frame.height, 110);
  EXPECT_EQ(centre->findAs<UiImage>("bgPic")->shownPath(), sdkbundle::imageFile(bundle(), "pv_su_couponCellBg.png"));
  EXPECT_EQ(centre->find("moneyL")->text, "¥5");
  EXPECT_EQ(centre->find("manL")->text, "满50元可用");
  EXPECT_EQ(centre->find("showL")->text, "适用于《星海》");
  EXPECT_EQ(centre->find("timeL")->text, "2026.12.01-2026.12.31");
  // The picture stretches between its ends; its stub, with the amount, is
  // in its right end, 90 wide whatever the row's width.
  for (double width : {375.0, 600.0}) {
    std::shared_ptr<UiNode> row = CouponRow::centre(coupon).centreView(bundle(), width);
    auto* picture = row->findAs<UiImage>("bgPic");
    // The insets are the same at 375 and 600, so a wider row stretches the middle and leaves the
    // ends as they are.
    EXPECT_EQ(picture->capInsets, (UiInsets{0, 36, 0, 179}));
    EXPECT_EQ(row->find("moneyL")->frame.width, 90);
    EXPECT_EQ(row->find("moneyL")->frame.right(), picture->frame.right());
    EXPECT_LT(row->find("showL")->frame.right(), row->find("moneyL")->frame.x);
  }

  // "1" alone gets the first background; "2" and "0" share the other.
  struct Case {
    const char* status;
    const char* background;
  } cases[] = {{"1", "pv_tab_myCouponBg1.png"}, {"2", "pv_tab_myCouponBg0.png"}, {"0", "pv_tab_myCouponBg0.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The status is passed in beside the row, as the reply row has no such field.
    std::shared_ptr<UiNode> mine = CouponRow::mine(coupon, c.status).mineView(bundle(), 375);
    EXPECT_EQ(mine->frame.height, 100);
    auto* background = mine->findAs<UiImage>("bgPic");
    EXPECT_EQ(background->shownPath(), sdkbundle::imageFile(bundle(), c.background));
    EXPECT_FALSE(background->aspectFit) << "the picture fills the row";
    EXPECT_EQ(background->capInsets, (UiInsets{0, 226, 0, 18})) << "stretched between its ends";
    EXPECT_EQ(mine->find("moneyL")->text, "¥5");
    // Here both amounts share one label, pay_money 50 then coupon_money 5, while the centre's row
    // words the minimum as "满50元可用".
    EXPECT_EQ(mine->find("showL")->text, "满50减5");
    EXPECT_EQ(mine->find("nameL")->text, "星海可用");
    EXPECT_EQ(mine->find("timeL")->text, "2026-12-31到期");
    // The amount stands on the picture's left part, the texts right of it.
    EXPECT_LT(mine->find("moneyL")->frame.right(), mine->find("showL")->frame.x);
  }
}

TEST_F(UserCentreRows, ABillRowShowsTheAmountSignedByItsType) {
  // The money carries no sign in the reply. The earned flag alone turns the same 10 into "+10" or
  // "-10".
  ReplyValue bill = userCentreRowOf(R"({"time":"2026-12-01 12:00","remark":"后台代充","money":10})");
  for (bool earned : {true, false}) {
    std::shared_ptr<UiNode> row = BillsScreen::rowView(bill, earned, 343);
    EXPECT_EQ(row->frame.height, 45);
    EXPECT_EQ(row->find("numL")->text, earned ? "+10" : "-10");
    EXPECT_EQ(row->find("extL")->text, "后台代充");
    EXPECT_EQ(row->find("timeL")->text, "2026-12-01 12:00");
    // The margin is counted from the width passed in, so the amount ends at 331 here.
    EXPECT_EQ(row->find("numL")->frame.right(), 343 - 12);
  }
}

TEST_F(UserCentreRows, VipRowsHaveTwoColumnsAndTheHeaderItsOwnColours) {
  struct Case {
    bool isFirst;
    const char* background;
    const char* text;
  } cases[] = {{true, "#E2EAFD", "#4816CA"}, {false, "#F2F3F1", "#666666"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.isFirst);
    // Both passes use the same texts, so the colours and the bold type can come only from the
    // isFirst flag.
    std::shared_ptr<UiNode> row = WelfarePage::vipRowView({"VIP1", "100元"}, c.isFirst, 343);
    EXPECT_EQ(row->frame.height, WelfarePage::kRowHeight);
    UiNode* level = row->find("item1L");
    UiNode* recharge = row->find("item2L");
    EXPECT_EQ(level->text, "VIP1");
    EXPECT_EQ(recharge->text, "100元");
    for (UiNode* column : {level, recharge}) {
      EXPECT_EQ(column->background, colorFromHexString(c.background));
      EXPECT_EQ(column->textColor, colorFromHexString(c.text));
      EXPECT_EQ(column->bold, c.isFirst);
      EXPECT_EQ(column->fontSize, 16);
      EXPECT_EQ(column->textAlign, UiNode::Align::Center);
    }
    // Side by side, each half of the row.
    EXPECT_NEAR(level->frame.width, 343 / 2.0, 1);
    EXPECT_NEAR(recharge->frame.x, 343 / 2.0, 1);
    // Half of 343 is 171.5, so the split may be off by a point, for example from rounding. The
    // right edge is held to 0.01 so that the columns together still fill the row.
    EXPECT_NEAR(recharge->frame.right(), 343, 0.01);
  }
}

TEST_F(UserCentreRows, PostRowsAreCardsWithThePictureAndTheActivitysTag) {
  // Both kinds get this same post, flag included. The strategy row must hide its tag although the
  // data has one, so the kind decides, not the post.
  ReplyValue post = userCentreRowOf(
      R"({"flag":"火热","flag_color":"#FF5A5A","post_title":"活动1","post_date":"2026-12-01",
          "pic1":"http://127.0.0.1:1/pictures/activity-1.png","openurl":"http://127.0.0.1:1/activity/1"})");
  struct Case {
    const ArticleList::Kind& kind;
    bool tagShown;
  } cases[] = {{ArticleList::kActivities, true}, {ArticleList::kStrategies, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.name);
    std::shared_ptr<UiNode> row = ArticleList::rowView(screens, pictures, c.kind, post, 375, {});
    EXPECT_EQ(row->frame.height, c.kind.rowHeight);
    UiNode* card = row->find("bgView");
    EXPECT_EQ(card->cornerRadius, 10);
    auto* picture = row->findAs<UiImage>("picView");
    EXPECT_EQ(picture->url, "http://127.0.0.1:1/pictures/activity-1.png");
    EXPECT_EQ(picture->placeholderPath, "") << "no placeholder: only the post's picture";
    EXPECT_EQ(picture->frame.width, card->frame.width);
    UiNode* tag = row->find("tagL");
    EXPECT_EQ(tag->hidden, !c.tagShown);
    // A hidden tag's text, colour and place are left unchecked.
    if (c.tagShown) {
      EXPECT_EQ(tag->text, "火热");
      EXPECT_EQ(tag->background, colorFromHexString("#FF5A5A"));
      EXPECT_LE(tag->frame.right(), row->find("nameL")->frame.x);
    }
    EXPECT_EQ(row->find("nameL")->text, "活动1");
    EXPECT_EQ(row->find("timeL")->text, "发布时间：2026-12-01");
    EXPECT_GE(row->find("nameL")->frame.y, picture->frame.bottom()) << "the title under the picture";
    // The label's frame is measured within the card, so the limit is the card's height and not its
    // bottom edge in the row.
    EXPECT_LE(row->find("timeL")->frame.bottom(), card->frame.height);
  }
}

}  // namespace
}  // namespace vorel::publisher
