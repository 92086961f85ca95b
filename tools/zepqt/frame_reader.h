// Reading frames from an open movie into one picture array of the host's size, as a host does with
// ReadVideoFast.
#pragma once

#include <cstdint>

#include "component/quicktime_file_interface.h"
#include "platform/safe_array.h"

namespace zep::tool {

class FrameReader {
  public:
    // An array for pictures of width x height (the size last given to SetVideoArrayFormat, or the
    // track's).
    FrameReader(IQuickTimeFile* file, long width, long height);
    bool Valid() const { return static_cast<bool>(array_); }
    // Reads the next frame; false when none came.
    bool Next();
    // The picture last read: rows bottom row first, 4 bytes a pixel.
    const std::uint8_t* Pixels() const {
        return static_cast<const std::uint8_t*>(array_.Get()->pvData);
    }
    // The array itself, to hand on to WriteVideoFast.
    SAFEARRAY* Array() const { return array_.Get(); }
    long Width() const { return width_; }
    long Height() const { return height_; }

  private:
    IQuickTimeFile* file_;
    long width_;
    long height_;
    SafeArrayPtr array_;
};

// A property of the open movie, 0 when it cannot be read.
long LongProperty(IQuickTimeFile* file, HRESULT (STDMETHODCALLTYPE IQuickTimeFile::*get)(LONG*));
double FrameRate(IQuickTimeFile* file);

}  // namespace zep::tool
