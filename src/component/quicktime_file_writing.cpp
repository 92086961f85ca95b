// QuickTimeFile: choosing the writing formats, creating a movie and writing pictures and audio.
// Not built yet: each method answers E_NOTIMPL.
#include "quicktime_file.h"

namespace zep {

HRESULT QuickTimeFile::CreateFile(BSTR) {
    return E_NOTIMPL;
}

HRESULT QuickTimeFile::WriteAudio(SAFEARRAY**) {
    return E_NOTIMPL;
}

HRESULT QuickTimeFile::WriteVideo(SAFEARRAY**) {
    return E_NOTIMPL;
}

HRESULT QuickTimeFile::WriteVideoFast(BYTE*) {
    return E_NOTIMPL;
}

HRESULT QuickTimeFile::SetQTAudioFormatEx(IUnknown*) {
    return E_NOTIMPL;
}

HRESULT QuickTimeFile::SetQTVideoFormatEx(IUnknown*) {
    return E_NOTIMPL;
}

HRESULT QuickTimeFile::SetQTAudioFormat(LONG, LONG, LONG) {
    return E_NOTIMPL;
}

HRESULT QuickTimeFile::SetQTVideoFormat(LONG, LONG, double, LONG) {
    return E_NOTIMPL;
}

}  // namespace zep
