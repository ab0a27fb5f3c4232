/*
 * Lists the account's sub-accounts and lets the user add, rename and unfold them. pushOnto builds
 * the view and calls loadData, whose accepted reply refills dataSource_ and rebuilds the rows
 * through reloadRows. Adding and renaming ask for a name in an alert, send it, and on success call
 * loadData again, so a new name is shown as the server returns it. Unfolding is local: it changes
 * one model and its existing row view. Callbacks hold the tab weakly, so a late reply is dropped
 * once it is gone.
 */
#include "publisher/center/sub_accounts_screen.h"

#include "platform/ui/screen_host.h"
#include "publisher/center/row_values.h"
#include "publisher/ui/screen_pictures.h"
#include "publisher/center/centre_tab.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"
#include "publisher/ui/toast.h"

namespace vorel::publisher {

namespace {

// Counts UTF-16 units in UTF-8 text without decoding it: one Latin letter, one Chinese character
// and one four-byte character give 1 + 1 + 2 = 4.
size_t utf16Length(const std::string& text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    units += c >= 0xF0 ? 2 : 1;        // four bytes: a surrogate pair
  }
  return units;
}

// The row's text when it is read without its view (the role line shows
// while the row is open).
std::string subAccountDetail(const SubAccount& model) {
  return model.expanded ? "角色名：" + model.roleName + "  等级：" + model.roleLevel + "  区服：" + model.serverName : "";
}

}  // namespace

SubAccount SubAccount::fromField(const ReplyValue& row) {
  // Each lookup parses the row's text again, which is why the texts are taken out once here and
  // kept in the model.
  auto text = [&row](const char* key) { return valueMember(row, key).str(); };
  SubAccount model;
  model.username = text("username");
  model.nickname = text("nickname");
  model.roleName = text("rolename");
  model.roleLevel = text("rolelevel");
  model.serverName = text("zonename");
  model.lastLoginMark = text("lasttime");
  // expanded is not read from the reply and keeps its default, so a reload forgets which rows were
  // open.
  return model;
}

// Despite its key, "lasttime" is used as a yes or no mark, not as a time.
bool SubAccount::showsLastLogin() const { return ReplyValue::text(lastLoginMark).boolValue(); }

// Builds both looks at once: the role lines are made even for a closed row and merely hidden, so
// setExpanded can switch without adding or removing nodes.
std::shared_ptr<UiNode> SubAccountRow::makeView(const std::string& bundle, const SubAccount& model, double width,
                                                std::function<void()> onExpandTap) {
  auto row = std::shared_ptr<UiNode>(vorel::makeView("SubAccountRow", {0, 0, width, model.rowHeight()}));
  const double cardWidth = width - 30;
  // The height 0 is filled in by setExpanded, as are the y positions of the button and the arrow.
  UiNode* card = row->add(vorel::makeView("bgView", {15, 5, cardWidth, 0}, UiColor::white()));
  card->borderColor = colorFromHexString("#6137E7");
  card->borderWidth = 1;
  card->cornerRadius = 6;
  auto name = makeLabel("nameL", {15, 8, cardWidth - 140, 22}, model.nickname, 15);
  name->textColor = colorFromHexString("#333333");
  card->add(std::move(name));
  auto last = makeLabel("lastL", {cardWidth - 130, 10, 70, 18}, SubAccountRow::kLastLogin, 11);
  last->textColor = colorFromHexString("#6137E7");
  last->hidden = !model.showsLastLogin();
  card->add(std::move(last));
  // The clear button is 40 by 36 around an arrow of 20 by 20, leaving 10 at each side and 8 above
  // and below, which makes the target larger than the picture.
  auto button = makeButton("btn", {cardWidth - 50, 0, 40, 36}, "", [onExpandTap = std::move(onExpandTap)](UiNode&) {
    if (onExpandTap) onExpandTap();
  });
  button->background = UiColor::clear();
  card->add(std::move(button));
  // A picture takes no touches: the button under it gets the tap.
  card->add(makeSdkImage(bundle, "btnIcon", {cardWidth - 40, 0, 20, 20}, "pv_login_subArrow.png"));

  // In a row 375 wide the card is 345 and this block 265, so level and server get 132.5 each under
  // the full-width role line.
  UiNode* titles = card->add(vorel::makeView("titlesView", {15, 36, cardWidth - 80, 44}));
  const double half = titles->frame.width / 2;
  struct Line {
    const char* name;
    std::string text;
    UiRect frame;
  } lines[] = {{"roleL", "角色名：" + model.roleName, {0, 0, titles->frame.width, 20}},
               {"levelL", "等级：" + model.roleLevel, {0, 22, half, 20}},
               {"serverL", "区服：" + model.serverName, {half, 22, half, 20}}};
  for (Line& line : lines) {
    auto label = makeLabel(line.name, line.frame, line.text, 13);
    label->textColor = colorFromHexString("#666666");
    titles->add(std::move(label));
  }
  // Has to come last: it looks up the card, button, arrow and titles by name, and they must
  // already be in the row.
  setExpanded(*row, model.expanded);
  return row;
}

