// vorel-ui-gallery: every control of the screen layer on a few pages, in a
// window (GTK) or headless (the recording presenter prints the tree), so
// each can be looked at, driven and screenshotted.
//
//   vorel-ui-gallery [--page NAME] [--url URL] [--tap NODE]... [--tap-at X,Y]... [--tap-while-added NODE]...
//                    [--tap-while-row-added NODE]... [--reload-rows] [--type NODE=TEXT]...
//                    [--press N[=TEXT]] [--wait-for-log TEXT]... [--wait-for-colour X,Y=RRGGBB]...
//                    [--settle-ms N] [--film PREFIX] [--screenshot FILE] [--headless]
//
// Pages: controls (default), list, rows, pager, web, alert, nav, pictures. Acts run in the
// order given, each followed by the end of what it set moving and the
// settle time (--film captures the window at each frame while the screen
// opens and after each act, until nothing moves); with --screenshot the
// screen (or the alert, while one shows) is written as a PNG and the
// program ends, otherwise it runs until its screen is closed.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/gtk/gtk_screens.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/ui_image_cache.h"
#include "platform/ui/ui_motion.h"
#include "platform/ui/ui_web_view.h"

namespace vorel {
namespace {

// One step of the command line. Tap, Type and the two TapWhile kinds use node; Type, Press and
// WaitForLog use text; Press uses button; TapAt and WaitForColour use x and y. The parser fills
// the first four fields by position, so their order matters.
struct Act {
  enum Kind { Tap, Type, Press, Back, TapAt, TapWhileAdded, TapWhileRowAdded, ReloadRows, WaitForLog, WaitForColour } kind;
  std::string node;
  std::string text;
  size_t button = 0;
  double x = 0, y = 0;
  uint32_t colour = 0;  // 0xRRGGBB
  // How long the main thread is held after the act, before anything draws.
  int holdMs = 0;
};

// What the command line asked for. holdMs here is only the value in force while parsing; what
// takes effect is the copy in each act.
struct Options {
  std::string page = "controls";
  std::string url;
  std::string screenshot;
  std::string film;
  std::vector<Act> acts;
  int settleMs = 400;
  int holdMs = 0;
  double toastSeconds = 2.3;
  bool headless = false;
  bool secondHost = false;
};

void usage() {
  fprintf(stderr,
          "usage: vorel-ui-gallery [options]\n"
          "  --page NAME        controls (default), list, rows, pager, web, alert, nav or pictures\n"
          "  --url URL          the web page's address (page web), the avatars' (page rows)\n"
          "  --tap NODE         taps the node of that name (a button, a check box, a tab: NODE#N)\n"
          "  --tap-at X,Y       taps the window at X,Y of the page (points), as a pointer does\n"
          "  --tap-while-added NODE\n"
          "                     taps the node through the pointer; while the button is down a view\n"
          "                     \"added\" is put on the page (green, at 20,440) and the screen updated\n"
          "  --tap-while-row-added NODE\n"
          "                     the same, a row (\"Player 9\") put at the top of the list \"rows\" instead\n"
          "  --reload-rows      the list \"rows\" gets new rows that look as the old ones (which are\n"
          "                     deleted), as a reload of the same page brings, and the screen updated\n"
          "  --type NODE=TEXT   types the text into the text field NODE\n"
          "  --press N[=TEXT]   presses button N of the alert shown, with TEXT in its entry\n"
          "  --back             the back button of the screen\n"
          "  --wait-for-log TEXT    waits (30 s at most) until a log line holding TEXT was written\n"
          "  --wait-for-colour X,Y=RRGGBB\n"
          "                     waits (30 s at most) until the window shows that colour at X,Y\n"
          "                     (pixels), as something drawn in a process of its own (a web page)\n"
          "  --settle-ms N      time to let each step show (default 400)\n"
          "  --toast-seconds S  how long toasts show, their fade stretched alike (default 2.3)\n"
          "  --hold-ms N        the acts given after it hold the main thread N ms before anything\n"
          "                     draws, as a busy machine does\n"
          "  --film PREFIX      while something moves, writes a PNG each frame: PREFIX-STEP-N.png\n"
          "                     (STEP: show, then the act's number from 1)\n"
          "  --screenshot FILE  writes the screen (or the alert shown) as PNG and ends\n"
          "  --headless         no window: prints the screen's tree\n"
          "  --second-host      after the acts, shows a screen of a second host in its own window and\n"
          "                     goes again, printing both windows' titles\n"
          "example: vorel-ui-gallery --page alert --press 1=hello --screenshot /tmp/a.png\n");
}

// Reads the arguments from left to right. A repeated setting overwrites the earlier one, while
// acts pile up in order. False means the caller should print the usage text and end.
bool parse(int argc, char** argv, Options* options) {
  // Acts take the hold given before them.
  size_t held = 0;
  // Runs before each argument and once after the last, so an act gets the hold in force when it
  // was added. With "--tap a --hold-ms 50 --tap b", a is stamped 0 before the 50 is read, and b is
  // stamped 50 at the end.
  auto holdNewActs = [&] {
    for (; held < options->acts.size(); ++held) options->acts[held].holdMs = options->holdMs;
  };
  for (int i = 1; i < argc; ++i) {
    holdNewActs();
    std::string arg = argv[i];
    // Takes the next argument as the value and steps past it. With none left it returns false, so
    // every test below fails and the option ends at the message for incomplete arguments.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--page" && value(&options->page)) continue;
    if (arg == "--url" && value(&options->url)) continue;
    if (arg == "--screenshot" && value(&options->screenshot)) continue;
    if (arg == "--film" && value(&options->film)) continue;
    if (arg == "--headless") {
      options->headless = true;
      continue;
    }
    if (arg == "--second-host") {
      options->secondHost = true;
      continue;
    }
    if (arg == "--back") {
      options->acts.push_back({Act::Back, "", "", 0});
      continue;
    }
    if (arg == "--settle-ms" && value(&v)) {
      // Text that is no number reads as 0, and negative times are raised to 0.
      options->settleMs = std::max(0, atoi(v.c_str()));
      continue;
    }
    if (arg == "--hold-ms" && value(&v)) {
      options->holdMs = std::max(0, atoi(v.c_str()));
      continue;
    }
    if (arg == "--toast-seconds" && value(&v)) {
      options->toastSeconds = std::max(0.1, atof(v.c_str()));
      continue;
    }
    if (arg == "--tap" && value(&v)) {
      options->acts.push_back({Act::Tap, v, "", 0});
      continue;
    }
    if (arg == "--type" && value(&v)) {
      // Splits at the first equals sign, so "name=a=b" types "a=b" into name.
      size_t eq = v.find('=');
      if (eq == std::string::npos) return false;
      options->acts.push_back({Act::Type, v.substr(0, eq), v.substr(eq + 1), 0});
      continue;
    }
    if (arg == "--tap-while-added" && value(&v)) {
      options->acts.push_back({Act::TapWhileAdded, v, "", 0});
      continue;
    }
    if (arg == "--tap-while-row-added" && value(&v)) {
      options->acts.push_back({Act::TapWhileRowAdded, v, "", 0});
      continue;
    }
    if (arg == "--reload-rows") {
      options->acts.push_back({Act::ReloadRows, "", "", 0});
      continue;
    }
    if (arg == "--tap-at" && value(&v)) {
      Act a{Act::TapAt, "", "", 0};
      // Both numbers have to be read, or parsing fails.
      if (sscanf(v.c_str(), "%lf,%lf", &a.x, &a.y) != 2) return false;
      options->acts.push_back(a);
      continue;
    }
    if (arg == "--wait-for-log" && value(&v)) {
      options->acts.push_back({Act::WaitForLog, "", v, 0});
      continue;
    }
    if (arg == "--wait-for-colour" && value(&v)) {
      Act a{Act::WaitForColour, "", "", 0};
      unsigned colour = 0;
      // "10,20=FF8800" gives x 10, y 20 and the colour 0xFF8800.
      if (sscanf(v.c_str(), "%lf,%lf=%x", &a.x, &a.y, &colour) != 3) return false;
      a.colour = colour;
      options->acts.push_back(a);
      continue;
    }
    if (arg == "--press" && value(&v)) {
      // "1=hello" is button 1 with the entry "hello". Without an equals sign, substr(0, npos)
      // takes the whole value as the number and the entry stays empty.
      size_t eq = v.find('=');
      options->acts.push_back({Act::Press, "", eq == std::string::npos ? "" : v.substr(eq + 1),
                               static_cast<size_t>(atoi(v.substr(0, eq).c_str()))});
      continue;
    }
    fprintf(stderr, "vorel-ui-gallery: unknown or incomplete argument %s\n", arg.c_str());
    return false;
  }
  holdNewActs();
  return true;
}

// Pictures the pages show, made at start so the gallery needs no files.
std::string writePicture(const std::string& folder, const std::string& name, bool placeholder) {
  RgbaImage image;
  image.width = image.height = 64;
  image.pixels.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = &image.pixels[(y * 64 + x) * 4];
      if (placeholder) {
        // Both diagonals and the outer border are dark, the rest is light grey.
        bool cross = x == y || x == 63 - y || x == 0 || y == 0 || x == 63 || y == 63;
        uint8_t v = cross ? 150 : 225;
        p[0] = p[1] = p[2] = v;
      } else {
        // The largest value is 63 * 4 = 252, which still fits a byte.
        p[0] = static_cast<uint8_t>(x * 4);
        p[1] = static_cast<uint8_t>(y * 4);
        p[2] = 200;
      }
      p[3] = 255;
    }
  }
  std::string path = folder + "/" + name;
  std::string error;
  writePng(path, image, &error);
  return path;
}

