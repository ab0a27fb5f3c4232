/*
 * Writes a view's corner and shadow fields, replacing earlier values; the colour is fixed here, so
 * both helpers give the same grey.
 */
#include "publisher/ui/card_shadow.h"

namespace vorel::publisher {

void addShadow(UiNode& view, double cornerRadius, double shadowRadius, UiSize offset) {
  view.cornerRadius = cornerRadius;
  view.shadowColor = UiColor::rgb(230, 230, 230, 0.9);
  view.shadowRadius = shadowRadius;
  view.shadowOffset = offset;
}

void addCardShadow(UiNode& view, double radius) { addShadow(view, radius, 3, {0, 0}); }

}  // namespace vorel::publisher
