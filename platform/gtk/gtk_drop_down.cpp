/*
 * Builds a GtkButton with a title label, an arrow image and a popover of option buttons, and keeps
 * them in step with a drop-down node. The button carries its parts as object data, so
 * applyDropDown works only on a button from makeDropDown. A tap, a choice or a closing popover
 * goes to the node first; applyDropDown then redraws the widgets from the node's new state.
 * Handlers reach the node through a NodeRef and leave it alone when that gives null.
 */
#include "platform/gtk/gtk_drop_down.h"

#include <algorithm>
#include <string>

#include "platform/gtk/gtk_node_ref.h"
#include "platform/gtk/gtk_pictures.h"
#include "platform/gtk/gtk_widget_style.h"

namespace vorel::gtkui {

namespace {

// Empties the popover's box and builds it again, with a separator before each option but the
// first: three options make five children.
void fillDropDownOptions(GtkWidget* button, GtkWidget* popover, const UiDropDown& menu) {
  GtkWidget* options = gtk_bin_get_child(GTK_BIN(popover));
  // This list is a copy, so destroying the children while walking it is fine; g_list_free then
  // frees the list alone.
  GList* old = gtk_container_get_children(GTK_CONTAINER(options));
  for (GList* l = old; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
  g_list_free(old);
  // A frame not yet given a width still asks for one pixel: 0.6 is cut to 0 and raised to 1.
  const int width = std::max(1, static_cast<int>(menu.frame.width));
  styleWidget(popover, "padding:0;border-radius:0;background-color:" + cssColor(menu.optionBackground) + ";");
  for (size_t i = 0; i < menu.options.size(); ++i) {
    if (i > 0) {
      GtkWidget* line = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
      styleWidget(line, "min-height:1px;background-color:" + cssColor(menu.separatorColor) + ";");
      gtk_box_pack_start(GTK_BOX(options), line, FALSE, FALSE, 0);
    }
    GtkWidget* option = gtk_button_new_with_label(menu.options[i].c_str());
    ellipsizeLabelOf(option);
    gtk_widget_set_size_request(option, width, static_cast<int>(menu.optionHeight));
    // textRules reads a node, so this throwaway one carries the options' font size and colour
    // instead of the title's.
    UiNode scratch;
    scratch.fontSize = menu.fontSize;
    scratch.textColor = menu.optionTextColor;
    styleWidget(option, textRules(scratch) + kCompactRules +
                            "background-image:none;border:none;border-radius:0;box-shadow:none;"
                            "background-color:" + cssColor(menu.optionBackground) + ";");
    // Kept as i + 1, because object data of 0 reads the same as no data. The first option is
    // stored as 1, and the click handler takes the 1 off again.
    g_object_set_data(G_OBJECT(option), "vorel-item", GSIZE_TO_POINTER(i + 1));
    g_object_set_data(G_OBJECT(option), "vorel-menu-button", button);
    connectNode(option, "clicked", const_cast<UiDropDown&>(menu), +[](GtkButton* b, NodeRef* ref) {
      auto* m = static_cast<UiDropDown*>(ref->get());
      auto* owner = GTK_WIDGET(g_object_get_data(G_OBJECT(b), "vorel-menu-button"));
      size_t item = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(b), "vorel-item")) - 1;
      auto* shownPopover = GTK_WIDGET(g_object_get_data(G_OBJECT(owner), "vorel-popover"));
      // The node is gone while its menu is still on screen: there is nothing to choose from, so
      // the menu is only put away.
      if (!m) {
        gtk_widget_hide(shownPopover);
        return;
      }
      // The title shows at once: the owner may redraw only once its load
      // is back.
      m->userChoose(item);
      applyDropDown(owner, *m);
    });
    gtk_box_pack_start(GTK_BOX(options), option, FALSE, FALSE, 0);
  }
  gtk_widget_show_all(options);
}

}  // namespace