// A 64 x 32 picture with ends of their own: 16 red columns on the left,
// 24 blue ones on the right, green between.
std::string writeEndsPicture(const std::string& folder) {
  RgbaImage image;
  image.width = 64;
  image.height = 32;
  image.pixels.resize(64 * 32 * 4);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = &image.pixels[(y * 64 + x) * 4];
      // Columns 0 to 15 are red, 16 to 39 green and 40 to 63 blue. The widths 16 and 24 have to
      // match the cap insets in picturesPage.
      const uint32_t rgb = x < 16 ? 0xE53935 : x >= 40 ? 0x1E88E5 : 0x43A047;
      // Each cast keeps the low byte: 0xE53935 gives 0xE5, 0x39 and 0x35.
      p[0] = static_cast<uint8_t>(rgb >> 16);
      p[1] = static_cast<uint8_t>(rgb >> 8);
      p[2] = static_cast<uint8_t>(rgb);
      p[3] = 255;
    }
  }
  std::string path = folder + "/ends.png";
  std::string error;
  writePng(path, image, &error);
  return path;
}

// What the pages, the acts and the main function share. The pages' callbacks hold it by reference,
// so it has to outlive the screen's use.
struct Gallery {
  Screens& screens;  // what shows the gallery's screen
  std::shared_ptr<UiScreen> screen;
  // The log lines written so far (from any thread).
  std::mutex logMutex;
  // Read and written under logMutex, as the observer may run on another thread than the one
  // searching.
  std::vector<std::string> logLines;
  double toastSeconds = 2.3;
  std::unique_ptr<UiImageCache> images;
  std::string folder;
  std::string placeholder;
  // The last page of the list that was loaded; scrolling to the end asks for the one after it.
  int listPage = 0;
};

