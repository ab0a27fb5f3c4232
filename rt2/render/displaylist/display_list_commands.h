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

constexpr int32_t kNrBufferWords = 800000;
constexpr int32_t kNrHeaderWords = 2;

enum NrCommand : int32_t {
  // Tree.
  kNrCmdRemoveChild = 2,
  kNrCmdAddChildAt = 3,
  kNrCmdSwapChild = 4,
  kNrCmdSetChildrenSortMode = 5,
  kNrCmdReleaseNode = 140,
  kNrCmdSetZIndex = 176,
  kNrCmdSortChildren = 177,
  kNrCmdSetSortableChildren = 178,
  // Transform and state.
  kNrCmdSetX = 101,
  kNrCmdSetY = 102,
  kNrCmdSetRotation = 103,
  kNrCmdSetScaleX = 104,
  kNrCmdSetScaleY = 105,
  kNrCmdSetSkewX = 106,
  kNrCmdSetSkewY = 107,
  kNrCmdSetAlpha = 108,
  kNrCmdSetWidth = 114,
  kNrCmdSetHeight = 115,
  kNrCmdSetAnchorOffsetX = 116,
  kNrCmdSetAnchorOffsetY = 117,
  kNrCmdSetVisible = 118,
  kNrCmdSetMatrix = 125,
  kNrCmdSetBlendMode = 126,
  kNrCmdSetMaskRect = 127,
  kNrCmdSetScrollRect = 128,
  kNrCmdSetMask = 131,
  kNrCmdSetFilters = 134,
  kNrCmdSetCacheAsBitmap = 135,
  kNrCmdSetTint = 179,
  kNrCmdSetSmoothing = 180,
  // Bitmaps, bitmap nodes, meshes.
  kNrCmdSetScale9Grid = 124,
  kNrCmdSetMeshVertices = 144,
  kNrCmdSetMeshUvs = 145,
  kNrCmdSetMeshIndices = 146,
  kNrCmdSetBitmapFillMode = 150,
  kNrCmdSetTextureFrame = 167,
  kNrCmdSetTexture = 168,
  kNrCmdSetBitmapDataToMesh = 169,
  kNrCmdSetBitmapDataToParticle = 170,
  kNrCmdSetDataToBitmapNode = 171,
  // Bitmap data.
  kNrCmdSetBitmapDataSource = 166,
  kNrCmdDisposeBitmapData = 172,
  // Graphics.
  kNrCmdDisposeGraphicData = 148,
  kNrCmdBeginFill = 152,
  kNrCmdBeginGradientFill = 153,
  kNrCmdEndFill = 154,
  kNrCmdLineStyle = 155,
  kNrCmdDrawRect = 156,
  kNrCmdDrawRoundRect = 157,
  kNrCmdDrawCircle = 158,
  kNrCmdDrawEllipse = 159,
  kNrCmdMoveTo = 160,
  kNrCmdLineTo = 161,
  kNrCmdCurveTo = 162,
  kNrCmdCubicCurveTo = 163,
  kNrCmdDrawArc = 164,
  kNrCmdGraphicsClear = 165,
  // Filters.
  kNrCmdSetFilterPadding = 136,
  kNrCmdReleaseFilter = 142,
  kNrCmdSetFilterUniform = 173,
  kNrCmdSetFilterData = 174,
  kNrCmdSetFilterUniformValues = 175,
  // Text fields.
  kNrCmdSetIsTyping = 137,
  kNrCmdDisposeTextData = 149,
  kNrCmdTextProperty = 151,
  // Particle systems.
  kNrCmdSetParticleConfig = 901,
  kNrCmdStopParticle = 903,
  kNrCmdStartParticle = 904,
};

}  // namespace vorel