// Can be run again at any time: the title, colours and arrow are set on each call, the options
// only when their signature differs, and the popover only when its visibility disagrees with
// opened().
void applyDropDown(GtkWidget* button, const UiDropDown& menu) {
  auto* title = GTK_WIDGET(g_object_get_data(G_OBJECT(button), "vorel-title"));
  auto* arrow = GTK_WIDGET(g_object_get_data(G_OBJECT(button), "vorel-arrow"));
  auto* popover = GTK_WIDGET(g_object_get_data(G_OBJECT(button), "vorel-popover"));
  gtk_label_set_text(GTK_LABEL(title), menu.text.c_str());
  float x = menu.textAlign == UiNode::Align::Left ? 0.f : menu.textAlign == UiNode::Align::Center ? .5f : 1.f;
  gtk_label_set_xalign(GTK_LABEL(title), x);
  styleWidget(title, textRules(menu));
  std::string rules = std::string(kCompactRules) + "background-image:none;border:none;box-shadow:none;"
                      "background-color:" + cssColor(menu.background) + ";";
  rules += cssCornerRadius(menu);
  styleWidget(button, rules);
  GdkPixbuf* picture = loadIcon(menu.arrowPath, 15, menu.opened());
  if (picture) {
    // The image takes its own reference to the picture, so the one from loadIcon is dropped right
    // after.
    gtk_image_set_from_pixbuf(GTK_IMAGE(arrow), picture);
    g_object_unref(picture);
  } else {
    gtk_image_set_from_icon_name(GTK_IMAGE(arrow), menu.opened() ? "pan-up-symbolic" : "pan-down-symbolic",
                                 GTK_ICON_SIZE_MENU);
  }
  // The options are made again only when they changed (a choice leaves
  // them alone: its handler runs in one of them).
  std::string shown;
  // The mark after each option keeps the borders apart: "ab", "c" and "a", "bc" would otherwise
  // both read "abc".
  for (const std::string& option : menu.options) shown += option + '\x1f';
  shown += std::to_string(menu.optionHeight) + cssColor(menu.optionBackground) + cssColor(menu.optionTextColor) +
           std::to_string(menu.frame.width) + std::to_string(menu.fontSize);
  auto* before = static_cast<std::string*>(g_object_get_data(G_OBJECT(button), "vorel-options"));
  if (!before || *before != shown) {
    // Storing the new string deletes the old one, so before must not be read after this. The
    // button owns the string and deletes it when it goes.
    g_object_set_data_full(G_OBJECT(button), "vorel-options", new std::string(shown),
                           [](gpointer p) { delete static_cast<std::string*>(p); });
    fillDropDownOptions(button, popover, menu);
  }
  if (menu.opened() != static_cast<bool>(gtk_widget_get_visible(popover))) {
    // Shown and hidden at once, without the slide: what the player sees
    // next is the menu as the model holds it.
    if (menu.opened()) gtk_widget_show(popover);
    else gtk_widget_hide(popover);
  }
}

// Makes the parts and connects the handlers, but shows no content yet: text, colours and options
// arrive with the first applyDropDown.
GtkWidget* makeDropDown(UiNode& node) {
  GtkWidget* button = gtk_button_new();
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  GtkWidget* title = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
  gtk_widget_set_margin_start(title, 11);  // with the button's own 4: 15 from the left
  GtkWidget* arrow = gtk_image_new();
  gtk_box_pack_start(GTK_BOX(row), title, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(row), arrow, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(button), row);
  GtkWidget* popover = gtk_popover_new(button);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  // This box must stay the popover's direct child, since fillDropDownOptions finds it with
  // gtk_bin_get_child.
  gtk_container_add(GTK_CONTAINER(popover), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  g_object_set_data(G_OBJECT(button), "vorel-title", title);
  g_object_set_data(G_OBJECT(button), "vorel-arrow", arrow);
  g_object_set_data(G_OBJECT(button), "vorel-popover", popover);
  connectNode(button, "clicked", node, +[](GtkButton* b, NodeRef* ref) {
    auto* menu = static_cast<UiDropDown*>(ref->get());
    if (!menu) return;
    // userTap changes the model alone; the call after it shows or hides the popover to match
    // opened().
    menu->userTap();
    applyDropDown(GTK_WIDGET(b), *menu);
  });
  // A tap beside the open menu closes it without a choice.
  connectNode(popover, "closed", node, +[](GtkPopover* p, NodeRef* ref) {
    auto* menu = static_cast<UiDropDown*>(ref->get());
    // A closing that follows the model's own change finds opened() already false and stops here,
    // so userDismiss is called only for a menu the model still holds open.
    if (!menu || !menu->opened()) return;
    menu->userDismiss();
    // The arrow turns back (not while the window goes away).
    GtkWidget* owner = gtk_popover_get_relative_to(p);
    // applyDropDown needs the parts stored on the button, so the title is looked for before it is
    // called.
    if (owner && gtk_widget_get_mapped(owner) && g_object_get_data(G_OBJECT(owner), "vorel-title")) {
      applyDropDown(owner, *menu);
    }
  });
  return button;
}

}  // namespace vorel::gtkui