// Builds the page with each kind of control. Its callbacks reach the screen through g when they
// run, so g.screen must be set by then, though the page is not yet pushed while this runs.
std::unique_ptr<UiNode> controlsPage(Gallery& g) {
  auto root = makeView("root", {0, 0, 375, 667}, UiColor::white());
  // add takes ownership and returns a plain pointer to the node, which stays good as long as the
  // node is in the tree. The other pages rely on this too.
  root->add(makeLabel("title", {20, 10, 335, 30}, "Every control", 22))->bold = true;
  auto name = std::make_unique<UiTextField>("name");
  name->frame = {20, 50, 335, 36};
  name->placeholder = "Account";
  root->add(std::move(name));
  auto password = std::make_unique<UiTextField>("password");
  password->frame = {20, 94, 335, 36};
  password->placeholder = "Password";
  password->secure = true;
  root->add(std::move(password));
  auto remember = std::make_unique<UiCheckBox>("remember");
  remember->frame = {20, 138, 200, 28};
  remember->text = "Remember me";
  root->add(std::move(remember));
  auto* signIn = root->add(makeButton("sign-in", {20, 174, 160, 40}, "Sign in", [&g](UiNode&) {
    // Looked up at the press, so the toast has the text typed by then; an empty or missing field
    // gives "nobody".
    auto* field = g.screen->findAs<UiTextField>("name");
    g.screens.toast("Signed in as " + (field && !field->text.empty() ? field->text : "nobody"), g.screen.get(),
                    g.toastSeconds);
  }));
  signIn->background = colorFromHexString("#FF8800");
  signIn->textColor = UiColor::white();
  signIn->cornerRadius = 6;
  auto code = std::make_unique<UiCountDownButton>("get-code");
  code->frame = {195, 174, 160, 40};
  code->idleTitle = code->text = "Get code";
  code->countFormat = "Again in %ds";
  // The cast holds because the callback receives the button it is set on.
  code->onActivate = [](UiNode& node) { static_cast<UiCountDownButton&>(node).startCountDown(60); };
  root->add(std::move(code));
  auto picture = std::make_unique<UiImage>("picture");
  picture->frame = {20, 224, 64, 64};
  picture->path = writePicture(g.folder, "picture.png", false);
  // The file is already on disk, so the state is set by hand and the image cache is not involved.
  picture->state = UiImage::State::Loaded;
  picture->placeholderPath = g.placeholder;
  root->add(std::move(picture));
  auto broken = std::make_unique<UiImage>("broken-image");
  broken->frame = {100, 224, 64, 64};
  broken->placeholderPath = g.placeholder;
  UiImage* brokenRaw = root->add(std::move(broken));
  // Nothing normally listens on port 1 of the own machine, so this load is expected to fail
  // without needing a network. The callback redraws the page with the result.
  g.images->load(*brokenRaw, "http://127.0.0.1:1/missing.png", [&g](UiImage&) { g.screen->update(); });
  auto loading = std::make_unique<UiLoadingView>("loading");
  loading->frame = {200, 220, 150, 90};
  loading->title = "Loading";
  // Started through the returned pointer, since the unique_ptr is empty after the move.
  root->add(std::move(loading))->start();
  auto tabs = std::make_unique<UiTabStrip>("tabs");
  tabs->frame = {20, 320, 300, 36};
  tabs->titles = {"Welfare", "Events", "Gifts"};
  tabs->normalItemColor = UiColor::white();
  tabs->selectItemColor = colorFromHexString("#FF8800");
  tabs->normalTitleColor = UiColor::black();
  tabs->selectTitleColor = UiColor::white();
  tabs->lineColor = colorFromHexString("#FF8800");
  tabs->fontSize = 14;
  // The strip's own colours show the choice; the handler has only to bring the change to the
  // window.
  tabs->onSelect = [&g](UiTabStrip&, size_t) { g.screen->update(); };
  root->add(std::move(tabs));
  auto note = makeLabel("note", {20, 370, 335, 60},
                        "A label may wrap over several lines when it is allowed to; this one is.", 14);
  note->maxLines = 0;
  note->textColor = colorFromHexString("#666666");
  root->add(std::move(note));
  return root;
}

// The list starts with no rows. They come through loadPage alone, first for the header refresh
// begun on the last step, then for each footer refresh.
std::unique_ptr<UiNode> listPage(Gallery& g) {
  auto root = makeView("root", {0, 0, 375, 667}, UiColor::white());
  auto list = std::make_unique<UiList>("list");
  list->frame = {0, 0, 375, 667};
  list->showsHeader = true;
  list->noMoreDataText = "All loaded";
  // A page of rows more than fills the list: the next loads when the
  // player scrolls to its end.
  list->rowHeight = 80;
  // Three pages of ten rows, served a moment later as a server would.
  auto loadPage = [&g](UiList& l, int page) {
    // The task holds the list by reference, so the list must still be in the tree when it runs 100
    // ms later.
    RunLoop::main().postAfter(std::chrono::milliseconds(100), [&g, &l, page] {
      // Page 1 is a refresh and starts over; later pages are appended.
      if (page == 1) l.rows.clear();
      // Numbers run on across pages: the third row of page 2 is 10 + 3 = "Row 13".
      for (int i = 1; i <= 10; ++i) l.rows.push_back({"Row " + std::to_string((page - 1) * 10 + i), "page " + std::to_string(page), ""});
      g.listPage = page;
      l.showsFooter = true;
      l.endHeaderRefreshing();
      // The third page is the last, at 30 rows. Loading page 1 again lifts that end, so the footer
      // can load once more.
      if (page >= 3) l.showNoMoreData();
      else if (page == 1) l.resetNoMoreData();
      else l.endFooterRefreshing();
      g.screen->update();
    });
  };
  list->onHeaderRefresh = [loadPage](UiList& l) { loadPage(l, 1); };
  // Reads listPage when the refresh happens, not when the page is built: after page 1 it asks for
  // page 2.
  list->onFooterRefresh = [loadPage, &g](UiList& l) { loadPage(l, g.listPage + 1); };
  list->onSelectRow = [&g](UiList& l, size_t row) { g.screens.toast(l.rows[row].title, g.screen.get()); };
  root->add(std::move(list))->beginHeaderRefresh();
  return root;
}

