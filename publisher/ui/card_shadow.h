#pragma once
// The soft shadow the SDK's cards and panels wear: a light grey
// (230/255) at 0.9, around the card's round shape, never clipped.
// Main thread only.

#include "platform/ui/ui_node.h"

namespace vorel::publisher {

// Rounds the view's corners with cornerRadius and gives it the shadow,
// blurred over shadowRadius points and moved by offset.
void setShadowWithCornerRadius(UiNode& view, double cornerRadius, double shadowRadius, UiSize offset);
// setShadowWithCornerRadius with (radius, 3, (0, 0)): the cards of lists.
void setShadowWithRadius(UiNode& view, double radius);

}  // namespace vorel::publisher