// Takes a row built by makeView; the nodes are found by the names given there and used without a
// null test.
void SubAccountRow::setExpanded(UiNode& row, bool shown) {
  row.frame.height = shown ? 96 : 66;
  UiNode* card = row.find("bgView");
  card->frame.height = row.frame.height - 10;
  // The button sits 10 points above the card's bottom when collapsed and
  // 40 when expanded: the same place on a taller card.
  UiNode* button = card->find("btn");
  // Closed, the card is 56 high and y is 56 - 10 - 36 = 10; open, it is 86 high and y is 86 - 40 -
  // 36 = 10. The arrow stays at 18.
  button->frame.y = card->frame.height - (shown ? 40 : 10) - button->frame.height;
  UiNode* arrow = card->find("btnIcon");
  arrow->frame.y = button->frame.y + 8;
  arrow->rotation = shown ? 90 : 0;
  card->find("titlesView")->hidden = !shown;
}

bool SubAccountsScreen::validName(const std::string& name) {
  size_t length = utf16Length(name);
  // Eight Chinese characters pass and nine do not; of characters that need a surrogate pair, four
  // fill the limit.
  return length >= 1 && length <= 8;
}

void SubAccountsScreen::toast(const std::string& text) { Toast::showMessage(parts_.screens, text, screen_); }

void SubAccountsScreen::pushOnto(UiScreen& screen) {
  screen_ = &screen;
  double w = screen.size.width;
  auto root = makeView("SubAccountsScreen", {0, 0, w, screen.pageSize().height}, UiColor::rgb(245, 245, 245));
  // Taken before root is moved into the page below; list() searches from this pointer later.
  view_ = root.get();
  auto icon = std::make_unique<UiImage>("iconView");
  icon->frame = {16, 12, 50, 50};
  icon->cornerRadius = 25;
  UiImage* iconNode = root->add(std::move(icon));
  root->add(makeLabel("nameL", {76, 26, w - 92, 22}, parts_.session.userName(), 15));
  std::weak_ptr<SubAccountsScreen> weak = weak_from_this();
  root->add(makeButton("addBtn", {16, screen.pageSize().height - 100, w - 32, 40}, "添加小号", [weak](UiNode&) {
    if (auto self = weak.lock()) self->addSubName();
  }));
  root->add(makeButton("logoutBtn", {16, screen.pageSize().height - 52, w - 32, 40}, "退出登录", [weak](UiNode&) {
    if (auto self = weak.lock()) self->doLogout();
  }));
  auto list = std::make_unique<UiList>("tableView");
  // With a page height of 600 the list runs from 74 to 490, the add button from 500 to 540 and
  // logout from 548 to 588.
  list->frame = {0, 74, w, screen.pageSize().height - 184};
  list->rowHeight = 66;
  list->onSelectRow = [weak](UiList&, size_t row) {
    if (auto self = weak.lock()) self->showRenameAlert(row);
  };
  root->add(std::move(list));
  UiScreen* target = screen_;
  setGameIcon(parts_.pictures, *iconNode, iconUrl, "pv_noPic.png", [target] { target->update(); });
  // The page is given a strong reference, while the buttons and the list hold weak ones, so the
  // view's own handlers do not keep the tab alive. The tab must already be owned by a shared_ptr.
  pushCentrePage(screen, kTitle, std::move(root), shared_from_this());
  // Called once the list is in place, because reloadRows gives up when it finds no list.
  loadData();
}

