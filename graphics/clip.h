// Cutting rectangles to the buffers they are drawn into and read from.
#pragma once
#include <algorithm>

// Cuts x, y, width, height to 0..clipWidth x 0..clipHeight; false when nothing is left.
// (In 64 bits for callers whose rectangles are sums of positions and sizes from scripts.)
template <typename T>
inline bool ClipRect(T& x, T& y, T& width, T& height, T clipWidth, T clipHeight) {
  if (x < 0) {
    width += x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    y = 0;
  }
  width = std::min(width, clipWidth - x);
  height = std::min(height, clipHeight - y);
  return width >= 1 && height >= 1;
}

// Cuts a copy of width x height from (sourceX, sourceY) of a sourceWidth x sourceHeight source
// to (x, y) of a clipWidth x clipHeight destination, so that it writes only inside the one and
// reads only inside the other; false when nothing is left.
inline bool ClipCopyRect(int& x, int& y, int& sourceX, int& sourceY, int& width, int& height,
                         int clipWidth, int clipHeight, int sourceWidth, int sourceHeight) {
  if (x < 0) {
    width += x;
    sourceX -= x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    sourceY -= y;
    y = 0;
  }
  if (sourceX < 0) {
    width += sourceX;
    x -= sourceX;
    sourceX = 0;
  }
  if (sourceY < 0) {
    height += sourceY;
    y -= sourceY;
    sourceY = 0;
  }
  width = std::min({width, clipWidth - x, sourceWidth - sourceX});
  height = std::min({height, clipHeight - y, sourceHeight - sourceY});
  return width >= 1 && height >= 1;
}