// One row of the rows page: a card with an avatar loaded from the page's
// address, a name cut to one line, a text over two lines, a like button
// with its count and a ribbon turned across the card's corner.
std::shared_ptr<UiNode> galleryRow(Gallery& g, int number, const std::string& avatarUrl) {
  // A list row shares ownership of its view, so the unique_ptr is turned into a shared_ptr.
  auto card = std::shared_ptr<UiNode>(makeView("card", {8, 4, 359, 96}, UiColor::white()));
  card->cornerRadius = 10;
  card->borderColor = colorFromHexString("#6137E7");
  card->borderWidth = 1;
  auto avatar = std::make_unique<UiImage>("avatar");
  avatar->frame = {12, 12, 40, 40};
  avatar->cornerRadius = 20;
  avatar->placeholderPath = g.placeholder;
  UiImage* avatarRaw = card->add(std::move(avatar));
  // No redraw asked for: the screen shows the picture once it is there.
  if (!avatarUrl.empty()) g.images->load(*avatarRaw, avatarUrl);
  // Row 0 has the name that must be cut; the others have short ones, so both cases show on one
  // page.
  std::string name = number == 0 ? "A name far too long to fit on the one line it has in the row" : "Player " + std::to_string(number);
  card->add(makeLabel("name", {60, 12, 200, 20}, name, 14));
  auto* text = card->add(makeLabel("text", {60, 36, 220, 40},
                                   "Row " + std::to_string(number) + ": a review long enough to wrap onto a second line.", 12));
  text->maxLines = 2;
  text->textColor = colorFromHexString("#666666");
  // Made before the button, whose handler captures it. Both live in the same card and go together.
  auto* count = card->add(makeLabel("count", {320, 64, 30, 24}, "0", 13));
  auto* like = card->add(makeButton("like", {280, 64, 36, 24}, "\u2661", [&g, count](UiNode& button) {
    // stoi needs a number in the label: it starts as "0", and this handler writes nothing else.
    count->text = std::to_string(std::stoi(count->text) + 1);
    button.text = "\u2665";
    g.screen->update();
  }));
  like->background = colorFromHexString("#F2F3F1");
  like->cornerRadius = 4;
  auto* ribbon = card->add(makeLabel("ribbon", {295, 10, 70, 18}, "Gold", 11));
  ribbon->rotation = -45;
  ribbon->textAlign = UiNode::Align::Center;
  ribbon->background = colorFromHexString("#E6A04D");
  ribbon->textColor = UiColor::white();
  return card;
}

// Rows drawn from nodes, a drop-down menu and a rounded strip of items with
// pictures. --url: the avatars' address.
std::unique_ptr<UiNode> rowsPage(Gallery& g, const std::string& url) {
  auto root = makeView("root", {0, 0, 375, 667}, colorFromHexString("#F9F9F9"));
  auto strip = std::make_unique<UiTabStrip>("strip");
  strip->frame = {67, 10, 240, 36};
  strip->titles = {"Guides", "Reviews"};
  strip->background = UiColor::white();
  // Half of the height of 36, which makes the strip's ends half circles.
  strip->cornerRadius = 18;
  strip->borderWidth = 1;
  strip->borderColor = colorFromHexString("#6137E7");
  strip->lineWidth = 0;
  strip->normalItemColor = UiColor::white();
  strip->selectItemColor = colorFromHexString("#6137E7");
  strip->normalTitleColor = colorFromHexString("#333333");
  strip->fontSize = 14;
  strip->onSelect = [&g](UiTabStrip&, size_t) { g.screen->update(); };
  root->add(std::move(strip));
  auto bar = std::make_unique<UiTabStrip>("bar");
  bar->frame = {0, 618, 375, 49};
  bar->titles = {"Mine", "Guides"};
  // Pictures go with the titles by index, so both picture lists need one entry for each title.
  bar->images = {g.placeholder, g.placeholder};
  bar->selectedImages = {writePicture(g.folder, "chosen.png", false), writePicture(g.folder, "chosen.png", false)};
  bar->normalItemColor = bar->selectItemColor = UiColor::white();
  bar->normalTitleColor = colorFromHexString("#999999");
  bar->selectTitleColor = colorFromHexString("#4988FD");
  bar->lineWidth = 0;
  bar->fontSize = 10;
  bar->onSelect = [&g](UiTabStrip&, size_t) { g.screen->update(); };
  root->add(std::move(bar));
  root->add(makeLabel("heading", {16, 56, 100, 30}, "Reviews", 15))->bold = true;
  // Added before the drop-down so that its handler can capture the pointer.
  auto* chosen = root->add(makeLabel("chosen", {130, 56, 120, 30}, "", 12));
  auto sort = std::make_unique<UiDropDown>("sort");
  sort->frame = {279, 56, 80, 30};
  sort->options = {"By time", "By heat"};
  sort->text = "By heat";
  sort->bold = true;
  sort->textColor = sort->optionTextColor = UiColor::rgb(85, 85, 85);
  sort->optionBackground = UiColor::rgb(240, 240, 240);
  sort->separatorColor = UiColor::white();
  // The option is an index from 0: choosing "By heat" shows "sorted by 1".
  sort->onChoose = [&g, chosen](UiDropDown&, size_t option) {
    chosen->text = "sorted by " + std::to_string(option);
    g.screen->update();
  };
  root->add(std::move(sort));
  auto list = std::make_unique<UiList>("rows");
  // Ends at 90 + 520 = 610, above the bar that starts at 618.
  list->frame = {0, 90, 375, 520};
  auto* said = root->add(makeLabel("said", {16, 590, 343, 24}, "", 12));
  for (int i = 0; i < 4; ++i) {
    UiListRow row;
    // The number in the query gives each row's avatar an address of its own: the third row asks
    // for "?row=2".
    row.view = galleryRow(g, i, url.empty() ? "" : url + "?row=" + std::to_string(i));
    list->rows.push_back(std::move(row));
  }
  list->onSelectRow = [&g, said](UiList&, size_t row) {
    said->text = "selected row " + std::to_string(row);
    g.screen->update();
  };
  root->add(std::move(list));
  return root;
}

