#include "host_picture_array.h"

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
    SAFEARRAYBOUND bounds[3] = {
        {4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
    return SafeArrayCreate(VT_UI1, 3, bounds);
}

}  // namespace zep
