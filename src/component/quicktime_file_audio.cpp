// QuickTimeFile: audio reading, seeking and skipping, and the host's audio format.
// Not built yet: each method answers E_NOTIMPL.
#include "quicktime_file.h"

namespace zep {

HRESULT QuickTimeFile::ReadAudio(LONG, SAFEARRAY** Array) {
    if (Array) *Array = nullptr;
    return E_NOTIMPL;
}

HRESULT QuickTimeFile::SeekToSample(LONG) { return E_NOTIMPL; }

HRESULT QuickTimeFile::SetAudioArrayFormat(LONG, LONG) { return E_NOTIMPL; }

HRESULT QuickTimeFile::SkipAudio(LONG) { return E_NOTIMPL; }

}  // namespace zep
