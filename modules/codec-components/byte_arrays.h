// The byte arrays exchanged with callers: reading a SAFEARRAY of VT_UI1 (any dimensions) as one
// run of bytes under an access lock, and creating byte vectors and picture arrays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/safe_array.h"
#include "platform/win32.h"

namespace zep::codecs {

// Locks an input array for the scope. Fails (CodecError E_INVALIDARG) when the array is null, has
// no dimensions or its elements are not single bytes.
class ByteArrayView {
  public:
    explicit ByteArrayView(SAFEARRAY* array, const char* what);
    ByteArrayView(const ByteArrayView&) = delete;
    ByteArrayView& operator=(const ByteArrayView&) = delete;
    ~ByteArrayView();

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    SAFEARRAY* array_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// A new one-dimensional byte array (lower bound 0) holding a copy of size bytes. Throws
// std::bad_alloc when it cannot be created.
SafeArrayPtr MakeByteVector(const std::uint8_t* data, std::size_t size);

// A new picture array: three dimensions 4 x width x height, lower bounds 0, zero-filled.
SafeArrayPtr MakePictureArray(int width, int height);

// The width and height of a picture array (dimensions 4 x width x height). Fails with E_INVALIDARG
// for any other shape.
void PictureArraySize(SAFEARRAY* array, int& width, int& height);

}  // namespace zep::codecs
