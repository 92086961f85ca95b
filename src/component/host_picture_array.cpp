/*
 * Checks, creates and measures the byte arrays that carry pictures to and from the host.
 * IsHostPictureArray compares a descriptor with a size its caller already knows, while
 * ReadHostPictureSize derives the size from the descriptor's own bounds.
 */
#include "host_picture_array.h"

#include <cstdint>

namespace zep {

bool IsHostPictureArray(const SAFEARRAY* array, LONG width, LONG height) {
    if (!array || width < 1 || height < 1) return false;
    if (array->cDims != 3 || array->cbElements != 1 || !array->pvData) return false;
    // The bounds are stored last dimension first.
    const SAFEARRAYBOUND& bytes = array->rgsabound[2];
    const SAFEARRAYBOUND& columns = array->rgsabound[1];
    const SAFEARRAYBOUND& rows = array->rgsabound[0];
    return bytes.cElements == 4 && columns.cElements == static_cast<ULONG>(width) &&
           rows.cElements == static_cast<ULONG>(height);
}

SAFEARRAY* CreateHostPictureArray(LONG width, LONG height) {
    if (width < 1 || height < 1) return nullptr;
    // SafeArrayCreate takes the leftmost dimension first but stores the bounds reversed, which is
    // why the checks find the 4 pixel bytes in rgsabound[2].
    SAFEARRAYBOUND bounds[3] = {
        {4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
    return SafeArrayCreate(VT_UI1, 3, bounds);
}

bool ReadHostPictureSize(const SAFEARRAY* array, LONG& width, LONG& height) {
    if (!array || array->cDims != 3 || array->cbElements != 1 || !array->pvData) return false;
    const SAFEARRAYBOUND& bytes = array->rgsabound[2];
    const SAFEARRAYBOUND& columns = array->rgsabound[1];
    const SAFEARRAYBOUND& rows = array->rgsabound[0];
    // The sums are 64-bit so that lower bound plus count cannot wrap. Columns 1 to 640 give a
    // width of 641 for 640 elements; with the other bounds starting at 0, the element comparison
    // below refuses that array.
    const std::int64_t pixelBytes = std::int64_t{bytes.lLbound} + bytes.cElements;
    const std::int64_t w = std::int64_t{columns.lLbound} + columns.cElements;
    const std::int64_t h = std::int64_t{rows.lLbound} + rows.cElements;
    if (pixelBytes != 4 || w < 1 || h < 1 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
    const std::uint64_t elements =
        std::uint64_t{bytes.cElements} * columns.cElements * rows.cElements;
    if (elements != std::uint64_t(4) * std::uint64_t(w) * std::uint64_t(h) ||
        elements > 0x7FFFFFFFull)
        return false;
    width = static_cast<LONG>(w);
    height = static_cast<LONG>(h);
    return true;
}

}  // namespace zep
