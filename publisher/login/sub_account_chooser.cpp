/*
 * Fills a panel with the account's sub-accounts and turns a tap on one into a sign-in report. The
 * server's lists become dataSource, and reloadData rebuilds the table from it row for row, so a
 * tapped row number can index dataSource directly. Adding a name and choosing a row both raise the
 * busy flag, send a request and lower the flag when the answer or an error arrives. Replies reach
 * the panel through weak pointers, so one that comes after the panel is gone does nothing. An
 * accepted report goes to onSignIn, while a refused one leads through an alert to doLogout.
 */
#include "publisher/login/sub_account_chooser.h"

#include "platform/ui/screen_host.h"
#include "platform/ui/ui_image_cache.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"
#include "publisher/core/sdk_bundle.h"
#include "publisher/ui/toast.h"

namespace vorel::publisher {

namespace {

constexpr const char* kNoPicture = "pv_noPic.png";

ReplyValue fieldOf(const rapidjson::Value* object, const char* key) { return ReplyValue::fromJson(replyMember(object, key)); }

// The list of a reply's "data", mapped; empty when it is none.
std::vector<SubAccountChoice> modelsOf(const ReplyDocument& reply) {
  // Entries that are not objects are skipped, so the result can be shorter than the server's
  // array; the order of the rest is kept.
  std::vector<SubAccountChoice> models;
  const rapidjson::Value* data = replyMember(reply.get(), "data");
  if (data && data->IsArray()) {
    for (const rapidjson::Value& item : data->GetArray()) {
      if (item.IsObject()) models.push_back(SubAccountChoice::fromReply(item));
    }
  }
  return models;
}

}  // namespace

SubAccountChoice SubAccountChoice::fromReply(const rapidjson::Value& item) {
  SubAccountChoice model;
  model.id = fieldOf(&item, "id").intValue();
  model.nickname = fieldOf(&item, "nickname").str();
  model.username = fieldOf(&item, "username").str();
  model.sign = fieldOf(&item, "sign").str();
  model.login_time = fieldOf(&item, "login_time").str();
  // Kept as a ReplyValue rather than text because reloadData asks it for a truth value to decide
  // whether the row gets its "last login" mark.
  model.lasttime = fieldOf(&item, "lasttime");
  return model;
}

bool isValidSubAccountName(const std::string& name) {
  // Both ends are included: a typed length of 8 passes, 0 and 9 fail.
  size_t length = typedLength(name);
  return length >= 1 && length <= 8;
}

std::shared_ptr<SubAccountChooser> SubAccountChooser::make(PublisherParts& parts) {
  return makePanel<SubAccountChooser>(parts);
}

SubAccountChooser::SubAccountChooser(PublisherParts& parts)
    : SdkPanel("SubAccountChooser", {0, 0, 300, 310}), parts_(parts) {}

void SubAccountChooser::build() {
  auto icon = std::make_unique<UiImage>("sub.iconView");
  icon->frame = {20, 12, 40, 40};
  icon->placeholderPath = sdkbundle::imageFile(parts_.folders.bundle(), kNoPicture);
  // The panel's root owns the widget; iconView, nameLabel and tableView are plain pointers for
  // later updates and must not be deleted here.
  iconView = root()->add(std::move(icon));
  nameLabel = addLabel("sub.nameL", {70, 12, 150, 40}, "", 16);
  addButton("sub.addBtn", {220, 17, 70, 30}, "添加小号", action(&SubAccountChooser::askSubAccountName))->fontSize = 13;
  auto list = std::make_unique<UiList>("sub.tableView");
  list->frame = {10, 62, 280, 238};
  list->rowHeight = 55;
  std::weak_ptr<SubAccountChooser> weak = weakSelf<SubAccountChooser>();
  // The list belongs to the panel, so a strong pointer in its handler would form a cycle and keep
  // both alive.
  list->onSelectRow = [weak](UiList&, size_t row) {
    if (auto self = weak.lock()) self->didSelectRow(row);
  };
  tableView = root()->add(std::move(list));
}

void SubAccountChooser::setHud(bool up) {
  hud_ = up;
  update();
}

void SubAccountChooser::reloadData() {
  // Rows are rebuilt in dataSource order, one for each entry. Any change to dataSource needs this
  // call, or a tap would pick a different entry from the one shown.
  tableView->rows.clear();
  for (const SubAccountChoice& model : dataSource) {
    tableView->rows.push_back({model.nickname, model.lasttime.boolValue() ? "上次登录" : "", ""});
  }
  update();
}

void SubAccountChooser::loadData() {
  SessionStore& session = parts_.session;
  nameLabel->text = session.userName();
  update();
  std::weak_ptr<SubAccountChooser> weak = weakSelf<SubAccountChooser>();
  parts_.senders.scrambled.postScrambled(
      apipath::kLoginSubAccounts,
      {{"z", session.userName()},
       {"c", session.gameID()},
       {"e", session.channelId()},
       {"f", session.appID()},
       {"t", "ios"}},
      [weak](ReplyDocument reply) {
        auto self = weak.lock();
        if (!self) return;
        std::vector<SubAccountChoice> models = modelsOf(reply);
        // An empty list is handled as a refusal: the picture is cleared and the server's text
        // shown, while dataSource and the table stay as they were.
        if (models.empty()) {
          self->iconView->path.clear();
          self->iconView->state = UiImage::State::Empty;
          self->toast(fieldOf(reply.get(), "msg").str());
          self->update();
          return;
        }
        std::string head = fieldOf(reply.get(), "headimage").str();
        // The picture loads on its own time, so the list does not wait for it; the callback only
        // redraws, and does so through the weak pointer because the panel may have closed by then.
        if (!head.empty()) self->parts_.pictures.images().load(*self->iconView, head, [weak](UiImage&) {
          if (auto again = weak.lock()) again->update();
        });
        self->dataSource = std::move(models);
        self->reloadData();
      },
      [](const UrlError&) {});
}

void SubAccountChooser::askSubAccountName() {
  UiAlert alert;
  alert.title = "添加新小号";
  alert.buttons = {{"取消", UiAlertButton::Style::Destructive}, {"确认", UiAlertButton::Style::Default}};
  alert.hasTextEntry = true;
  alert.placeholder = "名称不能超过8个字符";
  alert.owner = kAlertOwner;
  std::weak_ptr<SubAccountChooser> weak = weakSelf<SubAccountChooser>();
  alert.onPress = [weak](size_t button, const std::string& entry) {
    auto self = weak.lock();
    // Button numbers follow the order of alert.buttons: 0 is cancel, 1 is confirm. The typed name
    // is checked only on confirm, and a bad one ends in a toast with no request.
    if (!self || button != 1) return;
    if (isValidSubAccountName(entry)) self->addSubAccount(entry);
    else self->toast("请输入有效字符");
  };
  parts_.screens.alert(std::move(alert));
}

void SubAccountChooser::addSubAccount(const std::string& name) {
  setHud(true);
  SessionStore& session = parts_.session;
  std::weak_ptr<SubAccountChooser> weak = weakSelf<SubAccountChooser>();
  parts_.senders.scrambled.postScrambled(
      apipath::kAddSubAccount,
      {{"z", session.userName()},
       {"c", session.gameID()},
       {"e", session.channelId()},
       {"f", session.appID()},
       {"x", name},
       {"t", "ios"}},
      [weak](ReplyDocument reply) {
        auto self = weak.lock();
        if (!self) return;
        self->setHud(false);
        if (replyStatus(reply, "code") == 1) {
          // The reply to a successful add carries the list itself, so it replaces dataSource whole
          // and no second loadData is needed.
          self->dataSource = modelsOf(reply);
          self->reloadData();
        } else {
          Toast::showMessage(self->parts_.screens, fieldOf(reply.get(), "msg").str());
        }
      },
      [weak](const UrlError&) {
        if (auto self = weak.lock()) self->setHud(false);
      });
}

void SubAccountChooser::didSelectRow(size_t row) {
  // The index is checked first, so a row beyond the current list is ignored.
  if (row >= dataSource.size()) return;
  SubAccountChoice model = dataSource[row];
  parts_.session.subAccountNickname = model.nickname;
  logInAsSubAccount(model);
}

// Reports the chosen sub-account under the main account's name, with its own username in "xh". The
// login ends only when the reply's "a" is above 0: 1 calls onSignIn, 0 shows the text in "b". A
// request that fails outright gives a toast and leaves the list open for another try.
void SubAccountChooser::logInAsSubAccount(const SubAccountChoice& model) {
  setHud(true);
  SessionStore& session = parts_.session;
  std::weak_ptr<SubAccountChooser> weak = weakSelf<SubAccountChooser>();
  parts_.senders.form.postForm(
      apipath::kLogSubAccountLogin,
      {{"username", session.userName()},
       {"cpsId", session.channelId()},
       {"gid", session.gameID()},
       {"xh", model.username},
       {"login_device", session.deviceType()},
       {"version", std::string(kSdkVersion)},
       {"imeil", session.deviceIdentifier()}},
      [weak, model](ReplyDocument reply) {
        auto self = weak.lock();
        if (!self) return;
        self->setHud(false);
        if (replyStatus(reply, "a") <= 0) {
          self->showMessageAlert(fieldOf(reply.get(), "b").str());
          return;
        }
        if (self->onSignIn) self->onSignIn(model);
      },
      [weak](const UrlError&) {
        auto self = weak.lock();
        if (!self) return;
        self->setHud(false);
        self->toast("服务器错误");
      });
}

void SubAccountChooser::showMessageAlert(const std::string& text) {
  UiAlert alert;
  alert.title = "提示";
  alert.message = text;
  alert.buttons = {{"确定", UiAlertButton::Style::Default}};
  alert.owner = kAlertOwner;
  std::weak_ptr<SubAccountChooser> weak = weakSelf<SubAccountChooser>();
  // Whichever button closes the alert, the chooser closes too, so this alert suits only messages
  // that end the attempt.
  alert.onPress = [weak](size_t, const std::string&) {
    if (auto self = weak.lock()) self->doLogout();
  };
  parts_.screens.alert(std::move(alert));
}

// Works on the panel alone: it empties the list and takes the panel away, and sends nothing to the
// server.
void SubAccountChooser::doLogout() {
  dataSource.clear();
  reloadData();
  removeFromSuperview();
}

}  // namespace vorel::publisher
