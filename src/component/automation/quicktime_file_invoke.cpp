// QuickTimeFile's IDispatch: late binding from the member table (dispatch_members.cpp). Names are
// found without regard to case; Invoke checks the call's form against the member (its kind, its
// argument count, named arguments), lets the member's thunk convert the arguments and call the
// vtable member, and hands a failed member's error object to the caller in EXCEPINFO
// (DISP_E_EXCEPTION). Type information is the type library of the module the component lives in,
// where it carries one.
#include "automation/dispatch_call.h"
#include "automation/quicktime_file.h"
#include "component/component_error.h"
#include "component/dispatch_members.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/exception_barrier.h"
#include "platform/registration.h"

namespace zep {
namespace {

// An address inside this module, to find the module's type library.
void ModuleMarker() {}

HRESULT LoadTypeInfo(ITypeInfo** info) {
    return platform::LoadModuleTypeInfo(reinterpret_cast<const void*>(&ModuleMarker),
                                        kIidIQuickTimeFile, info);
}

// Hands a failed member's error object to the caller: in EXCEPINFO when it gave one, otherwise as
// the thread's error object again.
HRESULT Exception(HRESULT hr, EXCEPINFO* excepInfo) {
    ComPtr<IErrorInfo> info;
    const bool haveInfo = GetErrorInfo(0, info.Put()) == S_OK && info;
    if (!excepInfo) {
        if (haveInfo) SetErrorInfo(0, info.Get());
        return DISP_E_EXCEPTION;
    }
    *excepInfo = EXCEPINFO{};
    excepInfo->scode = hr;
    if (haveInfo) {
        info->GetSource(&excepInfo->bstrSource);
        info->GetDescription(&excepInfo->bstrDescription);
    }
    if (!excepInfo->bstrSource)
        excepInfo->bstrSource = Bstr::FromUtf8(kQuickTimeFileProgId).Detach();
    return DISP_E_EXCEPTION;
}

// The thunk that serves a call of that form, or the error of a form the member does not take.
HRESULT Choose(const DispatchMember& member, WORD flags, const DISPPARAMS* params,
               DispatchThunk& thunk) {
    const UINT count = params ? params->cArgs : 0;
    const UINT named = params ? params->cNamedArgs : 0;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (member.kind != MemberKind::kReadWrite || !(flags & DISPATCH_PROPERTYPUT))
            return DISP_E_MEMBERNOTFOUND;
        // The value is the one argument, named DISPID_PROPERTYPUT when the caller names it.
        if (named > 1 || (named == 1 && (!params->rgdispidNamedArgs ||
                                         params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
            return DISP_E_NONAMEDARGS;
        if (count != 1) return DISP_E_BADPARAMCOUNT;
        thunk = member.put;
        return S_OK;
    }
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
    if (named > 0) return DISP_E_NONAMEDARGS;
    const UINT expected = member.kind == MemberKind::kMethod ? member.arguments : 0;
    if (count != expected) return DISP_E_BADPARAMCOUNT;
    thunk = member.call;
    return S_OK;
}

}  // namespace

// Type information is loaded behind the exception barrier (finding the module's file allocates).
HRESULT QuickTimeFile::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return ExceptionBarrier(
        [&] {
            ComPtr<ITypeInfo> info;
            *count = SUCCEEDED(LoadTypeInfo(info.Put())) ? 1 : 0;
            return S_OK;
        },
        EscapedResult);
}

HRESULT QuickTimeFile::GetTypeInfo(UINT index, LCID, ITypeInfo** typeInfo) {
    if (!typeInfo) return E_POINTER;
    *typeInfo = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return ExceptionBarrier(
        [&] { return SUCCEEDED(LoadTypeInfo(typeInfo)) ? S_OK : DISP_E_BADINDEX; }, EscapedResult);
}

HRESULT QuickTimeFile::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                     DISPID* dispIds) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0) return S_OK;
    if (!names || !dispIds) return E_POINTER;
    for (UINT i = 0; i < count; ++i)
        dispIds[i] = DISPID_UNKNOWN;
    const DispatchMember* member = FindDispatchMember(names[0]);
    if (member) dispIds[0] = member->id;
    // The members take no named arguments: any further name is unknown.
    return member && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT QuickTimeFile::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* excepInfo, UINT* argError) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const DispatchMember* member = FindDispatchMember(id);
    if (!member) return DISP_E_MEMBERNOTFOUND;
    DispatchThunk thunk = nullptr;
    if (HRESULT hr = Choose(*member, flags, params, thunk); FAILED(hr)) return hr;
    if (result) VariantInit(result);
    // The member's call runs behind the component's barrier, and the whole call behind it too:
    // handing a failure over in EXCEPINFO allocates as well.
    return MemberBarrier([&] {
        DispatchCall call(params, result, argError);
        const HRESULT hr = MemberBarrier([&] { return thunk(*this, call); });
        if (FAILED(call.Error())) return call.Error();
        return FAILED(hr) ? Exception(hr, excepInfo) : S_OK;
    });
}

}  // namespace zep
