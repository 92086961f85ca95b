/*
 * Reads pictures from an open movie into one array that is allocated once and overwritten by each
 * read, and wraps property getters so that a failure reads as 0.
 */
#include "frame_reader.h"

namespace zep::tool {

FrameReader::FrameReader(IQuickTimeFile* file, long width, long height)
    : file_(file), width_(width), height_(height) {
    // A size below 1 leaves the array empty; Valid() and Next() are then false.
    if (width < 1 || height < 1) return;
    // The first dimension varies fastest in memory, so the 4 bytes of a pixel lie together and
    // pixels run along a row: 320x240 takes 307200 bytes.
    SAFEARRAYBOUND bounds[3] = {
        {4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
    array_ = SafeArrayPtr(SafeArrayCreate(VT_UI1, 3, bounds));
}

bool FrameReader::Next() {
    if (!array_) return false;
    // A call may succeed and still deliver no frame, so both the result and this flag are tested.
    VARIANT_BOOL delivered = VARIANT_FALSE;
    return SUCCEEDED(file_->ReadVideoFast(reinterpret_cast<BYTE*>(array_.Get()), &delivered)) &&
           delivered;
}

long LongProperty(IQuickTimeFile* file, HRESULT (STDMETHODCALLTYPE IQuickTimeFile::*get)(LONG*)) {
    LONG value = 0;
    return SUCCEEDED((file->*get)(&value)) ? value : 0;
}

double FrameRate(IQuickTimeFile* file) {
    double rate = 0;
    return SUCCEEDED(file->get_videoFrameRate(&rate)) ? rate : 0;
}

}  // namespace zep::tool
