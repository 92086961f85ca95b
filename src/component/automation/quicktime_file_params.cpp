// QuickTimeFile: the additional parameters (additional_params.h holds the table). A name the
// object does not know is accepted and does nothing, on setting as on reading; a value that does
// not fit its parameter fails with "Invalid argument." and changes nothing.
#include "additional_params.h"
#include "automation/quicktime_file.h"
#include "component/component_error.h"

namespace zep {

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
        if (AdditionalParams::Find(paramName, &index)) state_.params.Get(index, paramValue);
        return S_OK;
    });
}

}  // namespace zep
