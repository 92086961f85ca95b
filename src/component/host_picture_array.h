// The host's picture array as ReadVideoFast receives it: a descriptor the host made, so it is
// checked before anything is written through it.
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

}  // namespace zep
