// QuickTimeFile: video reading, seeking and skipping, and the host's picture format.
// Not built yet: each method answers E_NOTIMPL.
#include "quicktime_file.h"

namespace zep {

HRESULT QuickTimeFile::ReadVideo(SAFEARRAY** Array) {
    if (Array) *Array = nullptr;
    return E_NOTIMPL;
}

HRESULT QuickTimeFile::ReadVideoFast(BYTE*, VARIANT_BOOL* Result) {
    if (Result) *Result = VARIANT_FALSE;
    return E_NOTIMPL;
}

HRESULT QuickTimeFile::Seek(LONG) { return E_NOTIMPL; }

HRESULT QuickTimeFile::SeekToFrame(LONG) { return E_NOTIMPL; }

HRESULT QuickTimeFile::SetVideoArrayFormat(LONG, LONG, double) { return E_NOTIMPL; }

HRESULT QuickTimeFile::SkipVideo(LONG) { return E_NOTIMPL; }

}  // namespace zep