// Three coloured pages under a tab strip that chooses between them.
std::unique_ptr<UiNode> pagerPage(Gallery& g) {
  auto root = makeView("root", {0, 0, 375, 667}, colorFromHexString("#F9F9F9"));
  auto tabs = std::make_unique<UiTabStrip>("tabs");
  tabs->frame = {32, 20, 311, 36};
  tabs->titles = {"Red", "Green", "Blue"};
  tabs->normalItemColor = UiColor::white();
  tabs->selectItemColor = colorFromHexString("#333333");
  tabs->selectTitleColor = UiColor::white();
  tabs->lineColor = colorFromHexString("#333333");
  auto pager = std::make_unique<UiPager>("pager");
  // Starts below the tabs and fills the rest: 70 + 597 = 667.
  pager->frame = {0, 70, 375, 597};
  const char* colours[] = {"#E53935", "#43A047", "#1E88E5"};
  for (int i = 0; i < 3; ++i) {
    auto page = makeView("page-" + std::to_string(i), {0, 0, 375, 597}, colorFromHexString(colours[i]));
    page->add(makeLabel("page-label-" + std::to_string(i), {20, 20, 300, 30}, "Page " + std::to_string(i + 1), 20))
        ->textColor = UiColor::white();
    pager->add(std::move(page));
  }
  // The pager is added before the strip's handler is set, as the handler needs the pointer that
  // add returns.
  UiPager* pagerRaw = root->add(std::move(pager));
  tabs->onSelect = [&g, pagerRaw](UiTabStrip&, size_t item) {
    // The tab's index is used as the page's index, so titles and colours have to keep the same
    // order and number.
    pagerRaw->userShowPage(item);
    g.screen->update();
  };
  root->add(std::move(tabs));
  return root;
}

// One picture with ends stretched between them and scaled whole, and a
// label and a card that round only some corners.
std::unique_ptr<UiNode> picturesPage(Gallery& g) {
  auto root = makeView("root", {0, 0, 375, 667}, UiColor::white());
  const std::string ends = writeEndsPicture(g.folder);
  struct Shown {
    const char* name;
    UiRect frame;
    // True sets cap insets on the picture; false scales it as a whole, for comparison.
    bool stretched;
  } shown[] = {{"stretched", {20, 20, 300, 40}, true},
               {"scaled", {20, 80, 300, 40}, false},
               {"narrow", {20, 140, 30, 40}, true}};
  for (const Shown& s : shown) {
    auto image = std::make_unique<UiImage>(s.name);
    image->frame = s.frame;
    image->path = ends;
    image->state = UiImage::State::Loaded;
    // Lets the picture fill its frame: 64 x 32 does not have the proportions of 300 x 40.
    image->aspectFit = false;
    // 16 on the left and 24 on the right, the red and blue columns of the picture. At a width of
    // 300 the 24 green columns between have 300 - 40 = 260 to fill. The frame 30 wide is narrower
    // than the two ends together, which is the case "narrow" is there to show.
    if (s.stretched) image->capInsets = {0, 16, 0, 24};
    root->add(std::move(image));
  }
  auto tag = makeLabel("tag", {20, 200, 120, 40}, "Two corners", 14);
  tag->background = colorFromHexString("#FF7E21");
  tag->textColor = UiColor::white();
  tag->textAlign = UiNode::Align::Center;
  tag->cornerRadius = 14;
  // Two opposite corners stay square, so a mix-up in the order of corners would show.
  tag->roundedCorners = kUiCornerTopRight | kUiCornerBottomLeft;
  root->add(std::move(tag));
  auto card = makeView("card", {20, 270, 200, 80}, UiColor::white());
  card->cornerRadius = 10;
  card->shadowColor = UiColor::rgb(0, 0, 0, 0.5);
  card->shadowRadius = 4;
  card->shadowOffset = {0, 4};
  root->add(std::move(card));
  return root;
}

std::unique_ptr<UiNode> webPage(Gallery& g, const std::string& url) {
  auto root = makeView("root", {0, 0, 375, 667}, UiColor::white());
  auto web = std::make_unique<UiWebView>("web");
  web->frame = {0, 0, 375, 667};
  auto* said = root->add(makeLabel("page-says", {0, 637, 375, 30}, "", 14));
  said->background = colorFromHexString("#FFF3E0");
  // Leaves the last 30 of 667 to the label under the web view.
  web->frame = {0, 0, 375, 637};
  // Registered before the load below, so messages from the page's first scripts have a handler.
  web->addScriptMessageHandler("gallery", [&g, said](const std::string& body) {
    said->text = "page says " + body;
    g.screen->update();
  });
  web->onFailLoad = [](UiWebView&, const std::string& error) { logMessage(LOG_WARNING, "web page: %s", error.c_str()); };
  UiWebView* raw = root->add(std::move(web));
  // The extra header lets a server see that request headers arrive. Without an address the blank
  // page is loaded.
  raw->load(url.empty() ? "about:blank" : url, {{"X-Vorel-Gallery", "1"}});
  return root;
}

