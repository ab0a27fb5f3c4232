#pragma once
// The display-list command buffer: an array of 32-bit words in the machine's
// byte order. Word 0 is the command count (not read here), word 1 the number
// of words in use, header included; commands follow from word 2, each an id
// word and its arguments. Doubles start at an even word index counted from
// the start of the buffer, after one zero pad word when needed. A string is
// its UTF-8 bytes, a NUL and zero bytes up to the next word boundary:
// floor(bytes / 4) + 1 words.

#include <cstdint>

namespace vorel {

constexpr int32_t kDisplayBufferWords = 800000;
constexpr int32_t kDisplayHeaderWords = 2;

enum DisplayCommand : int32_t {
  // Tree.
  kDisplayCmdRemoveChild = 2,
  kDisplayCmdAddChildAt = 3,
  kDisplayCmdSwapChild = 4,
  kDisplayCmdSetChildrenSortMode = 5,
  kDisplayCmdReleaseNode = 140,
  kDisplayCmdSetZIndex = 176,
  kDisplayCmdSortChildren = 177,
  kDisplayCmdSetSortableChildren = 178,
  // Transform and state.
  kDisplayCmdSetX = 101,
  kDisplayCmdSetY = 102,
  kDisplayCmdSetRotation = 103,
  kDisplayCmdSetScaleX = 104,
  kDisplayCmdSetScaleY = 105,
  kDisplayCmdSetSkewX = 106,
  kDisplayCmdSetSkewY = 107,
  kDisplayCmdSetAlpha = 108,
  kDisplayCmdSetWidth = 114,
  kDisplayCmdSetHeight = 115,
  kDisplayCmdSetAnchorOffsetX = 116,
  kDisplayCmdSetAnchorOffsetY = 117,
  kDisplayCmdSetVisible = 118,
  kDisplayCmdSetMatrix = 125,
  kDisplayCmdSetBlendMode = 126,
  kDisplayCmdSetMaskRect = 127,
  kDisplayCmdSetScrollRect = 128,
  kDisplayCmdSetMask = 131,
  kDisplayCmdSetFilters = 134,
  kDisplayCmdSetCacheAsBitmap = 135,
  kDisplayCmdSetTint = 179,
  kDisplayCmdSetSmoothing = 180,
  // Bitmaps, bitmap nodes, meshes.
  kDisplayCmdSetScale9Grid = 124,
  kDisplayCmdSetMeshVertices = 144,
  kDisplayCmdSetMeshUvs = 145,
  kDisplayCmdSetMeshIndices = 146,
  kDisplayCmdSetBitmapFillMode = 150,
  kDisplayCmdSetTextureFrame = 167,
  kDisplayCmdSetTexture = 168,
  kDisplayCmdSetBitmapDataToMesh = 169,
  kDisplayCmdSetBitmapDataToParticle = 170,
  kDisplayCmdSetDataToBitmapNode = 171,
  // Bitmap data.
  kDisplayCmdSetBitmapDataSource = 166,
  kDisplayCmdDisposeBitmapData = 172,
  // Graphics.
  kDisplayCmdDisposeGraphicData = 148,
  kDisplayCmdBeginFill = 152,
  kDisplayCmdBeginGradientFill = 153,
  kDisplayCmdEndFill = 154,
  kDisplayCmdLineStyle = 155,
  kDisplayCmdDrawRect = 156,
  kDisplayCmdDrawRoundRect = 157,
  kDisplayCmdDrawCircle = 158,
  kDisplayCmdDrawEllipse = 159,
  kDisplayCmdMoveTo = 160,
  kDisplayCmdLineTo = 161,
  kDisplayCmdCurveTo = 162,
  kDisplayCmdCubicCurveTo = 163,
  kDisplayCmdDrawArc = 164,
  kDisplayCmdGraphicsClear = 165,
  // Filters.
  kDisplayCmdSetFilterPadding = 136,
  kDisplayCmdReleaseFilter = 142,
  kDisplayCmdSetFilterUniform = 173,
  kDisplayCmdSetFilterData = 174,
  kDisplayCmdSetFilterUniformValues = 175,
  // Text fields.
  kDisplayCmdSetIsTyping = 137,
  kDisplayCmdDisposeTextData = 149,
  kDisplayCmdTextProperty = 151,
  // Particle systems.
  kDisplayCmdSetParticleConfig = 901,
  kDisplayCmdStopParticle = 903,
  kDisplayCmdStartParticle = 904,
};

}  // namespace vorel
