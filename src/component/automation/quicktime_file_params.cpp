// QuickTimeFile: the additional parameters (additional_params.h holds the table). A name the
// object does not know is accepted and does nothing, on setting as on reading; a value that does
// not fit its parameter, or any value for a read-only one, fails with "Invalid argument." and
// changes nothing. A read-only parameter reads what the open movie's header says.
#include "additional_params.h"
#include "automation/quicktime_file.h"
#include "component/component_error.h"
#include "reading/colour_names.h"
#include "reading/edit_list_text.h"

namespace zep {
namespace {

// A String parameter's answer: text as a BSTR in value.
HRESULT AnswerText(const std::string& text, VARIANT* value) {
    Bstr answer = Bstr::FromUtf8(text);
    if (!answer.Get() && !text.empty()) return RaiseOutOfMemory();
    value->vt = VT_BSTR;
    value->bstrVal = answer.Detach();
    return S_OK;
}

}  // namespace

HRESULT QuickTimeFile::SetAdditionalParam(BSTR paramName, VARIANT paramValue) {
    return MemberBarrier([&] {
        std::size_t index = 0;
        if (!AdditionalParams::Find(paramName, &index)) return S_OK;
        if (FAILED(state_.params.Set(index, paramValue)))
            return RaiseInterfaceError(kIidIQuickTimeFile, "Invalid argument.", E_INVALIDARG);
        if (index == ParamIndex("DecoderThreads"))
            state_.qtBridge.SetDecoderThreads(
                static_cast<std::uint32_t>(state_.params.Long(ParamIndex("DecoderThreads"))));
        return S_OK;
    });
}

HRESULT QuickTimeFile::GetAdditionalParam(BSTR paramName, VARIANT* paramValue) {
    if (!paramValue) return E_POINTER;
    return MemberBarrier([&] {
        std::size_t index = 0;
        const AdditionalParam* row = AdditionalParams::Find(paramName, &index);
        if (!row) return S_OK;
        const ReadingSession* reading = Reading();
        if (!row->readOnly || !reading) {
            state_.params.Get(index, paramValue);
            return S_OK;
        }
        const PictureFacts& facts = reading->facts;
        VariantClear(paramValue);
        if (index == ParamIndex("VideoRotation")) {
            paramValue->vt = VT_I4;
            paramValue->lVal = facts.rotation;
        } else if (index == ParamIndex("PixelAspectRatio")) {
            paramValue->vt = VT_R8;
            paramValue->dblVal = facts.pixelAspectRatio;
        } else if (index == ParamIndex("StartTimecode")) {
            return AnswerText(facts.startTimecode, paramValue);
        } else if (index == ParamIndex("ColorMatrix")) {
            return AnswerText(ColourMatrixName(reading->colours), paramValue);
        } else if (index == ParamIndex("ColorRange")) {
            return AnswerText(ColourRangeName(reading->colours), paramValue);
        } else if (index == ParamIndex("VideoEdits") || index == ParamIndex("AudioEdits")) {
            const TrackInfo* track =
                index == ParamIndex("VideoEdits") ? reading->VideoTrack() : reading->AudioTrack();
            return AnswerText(track ? EditListText(track->edits) : std::string(), paramValue);
        }
        return S_OK;
    });
}

}  // namespace zep