std::unique_ptr<UiNode> alertPage(Gallery& g) {
  auto root = makeView("root", {0, 0, 375, 667}, UiColor::white());
  auto* result = root->add(makeLabel("result", {20, 20, 335, 30}, "No button pressed yet", 16));
  // Holds only a reference and a pointer, so copies of it can go to the button and to the run
  // loop.
  auto ask = [&g, result] {
    UiAlert alert;
    alert.title = "Gift code";
    alert.message = "Type the code printed on your card.";
    alert.buttons = {{"Cancel", UiAlertButton::Style::Cancel}, {"Redeem", UiAlertButton::Style::Default}};
    alert.hasTextEntry = true;
    alert.placeholder = "Code";
    alert.onPress = [&g, result](size_t button, const std::string& entry) {
      // The index follows the order of buttons above: "--press 1=hello" gives "Redeemed hello",
      // and 0 gives "Cancelled".
      result->text = button == 1 ? "Redeemed " + entry : "Cancelled";
      g.screen->update();
    };
    g.screens.alert(std::move(alert));
  };
  root->add(makeButton("ask", {20, 60, 160, 40}, "Ask again", [ask](UiNode&) { ask(); }));
  // Posted because the page is built before its screen is shown; the alert comes on a later turn
  // of the loop, once the screen is up.
  RunLoop::main().post(ask);
  return root;
}

// Pushes its page itself, unlike the builders that return a root. Each button carries its own
// depth, so the one on page 2 pushes page 3, without an end.
void pushNavPage(Gallery& g, int depth) {
  auto root = makeView("root", {0, 0, 375, 667}, UiColor::white());
  root->add(makeLabel("depth", {20, 20, 335, 30}, "Page " + std::to_string(depth), 20));
  root->add(makeButton("next", {20, 60, 160, 40}, "Next page", [&g, depth](UiNode&) { pushNavPage(g, depth + 1); }));
  g.screen->push("Page " + std::to_string(depth), std::move(root));
}

// Nothing is on its way: no picture, list page or web page loading.
bool settled(const UiNode& node) {
  if (node.kind() == UiKind::Image && static_cast<const UiImage&>(node).state == UiImage::State::Loading) return false;
  if (node.kind() == UiKind::List) {
    auto& list = static_cast<const UiList&>(node);
    if (list.headerRefreshing() || list.footerRefreshing()) return false;
    // A row's nodes hang on the row and not among the list's children, so they are searched here.
    for (const UiListRow& row : list.rows) {
      if (row.view && !settled(*row.view)) return false;
    }
  }
  if (node.kind() == UiKind::WebView && static_cast<const UiWebView&>(node).loading()) return false;
  for (auto& child : node.children()) {
    if (!settled(*child)) return false;
  }
  return true;
}

// Looks at the top page alone, while the count of moves covers all motion in the process. A screen
// without a page counts as settled.
bool settled(Gallery& g) {
  UiPage* page = g.screen->top();
  return UiMotions::movesUnderWay() == 0 && (!page || !page->root || settled(*page->root));
}

