#pragma once
// The soft shadow the SDK's cards and panels wear: a light grey
// (230/255) at 0.9, around the card's round shape, never clipped.
// Main thread only.

#include "platform/ui/ui_node.h"

namespace vorel::publisher {

// Rounds the view's corners with cornerRadius and gives it the shadow,
// blurred over shadowRadius points and moved by offset.
void addShadow(UiNode& view, double cornerRadius, double shadowRadius, UiSize offset);
// addShadow with (radius, 3, (0, 0)): the cards of lists.
void addCardShadow(UiNode& view, double radius);

}  // namespace vorel::publisher
