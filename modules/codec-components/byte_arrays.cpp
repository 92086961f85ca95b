/*
 * Unsuitable input arrays end in Fail with E_INVALIDARG, while arrays that cannot be created end
 * in std::bad_alloc. ByteArrayView ties the access lock to its own lifetime, so its pointer is
 * valid only while the view exists. PictureArraySize reads just the bounds and takes no lock.
 */
#include "byte_arrays.h"

#include <cstring>
#include <new>
#include <string>

#include "com_object.h"

namespace zep::codecs {

ByteArrayView::ByteArrayView(SAFEARRAY* array, const char* what) : array_(array) {
    if (!array_) Fail(E_INVALIDARG, std::string("The ") + what + " array is null.");
    if (SafeArrayGetDim(array_) == 0 || SafeArrayGetElemsize(array_) != 1)
        Fail(E_INVALIDARG, std::string("The ") + what + " array is not an array of bytes.");
    unsigned long long count = SafeArrayElementCount(array_);
    void* data = nullptr;
    // When this or an earlier check throws, the destructor does not run, so an unlock always has a
    // matching lock.
    if (FAILED(SafeArrayAccessData(array_, &data)))
        Fail(E_INVALIDARG, std::string("The ") + what + " array cannot be accessed.");
    data_ = static_cast<const std::uint8_t*>(data);
    size_ = static_cast<std::size_t>(count);
    if (!data_) size_ = 0;
}

ByteArrayView::~ByteArrayView() {
    if (array_) SafeArrayUnaccessData(array_);
}

SafeArrayPtr MakeByteVector(const std::uint8_t* data, std::size_t size) {
    // Keeps the cast to ULONG from truncating the size and the upper bound within a LONG.
    if (size > 0x7FFFFFFFu) throw std::bad_alloc();
    SafeArrayPtr array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size)));
    if (!array) throw std::bad_alloc();
    if (size > 0) {
        SafeArrayData access(array.Get());
        if (!access.Get()) throw std::bad_alloc();
        std::memcpy(access.Get(), data, size);
    }
    return array;
}

SafeArrayPtr MakePictureArray(int width, int height) {
    // The leftmost dimension varies fastest in memory, so a pixel's 4 bytes are adjacent. In a 2 x
    // 3 picture, x 1, y 2 starts at byte 4 * (1 + 2 * 2) = 20.
    SAFEARRAYBOUND bounds[3] = {
        {4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
    SafeArrayPtr array(SafeArrayCreate(VT_UI1, 3, bounds));
    if (!array) throw std::bad_alloc();
    return array;
}

void PictureArraySize(SAFEARRAY* array, int& width, int& height) {
    if (!array) Fail(E_INVALIDARG, "The picture array is null.");
    if (SafeArrayGetDim(array) != 3 || SafeArrayGetElemsize(array) != 1)
        Fail(E_INVALIDARG,
             "The picture must be a three-dimensional byte array of 4 x width x height.");
    LONG bounds[3][2];
    for (UINT dim = 1; dim <= 3; ++dim) {
        if (FAILED(SafeArrayGetLBound(array, dim, &bounds[dim - 1][0])) ||
            FAILED(SafeArrayGetUBound(array, dim, &bounds[dim - 1][1])))
            Fail(E_INVALIDARG, "The picture array's bounds cannot be read.");
    }
    // Bounds are inclusive and need not start at 0: both 0..3 and 1..4 give 4. Starting with 1LL
    // keeps the sum in 64 bits, beyond overflow by extreme LONG bounds.
    long long bytes = 1LL + bounds[0][1] - bounds[0][0];
    long long w = 1LL + bounds[1][1] - bounds[1][0];
    long long h = 1LL + bounds[2][1] - bounds[2][0];
    if (bytes != 4)
        Fail(E_INVALIDARG, "The picture's first dimension must hold the 4 bytes of a pixel.");
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
        Fail(E_INVALIDARG, "The picture size " + std::to_string(w) + " x " + std::to_string(h) +
                               " is not supported.");
    width = static_cast<int>(w);
    height = static_cast<int>(h);
}

}  // namespace zep::codecs
