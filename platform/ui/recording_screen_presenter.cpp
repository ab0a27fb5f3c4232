/*
 * Turns screens into text and keeps presenter calls as lines, so a run without windows can be
 * checked. describeScreen writes the top page's heading and hands its root to describeNode, which
 * recurses through the tree and appends to one shared string. The presenter's methods push a line
 * per call in the order they arrive, and some also fill a list or counter of their own. The full
 * tree goes to the log when a screen is shown, not into the lines.
 */
#include "platform/ui/recording_screen_presenter.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/foundation/log.h"
#include "platform/ui/ui_web_view.h"

namespace vorel {

namespace {

// Writes the node's own line first and its children after it, one level deeper, so the text reads
// from the top of the tree down. Flags appear only when they differ from the plain case: a hidden
// node "ok" at depth 1 gives two spaces, its kind, then " ok (10,20 100x30) hidden".
void describeNode(const UiNode& node, int depth, std::string* out) {
  // %g prints at most 13 characters for a double, so four of them and the punctuation fit.
  char frame[96];
  snprintf(frame, sizeof frame, " (%g,%g %gx%g)", node.frame.x, node.frame.y, node.frame.width,
           node.frame.height);
  out->append(static_cast<size_t>(depth) * 2, ' ');
  out->append(uiKindName(node.kind()));
  if (!node.name.empty()) out->append(" " + node.name);
  out->append(frame);
  if (node.hidden) out->append(" hidden");
  if (!node.enabled) out->append(" disabled");
  if (node.strikethrough) out->append(" struck");
  if (node.shadowColor.alpha > 0) {
    char shadow[96];
    snprintf(shadow, sizeof shadow, " shadow %g (%g,%g)", node.shadowRadius, node.shadowOffset.width,
             node.shadowOffset.height);
    out->append(shadow);
  }
  // Round corners are told when only some corners are round.
  if (node.cornerRadius > 0 && (node.roundedCorners & kUiAllCorners) != kUiAllCorners) {
    char corners[96];
    snprintf(corners, sizeof corners, " corners %g", node.cornerRadius);
    out->append(corners);
    const std::pair<unsigned, const char*> names[] = {{kUiCornerTopLeft, "top-left"},
                                                      {kUiCornerTopRight, "top-right"},
                                                      {kUiCornerBottomRight, "bottom-right"},
                                                      {kUiCornerBottomLeft, "bottom-left"}};
    // A space before the first name, commas between the rest: radius 8 on both top corners gives "
    // corners 8 top-left,top-right".
    const char* separator = " ";
    for (const auto& [corner, name] : names) {
      if (!(node.roundedCorners & corner)) continue;
      out->append(separator);
      out->append(name);
      separator = ",";
    }
  }
  if (node.rotation != 0) {
    char turned[40];
    snprintf(turned, sizeof turned, " turned %g", node.rotation);
    out->append(turned);
  }
  switch (node.kind()) {
    case UiKind::TextField:
      out->append(" \"" + static_cast<const UiTextField&>(node).displayText() + "\"");
      break;
    case UiKind::CheckBox:
      out->append(static_cast<const UiCheckBox&>(node).checked ? " [x]" : " [ ]");
      out->append(" \"" + node.text + "\"");
      break;
    case UiKind::Image: {
      const auto& image = static_cast<const UiImage&>(node);
      if (!image.capInsets.empty()) {
        char caps[96];
        snprintf(caps, sizeof caps, " stretched between %g,%g,%g,%g", image.capInsets.top, image.capInsets.left,
                 image.capInsets.bottom, image.capInsets.right);
        out->append(caps);
      }
      out->append(" " + image.shownPath());
      break;
    }
    case UiKind::List: {
      const auto& list = static_cast<const UiList&>(node);
      out->append(" rows=" + std::to_string(list.rows.size()));
      if (list.footerState() == UiList::Footer::NoMoreData) out->append(" \"" + list.noMoreDataText + "\"");
      // The list ends its own line here because the lines of its rows must follow it.
      out->append("\n");
      // Rows drawn from nodes show their trees under the list.
      for (size_t i = 0; i < list.rows.size(); ++i) {
        // Rows without a node tree count in rows= but get no line, so the row numbers below may
        // skip. For a list at depth 1, "row 2" is indented by four spaces and its tree by six.
        if (!list.rows[i].view) continue;
        out->append(static_cast<size_t>(depth + 1) * 2, ' ');
        out->append("row " + std::to_string(i) + "\n");
        describeNode(*list.rows[i].view, depth + 2, out);
      }
      for (const auto& child : node.children()) describeNode(*child, depth + 1, out);
      // Leaves before the shared ending, which would add a blank line and write the children a
      // second time.
      return;
    }
    case UiKind::DropDown: {
      const auto& menu = static_cast<const UiDropDown&>(node);
      out->append(" \"" + node.text + "\"" + (menu.opened() ? " open [" : " ["));
      for (size_t i = 0; i < menu.options.size(); ++i) out->append((i ? "|" : "") + menu.options[i]);
      out->append("]");
      break;
    }
    case UiKind::TabStrip: {
      const auto& strip = static_cast<const UiTabStrip&>(node);
      for (size_t i = 0; i < strip.titles.size(); ++i) {
        // The selected title stands in brackets: titles A, B and C with index 1 selected give " A
        // [B] C". An index past the end marks none.
        out->append(i == strip.selected ? " [" + strip.titles[i] + "]" : " " + strip.titles[i]);
      }
      // The pictures the items show now.
      for (size_t i = 0; i < strip.titles.size(); ++i) {
        std::string picture = strip.imageAt(i);
        if (!picture.empty()) {
          // Only the file name is written, so the text does not depend on the folder the pictures
          // lie in.
          out->append(" picture" + std::to_string(i) + "=" + std::filesystem::path(picture).filename().string());
        }
      }
      break;
    }
    case UiKind::Pager:
      out->append(" page=" + std::to_string(static_cast<const UiPager&>(node).current));
      break;
    case UiKind::WebView:
      out->append(" " + static_cast<const UiWebView&>(node).currentUrl());
      break;
    case UiKind::LoadingView:
      out->append(" \"" + static_cast<const UiLoadingView&>(node).titleText() + "\"");
      break;
    default:
      if (!node.text.empty()) out->append(" \"" + node.text + "\"");
      break;
  }
  out->append("\n");
  for (const auto& child : node.children()) describeNode(*child, depth + 1, out);
}

}  // namespace

// A page without a root gives just the heading line, and a screen without a page just its name.
// The root starts at depth 1, which sets it two spaces in from the heading.
std::string describeScreen(UiScreen& screen) {
  std::string out = "screen " + screen.name;
  if (UiPage* page = screen.top()) {
    out += " \"" + page->title + "\"";
    if (page->showsBackButton) out += " <back";
    out += "\n";
    if (page->root) describeNode(*page->root, 1, &out);
  } else {
    out += "\n";
  }
  return out;
}

void RecordingScreenPresenter::showScreen(UiScreen& screen) {
  lines.push_back("show " + screen.name);
  logMessage(LOG_INFO, "screen shown (no window):\n%s", describeScreen(screen).c_str());
}

void RecordingScreenPresenter::updateScreen(UiScreen& screen) {
  // Counted as well as listed, so the number of redraws can be read without searching the lines.
  ++updates;
  lines.push_back("update " + screen.name);
}

void RecordingScreenPresenter::closeScreen(UiScreen& screen) { lines.push_back("close " + screen.name); }

// Title "T", message "m" and buttons OK and Cancel give "alert T: m [OK|Cancel]". A masked entry
// is mentioned only when the alert has an entry at all.
void RecordingScreenPresenter::showAlert(const UiAlert& alert) {
  std::string line = "alert " + alert.title + ": " + alert.message + " [";
  for (size_t i = 0; i < alert.buttons.size(); ++i) line += (i ? "|" : "") + alert.buttons[i].title;
  line += "]";
  if (alert.hasTextEntry) line += alert.secureEntry ? " with a masked entry" : " with an entry";
  lines.push_back(line);
  logMessage(LOG_INFO, "%s", line.c_str());
}

void RecordingScreenPresenter::closeAlert() { lines.push_back("close alert"); }

// Neither the screen nor the duration is kept, so toasts that differ only in those leave equal
// lines.
void RecordingScreenPresenter::showToast(UiScreen* screen, const std::string& text, double seconds) {
  toasts.push_back(text);
  lines.push_back("toast " + text);
}

// Answers true though nothing opens, so Screens::openUrl reports success here for a URL that
// passed its check.
bool RecordingScreenPresenter::launchUrl(const std::string& url) {
  openedUrls.push_back(url);
  lines.push_back("open " + url);
  return true;
}

}  // namespace vorel