UiListRow SubAccountsScreen::rowAt(size_t index, double width) {
  const SubAccount& model = dataSource_[index];
  std::string title = model.nickname + (model.showsLastLogin() ? "  (上次登录)" : "");
  UiListRow row{title, subAccountDetail(model), ""};
  std::weak_ptr<SubAccountsScreen> weak = weak_from_this();
  // The handler remembers a position, not an account. That holds because loadData rebuilds the
  // rows each time it replaces dataSource_.
  row.view = SubAccountRow::makeView(parts_.folders.bundle(), model, width, [weak, index] {
    if (auto self = weak.lock()) self->toggleExpanded(index);
  });
  return row;
}

// Null until pushOnto has built the view.
UiList* SubAccountsScreen::list() const { return view_ ? view_->findAs<UiList>("tableView") : nullptr; }

void SubAccountsScreen::reloadRows() {
  UiList* table = list();
  if (!table) return;
  // Every row gets a new view from its model, so this must not run from a tap inside a row;
  // toggleExpanded changes its row in place instead.
  table->rows.clear();
  for (size_t i = 0; i < dataSource_.size(); ++i) table->rows.push_back(rowAt(i, table->frame.width));
  if (screen_) screen_->update();
}

void SubAccountsScreen::loadData() {
  SessionStore& session = parts_.session;
  std::weak_ptr<SubAccountsScreen> weak = weak_from_this();
  parts_.senders.scrambled.postScrambled(
      apipath::kMySubAccounts,
      {{"username", session.userName()}, {"gid", session.gameID()}, {"cpsId", session.channelId()},
       {"appid", session.appID()}},
      [weak](ReplyDocument reply) {
        auto self = weak.lock();
        // A refusal changes nothing and shows nothing.
        if (!self || replyStatus(reply, "a") != 1) return;
        // Cleared only after the status was accepted, so a refusal or a failed request leaves the
        // old rows showing. An accepted reply without an array in "c" empties the list.
        self->dataSource_.clear();
        if (const rapidjson::Value* list = replyMember(reply.get(), "c"); list && list->IsArray()) {
          for (const auto& row : list->GetArray()) {
            self->dataSource_.push_back(SubAccount::fromField(ReplyValue::fromJson(&row)));
          }
        }
        self->reloadRows();
      },
      [weak](const UrlError&) {
        if (auto self = weak.lock()) self->toast(kServerError);
      });
}

// Shared by adding and renaming: accepted runs only for a confirmed name that passes validName.
void SubAccountsScreen::askName(const std::string& title, std::function<void(const std::string&)> accepted) {
  UiAlert alert;
  alert.title = title;
  alert.hasTextEntry = true;
  alert.placeholder = "名称不能超过8个字符";
  alert.buttons = {{"取消", UiAlertButton::Style::Destructive}, {"确认", UiAlertButton::Style::Default}};
  alert.owner = kAlertOwner;
  std::weak_ptr<SubAccountsScreen> weak = weak_from_this();
  alert.onPress = [weak, accepted = std::move(accepted)](size_t button, const std::string& entry) {
    auto self = weak.lock();
    // Buttons are counted in the order listed above: 0 cancels, 1 confirms.
    if (!self || button != 1) return;
    if (!validName(entry)) {
      self->toast(kInvalidName);
      return;
    }
    accepted(entry);
  };
  parts_.screens.alert(std::move(alert));
}

