// The host's picture arrays as ReadVideoFast and WriteVideo receive them: descriptors the host
// made, so they are checked before anything is read or written through them.
#pragma once

#include "platform/win32.h"

namespace zep {

// True when array describes a picture of width x height: three dimensions of 4 x width x height
// elements (any lower bounds), one byte per element, and a data pointer. Nothing is dereferenced
// beyond the descriptor itself.
bool IsHostPictureArray(const SAFEARRAY* array, LONG width, LONG height);

// Creates the three-dimensional byte array 4 x width x height (bounds from 0) that ReadVideo hands
// out; null when it cannot be created.
SAFEARRAY* CreateHostPictureArray(LONG width, LONG height);

// The size of a picture array the host hands to the writer: three dimensions of one-byte
// elements, 4 in the first (the bytes of a pixel), the width in the second and the height in the
// third, each dimension's upper bound + 1, with exactly 4 x width x height elements (so lower
// bounds of 0) and a data pointer; at most 2^31 - 1 bytes. False for anything else; nothing beyond
// the descriptor is read.
bool ReadHostPictureSize(const SAFEARRAY* array, LONG& width, LONG& height);

}  // namespace zep