// Carries out one act and tells whether it worked. Cases that find nothing to act on break out to
// the message at the end; the others return their own result.
bool act(Gallery& g, const Act& a) {
  switch (a.kind) {
    case Act::Tap: {
      // "tabs#1" means item 1 of the node "tabs". Without a hash the position is npos, and substr
      // takes the whole name.
      size_t hash = a.node.find('#');
      UiNode* node = g.screen->find(a.node.substr(0, hash));
      if (!node) break;
      if (hash != std::string::npos) {
        auto* strip = dynamic_cast<UiTabStrip*>(node);
        size_t item = static_cast<size_t>(atoi(a.node.c_str() + hash + 1));
        // The node must be a tab strip, or the act fails. No update is needed here, as the strips'
        // onSelect handlers on these pages do it.
        return strip && strip->userSelect(item);
      }
      // Tapping a list stands for scrolling to its end, which is how the next page gets loaded.
      if (auto* list = dynamic_cast<UiList*>(node)) return list->userReachEnd();
      bool done = node->userTap();
      g.screen->update();
      return done;
    }
    case Act::Type: {
      UiNode* node = g.screen->find(a.node);
      bool done = node && node->userEditText(a.text);
      // Runs after a refused edit as well, so the window agrees with the model either way.
      g.screen->update();
      return done;
    }
    case Act::Press:
      // The main function has already waited up to 30 seconds for an alert before this act, so
      // none here means none came.
      if (!g.screens.currentAlert()) break;
      g.screens.pressAlertButton(a.button, a.text);
      return true;
    case Act::Back:
      g.screen->back();
      return true;
    case Act::TapAt:
      // Through the window as a pointer does; headless, nothing to tap.
      return tapGtkAt(*g.screen, a.x, a.y);
    case Act::TapWhileAdded:
      // As a reply that arrives while the player's finger is down adds to
      // the page.
      return tapGtkNamedAround(*g.screen, a.node, [&g] {
        UiPage* page = g.screen->top();
        // The name "added" may be on the page from an earlier act; a second view of that name is
        // not put there.
        if (!page || !page->root || g.screen->find("added")) return;
        page->root->add(makeView("added", {20, 440, 335, 40}, colorFromHexString("#2E7D32")));
        g.screen->update();
      });
    case Act::TapWhileRowAdded:
      // As the newest row arriving while the finger is down on a row's
      // button: the rows under it move down.
      return tapGtkNamedAround(*g.screen, a.node, [&g] {
        auto* list = dynamic_cast<UiList*>(g.screen->find("rows"));
        if (!list) return;
        UiListRow row;
        row.view = galleryRow(g, 9, "");
        // Put at the front, so each older row's index grows by one while the button is down.
        list->rows.insert(list->rows.begin(), std::move(row));
        g.screen->update();
      });
    case Act::ReloadRows: {
      // As a pull-to-refresh that brings the same rows again: new nodes,
      // the old ones gone, nothing to see changed.
      auto* list = dynamic_cast<UiList*>(g.screen->find("rows"));
      if (!list) break;
      std::vector<UiListRow> rows;
      // The same index gives the same name and text. The rows are built without an avatar address,
      // so the avatars show the placeholder.
      for (int i = 0; i < static_cast<int>(list->rows.size()); ++i) rows.push_back({"", "", "", galleryRow(g, i, "")});
      // The old rows are freed here unless something else shares them; plain pointers into their
      // nodes must not be used after this.
      list->rows = std::move(rows);
      g.screen->update();
      return true;
    }
    case Act::WaitForLog:
      // The main loop keeps running during the wait. All lines since the start are searched, so
      // text logged before this act ends the wait at once.
      if (RunLoop::main().runUntil([&] {
            // Held for one search only, so threads that log are not blocked between the checks.
            std::lock_guard<std::mutex> lock(g.logMutex);
            for (const std::string& line : g.logLines) {
              if (line.find(a.text) != std::string::npos) return true;
            }
            return false;
          }, std::chrono::seconds(30))) {
        return true;
      }
      fprintf(stderr, "vorel-ui-gallery: no log line with %s in 30 s\n", a.text.c_str());
      return false;
    case Act::WaitForColour: {
      const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      // The window is looked at once at least, before the time is checked.
      do {
        RgbaImage image;
        const int x = static_cast<int>(a.x), y = static_cast<int>(a.y);
        // The capture comes first because the bounds are those of the new picture. A failed
        // capture or a point outside it is tried again until the time is up.
        if (captureGtkScreen(*g.screen, &image) && x >= 0 && y >= 0 && x < image.width && y < image.height) {
          const uint32_t p = image.pixel(x, y);
          // Red is in the top byte and alpha in the lowest: 0xFF8800FF gives 255, 136 and 0.
          const int got[3] = {int(p >> 24), int(p >> 16) & 255, int(p >> 8) & 255};
          const int want[3] = {int(a.colour >> 16) & 255, int(a.colour >> 8) & 255, int(a.colour) & 255};
          bool near = true;
          // Each channel may be off by 2, so a wanted 136 accepts 134 to 138.
          for (int c = 0; c < 3; ++c) near = near && std::abs(got[c] - want[c]) <= 2;
          if (near) return true;
        }
        // Runs the loop between looks, so the window can go on drawing.
        RunLoop::main().runFor(std::chrono::milliseconds(100));
      } while (std::chrono::steady_clock::now() < by);
      fprintf(stderr, "vorel-ui-gallery: no %06x at %g,%g in 30 s\n", a.colour, a.x, a.y);
      return false;
    }
  }
  fprintf(stderr, "vorel-ui-gallery: nothing to act on for %s\n", a.node.c_str());
  return false;
}

}  // namespace
}  // namespace vorel

