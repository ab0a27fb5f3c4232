/*
 * Builds the bar's widgets once, then fits them to whichever page is on top. makeNavigationBar
 * must run first, because applyNavBar measures and moves the widgets it leaves in the window. The
 * title and picture start at 0,0 and get their real places only in applyNavBar, which needs
 * calling again when the top page, its title or its picture changes.
 */
#include "platform/gtk/gtk_navigation_bar.h"

#include <algorithm>

#include "platform/gtk/gtk_frame_box.h"
#include "platform/gtk/gtk_pictures.h"
#include "platform/gtk/gtk_widget_style.h"

namespace vorel::gtkui {

namespace {

// A title picture in the navigation bar: its side, and the room between it
// and the title.
constexpr int kNavPictureSide = 20, kNavPictureGap = 5;

}  // namespace

void makeNavigationBar(ScreenWindow& window) {
  window.navBar = frameBoxNew();
  gtk_widget_set_size_request(window.navBar, static_cast<int>(window.screen->size.width), kNavBarHeight);
  window.navTitle = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(window.navTitle), PANGO_ELLIPSIZE_END);
  styleWidget(window.navTitle, "font-size:18px;font-weight:500;color:black;");
  window.backButton = gtk_button_new_with_label("\u2039");
  gtk_widget_set_size_request(window.backButton, 36, 30);
  styleWidget(window.backButton, "font-size:22px;padding:0;");
  gtk_fixed_put(GTK_FIXED(window.navBar), window.backButton, 6, 7);
  gtk_fixed_put(GTK_FIXED(window.navBar), window.navTitle, 0, 0);
  window.navPicture = gtk_image_new();
  // Keeps gtk_widget_show_all from showing an empty picture; applyNavBar alone decides here
  // whether it shows.
  gtk_widget_set_no_show_all(window.navPicture, TRUE);
  gtk_fixed_put(GTK_FIXED(window.navBar), window.navPicture, 0, 0);
}

void applyNavBar(ScreenWindow& window) {
  UiPage* page = window.screen->top();
  gtk_label_set_text(GTK_LABEL(window.navTitle), page ? page->title.c_str() : "");
  // A title picture stands before the title; the two are centred together
  // and keep clear of the back button on both sides.
  GdkPixbuf* picture = page ? loadIcon(page->titleImagePath, kNavPictureSide) : nullptr;
  const int lead = picture ? kNavPictureSide + kNavPictureGap : 0;
  // The back button ends at 6 + 36 = 42, so 48 a side leaves a gap of 6. A 320 wide screen has
  // room for 224 of title, or 199 beside a picture (lead 25).
  const int room = std::max(0, static_cast<int>(window.screen->size.width) - 2 * 48 - lead);
  int w = 0, h = 0;
  // Drops the width set by the last call, which would otherwise count in the preferred width and
  // keep a shorter title as wide as the one before.
  gtk_widget_set_size_request(window.navTitle, -1, -1);
  gtk_widget_get_preferred_width(window.navTitle, nullptr, &w);
  w = std::min(w, room);
  gtk_widget_set_size_request(window.navTitle, w, -1);
  gtk_widget_get_preferred_height(window.navTitle, nullptr, &h);
  // With width 320, a title of 100 and lead 25, x is 97: the picture goes there and the title at
  // 122.
  const int x = static_cast<int>((window.screen->size.width - w - lead) / 2);
  gtk_fixed_move(GTK_FIXED(window.navBar), window.navTitle, x + lead, (kNavBarHeight - h) / 2);
  if (picture) {
    gtk_image_set_from_pixbuf(GTK_IMAGE(window.navPicture), picture);
    // The image holds its own reference, so the one from loadIcon is given up here.
    g_object_unref(picture);
    gtk_fixed_move(GTK_FIXED(window.navBar), window.navPicture, x, (kNavBarHeight - kNavPictureSide) / 2);
  } else {
    gtk_image_clear(GTK_IMAGE(window.navPicture));
  }
  gtk_widget_set_visible(window.navPicture, picture != nullptr);
}

bool navBarShown(const ScreenWindow& window) {
  const UiPage* page = window.screen->top();
  return page && page->showsNavigationBar();
}

}  // namespace vorel::gtkui