void SubAccountsScreen::addSubName() {
  std::weak_ptr<SubAccountsScreen> weak = weak_from_this();
  askName("添加新小号", [weak](const std::string& name) {
    // The outer callback holds the tab weakly as well, since the alert keeps it until a button is
    // pressed.
    if (auto self = weak.lock()) self->addSubAccount(name);
  });
}

void SubAccountsScreen::addSubAccount(const std::string& name) {
  SessionStore& session = parts_.session;
  std::weak_ptr<SubAccountsScreen> weak = weak_from_this();
  parts_.senders.scrambled.postScrambled(
      apipath::kAddSubAccount,
      {{"z", session.userName()}, {"c", session.gameID()}, {"e", session.channelId()}, {"f", session.appID()},
       {"x", name}},
      [weak](ReplyDocument reply) {
        auto self = weak.lock();
        if (!self || !reply) return;
        // This request answers with "code" and "msg", where the list and rename requests use "a"
        // and "b".
        if (replyStatus(reply, "code") == 1) {
          self->loadData();
          return;
        }
        self->toast("小号" + ReplyValue::fromJson(replyMember(reply.get(), "msg")).str());
      },
      [](const UrlError&) {});
}

void SubAccountsScreen::showRenameAlert(size_t index) {
  if (index >= dataSource_.size()) return;
  // The rename is for this sub-account, whatever the list holds by then.
  std::string account = dataSource_[index].username;
  std::weak_ptr<SubAccountsScreen> weak = weak_from_this();
  askName("修改小号昵称", [weak, account](const std::string& name) {
    auto self = weak.lock();
    if (!self) return;
    for (size_t i = 0; i < self->dataSource_.size(); ++i) {
      // The account is looked up again at confirmation, because a reload may have moved it; if it
      // is no longer listed, no request is sent.
      if (self->dataSource_[i].username == account) self->renameSubAccount(i, name);
    }
  });
}

// Sends the new nickname for the row at that index; the row itself is not touched here, and the
// name changes on screen through the reload that follows a status of 1.
void SubAccountsScreen::renameSubAccount(size_t index, const std::string& nickname) {
  if (index >= dataSource_.size()) return;
  SessionStore& session = parts_.session;
  std::weak_ptr<SubAccountsScreen> weak = weak_from_this();
  parts_.senders.scrambled.postScrambled(
      apipath::kRenameSubAccount,
      {{"username", session.userName()}, {"gid", session.gameID()}, {"appid", session.appID()},
       {"xiaohao", dataSource_[index].username}, {"nickname", nickname}},
      [weak](ReplyDocument reply) {
        auto self = weak.lock();
        if (!self) return;
        // An empty reply is reported like a transport failure, apart from a refusal, which shows
        // the server's own text from "b".
        if (!reply) {
          self->toast(kServerError);
          return;
        }
        if (replyStatus(reply, "a") == 1) {
          self->loadData();
          return;
        }
        self->toast(ReplyValue::fromJson(replyMember(reply.get(), "b")).str());
      },
      [weak](const UrlError&) {
        if (auto self = weak.lock()) self->toast(kServerError);
      });
}

void SubAccountsScreen::toggleExpanded(size_t index) {
  if (index >= dataSource_.size()) return;
  // The model is changed before the view is looked for, so the state is kept even without a view
  // and a later reloadRows draws it.
  dataSource_[index].expanded = !dataSource_[index].expanded;
  // That one row takes its new look and height; its view stays (the tap
  // that asked for it is still running in it).
  UiList* table = list();
  if (!table || index >= table->rows.size() || !table->rows[index].view) return;
  const SubAccount& model = dataSource_[index];
  SubAccountRow::setExpanded(*table->rows[index].view, model.expanded);
  // The plain text of the row is kept in step with its view: the role line while open, empty when
  // closed.
  table->rows[index].detail = subAccountDetail(model);
  if (screen_) screen_->update();
}

void SubAccountsScreen::doLogout() {
  // Ending the session is left to whoever set onLogout; with none set the button does nothing.
  if (onLogout) onLogout();
}

}  // namespace vorel::publisher