// Builds the chosen page, shows it, carries out the acts and then takes the screenshot or waits
// for the screen to close. The result is 0 on success, 1 when an act or the screenshot failed and
// 2 for bad arguments or an unknown page.
int main(int argc, char** argv) {
  using namespace vorel;
  Options options;
  if (!parse(argc, argv, &options)) {
    usage();
    return 2;
  }
  Screens screens;
  bool windows = false;
  if (!options.headless) {
    std::string error;
    // On failure the program goes on without windows: film, the second host and the wait for
    // closing are skipped, and a screenshot fails.
    windows = installGtkScreens(screens, &error);
    if (!windows) fprintf(stderr, "vorel-ui-gallery: %s; running headless\n", error.c_str());
  }
  Gallery g{screens};
  // Every log line goes to standard error, and is kept for --wait-for-log.
  setLogLevel(LOG_DEBUG);
  // Called on whichever thread logs, hence the lock. It refers to g, so it is removed on both ways
  // out below, before g goes.
  const int logWatch = addLogObserver([&g](int32_t, std::string_view text) {
    std::lock_guard<std::mutex> lock(g.logMutex);
    g.logLines.emplace_back(text);
  });
  g.toastSeconds = options.toastSeconds;
  char folderTemplate[] = "/tmp/vorel-ui-gallery-XXXXXX";
  g.folder = mkdtemp(folderTemplate) ? folderTemplate : "/tmp";
  // Written before any page is built, since the pages copy this path into their images.
  g.placeholder = writePicture(g.folder, "placeholder.png", true);
  g.images = std::make_unique<UiImageCache>(g.folder + "/images");
  // Every page a phone's 375 x 667 under the navigation bar.
  g.screen = std::make_shared<UiScreen>("gallery", UiSize{375, 667 + UiScreen::kNavigationBarHeight});
  if (options.page == "controls") g.screen->push("Controls", controlsPage(g));
  else if (options.page == "list") g.screen->push("List", listPage(g));
  else if (options.page == "rows") g.screen->push("Rows", rowsPage(g, options.url));
  else if (options.page == "pager") g.screen->push("Pager", pagerPage(g));
  else if (options.page == "web") g.screen->push("Web page", webPage(g, options.url));
  else if (options.page == "alert") g.screen->push("Alert", alertPage(g));
  else if (options.page == "nav") pushNavPage(g, 1);
  else if (options.page == "pictures") g.screen->push("Pictures", picturesPage(g));
  else {
    fprintf(stderr, "vorel-ui-gallery: no page %s\n", options.page.c_str());
    usage();
    removeLogObserver(logWatch);
    return 2;
  }
  bool closed = false;
  // Ends the wait at the bottom of this function when no screenshot was asked for.
  g.screen->onClose = [&closed](UiScreen&) { closed = true; };
  g.screen->slides = true;
  screens.show(g.screen);
  RunLoop& loop = RunLoop::main();
  // A picture a frame (at most 120) while anything moves, written out once
  // the motion ended: encoding them on the way would space the pictures
  // out on a busy machine until none fell inside a short motion.
  auto film = [&](const std::string& step) {
    if (options.film.empty() || !windows) return;
    std::vector<RgbaImage> pictures;
    int frames = 0;
    // The limit ends filming when a motion does not: 120 turns of 16 ms are about 1.9 seconds,
    // plus the time the captures take.
    while (UiMotions::movesUnderWay() > 0 && frames < 120) {
      loop.runFor(std::chrono::milliseconds(16));
      RgbaImage image;
      // A failed capture adds no picture but still counts as a frame, so the printed number can be
      // higher than the number of files.
      if (captureGtkScreen(*g.screen, &image)) pictures.push_back(std::move(image));
      ++frames;
    }
    for (size_t n = 0; n < pictures.size(); ++n) {
      std::string error;
      // With the prefix "a", the first picture of the opening is "a-show-0.png" and that of the
      // second act "a-2-0.png".
      writePng(options.film + "-" + step + "-" + std::to_string(n) + ".png", pictures[n], &error);
    }
    printf("filmed %s: %d frames\n", step.c_str(), frames);
  };
  // Each step waits (generously) for what it started, then lets the
  // windows draw for the settle time.
  auto settle = [&] {
    // Running out of time prints a warning but leaves the exit status alone, and the next act
    // still runs.
    if (!loop.runUntil([&] { return settled(g); }, std::chrono::seconds(30))) {
      fprintf(stderr, "vorel-ui-gallery: still loading after 30 s\n");
    }
    loop.runFor(std::chrono::milliseconds(options.settleMs));
  };
  // Filming comes before settling, which waits for all motion to end and would leave nothing to
  // film.
  film("show");
  settle();
  int status = 0;
  int step = 0;
  for (const Act& a : options.acts) {
    // An alert asked for on the first turn shows before it is pressed.
    if (a.kind == Act::Press) loop.runUntil([&] { return screens.currentAlert() != nullptr; }, std::chrono::seconds(30));
    // A failed act marks the run as failed but does not stop the acts after it.
    if (!act(g, a)) status = 1;
    // Blocks the thread instead of running the loop, so nothing is painted in this time while the
    // clock goes on.
    if (a.holdMs > 0) usleep(static_cast<useconds_t>(a.holdMs) * 1000);
    // Counted up first, so the first act is step 1, as the usage text says.
    film(std::to_string(++step));
    settle();
  }
  if (options.secondHost && windows) {
    // A second host in the same process (a second window's screens): its
    // screen shows in a window of its own presenter, and its going leaves
    // the first host's window as it was.
    Screens second;
    std::string error;
    const bool installed = installGtkScreens(second, &error);
    auto other = std::make_shared<UiScreen>("second", UiSize{240, 120 + UiScreen::kNavigationBarHeight});
    other->push("Second host", makeView("root", {0, 0, 240, 120}, UiColor::white()));
    second.show(other);
    // The first call starts the count and returns 0, so this waits for a frame painted after that.
    const bool shown = loop.runUntil([&] { return gtkFramesShown(*other) > 0; }, std::chrono::seconds(30));
    printf("second host: installed %d, shown %d, window \"%s\", first window \"%s\"\n", installed ? 1 : 0,
           shown ? 1 : 0, gtkWindowTitle(*other).c_str(), gtkWindowTitle(*g.screen).c_str());
    // Called while both the second host and its screen still exist; the title printed next shows
    // whether the first window kept its own.
    uninstallGtkScreens(second);
    printf("after the second host: first window \"%s\"\n", gtkWindowTitle(*g.screen).c_str());
  }
  if (!options.screenshot.empty()) {
    RgbaImage image;
    bool captured = false;
    if (windows) {
      // An alert has a window of its own, which is pictured in place of the screen while one is
      // up.
      captured = screens.currentAlert() ? captureGtkAlert(screens, &image) : captureGtkScreen(*g.screen, &image);
    }
    std::string error;
    if (!captured) {
      fprintf(stderr, "vorel-ui-gallery: no window to capture\n");
      status = 1;
    } else if (!writePng(options.screenshot, image, &error)) {
      fprintf(stderr, "vorel-ui-gallery: %s\n", error.c_str());
      status = 1;
    }
  } else if (windows) {
    // Waits without a time limit for onClose. A run without windows has nobody to close its screen
    // and goes straight on to printing the tree.
    loop.runUntil([&] { return closed; }, RunLoop::Duration::max());
  }
  printf("%s", describeScreen(*g.screen).c_str());
  // Null while another presenter is in use; then only the tree above is printed.
  if (auto* recording = dynamic_cast<RecordingScreenPresenter*>(&screens.presenter())) {
    for (const std::string& line : recording->lines) printf("| %s\n", line.c_str());
  }
  fflush(stdout);
  // The cache is destroyed while the screen and its image nodes still exist.
  g.images.reset();
  // Takes the host down while g and the screen it holds are still alive.
  if (windows) uninstallGtkScreens(screens);
  else screens.reset();
  removeLogObserver(logWatch);
  std::error_code ignored;
  std::filesystem::remove_all(g.folder, ignored);
  return status;
}
