/*
 * Shows a tab strip as one button per title in a fixed box and restyles the buttons for the
 * selected item. Building leaves on each button, as object data, its item number and, with
 * pictures, pointers to its image and title. Styling finds everything again through that data, so
 * both sides must use the same keys. A click goes to the node alone; the look changes when the
 * items are next applied.
 */
#include "platform/gtk/gtk_tab_strip.h"

#include <algorithm>
#include <string>

#include "platform/gtk/gtk_node_ref.h"
#include "platform/gtk/gtk_pictures.h"
#include "platform/gtk/gtk_widget_style.h"

namespace vorel::gtkui {

// Titles, sizes and places are set here only, so a change to them needs a fresh build;
// applyTabItems touches just colours, font size and pictures.
void buildTabItems(UiTabStrip& strip, GtkWidget* fixed) {
  // One entry in either list gives all items the picture form, even those that have no picture.
  const bool pictures = !strip.images.empty() || !strip.selectedImages.empty();
  for (size_t i = 0; i < strip.titles.size(); ++i) {
    GtkWidget* button = nullptr;
    if (pictures) {
      // The picture above the title.
      button = gtk_button_new();
      GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
      GtkWidget* image = gtk_image_new();
      GtkWidget* title = gtk_label_new(strip.titles[i].c_str());
      gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
      gtk_box_pack_start(GTK_BOX(column), image, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(column), title, FALSE, FALSE, 0);
      gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
      gtk_container_add(GTK_CONTAINER(button), column);
      g_object_set_data(G_OBJECT(button), "vorel-tab-image", image);
      g_object_set_data(G_OBJECT(button), "vorel-tab-title", title);
    } else {
      button = gtk_button_new_with_label(strip.titles[i].c_str());
      ellipsizeLabelOf(button);
    }
    UiRect frame = strip.itemFrame(i);
    gtk_widget_set_size_request(button, static_cast<int>(frame.width), static_cast<int>(frame.height));
    // Kept as index + 1, since missing object data reads as null: the first item is stored as 1,
    // and both readers subtract one.
    g_object_set_data(G_OBJECT(button), "vorel-item", GSIZE_TO_POINTER(i + 1));
    g_object_set_data(G_OBJECT(button), "vorel-tab-button", GINT_TO_POINTER(1));
    connectNode(button, "clicked", strip, +[](GtkButton* b, NodeRef* ref) {
      auto* s = static_cast<UiTabStrip*>(ref->get());
      if (!s) return;
      s->userSelect(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(b), "vorel-item")) - 1);
    });
    gtk_fixed_put(GTK_FIXED(fixed), button, static_cast<int>(frame.x), static_cast<int>(frame.y));
  }
}

void applyTabItems(GtkWidget* fixed, const UiTabStrip& strip) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
  for (GList* l = children; l; l = l->next) {
    auto* button = GTK_WIDGET(l->data);
    // Other children of the box carry no mark and must be skipped: their missing number would turn
    // 0 - 1 into the largest size_t.
    if (!g_object_get_data(G_OBJECT(button), "vorel-tab-button")) continue;
    size_t item = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "vorel-item")) - 1;
    bool selected = item == strip.selected;
    char size[32];
    snprintf(size, sizeof size, "font-size:%.1fpx;", strip.fontSize);
    const std::string color = "color:" + cssColor(selected ? strip.selectTitleColor : strip.normalTitleColor) + ";";
    styleWidget(button, std::string(size) + kCompactRules + "border:none;border-radius:0;box-shadow:none;" +
                            "background-image:none;background-color:" +
                            cssColor(selected ? strip.selectItemColor : strip.normalItemColor) + ";" + color);
    if (auto* image = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), "vorel-tab-image"))) {
      // As large as the item leaves above a line of the title.
      const int side = std::clamp(static_cast<int>(strip.itemFrame(item).height - strip.fontSize * 1.3 - 6), 8, 30);
      // An item 40 high with a font size of 12 leaves 40 - 15.6 - 6 = 18.4, so a side of 18.
      GdkPixbuf* picture = loadIcon(strip.imageAt(item), side);
      if (picture) {
        gtk_image_set_from_pixbuf(GTK_IMAGE(image), picture);
        // The image holds its own reference to the picture, so this one is let go.
        g_object_unref(picture);
      } else {
        // Without this the picture from an earlier pass would stay on an item that now has none.
        gtk_image_clear(GTK_IMAGE(image));
      }
      auto* title = GTK_WIDGET(g_object_get_data(G_OBJECT(button), "vorel-tab-title"));
      styleWidget(title, std::string(size) + color);
    }
  }
  g_list_free(children);
}

}  // namespace vorel::gtkui
