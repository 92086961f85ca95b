// QuickTimeFile's IDispatch: late binding from the member table (dispatch_members.cpp). Names are
// found without regard to case, a method's parameters too (each identified by its position); Invoke
// checks the call's form against the member (its kind, its argument count, its named arguments),
// lets the member's thunk convert the arguments and call the vtable member, and hands a failed
// member's error object to the caller in EXCEPINFO (DISP_E_EXCEPTION). Type information is the
// type library of the module the component lives in, where it carries one; IProvideClassInfo2
// hands out the class's and names the event interface.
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

// Checks a method call's named arguments: each names a parameter of the member (by its position,
// as GetIDsOfNames gives it) that no positional argument and no other named one fills. S_OK, or
// DISP_E_PARAMNOTFOUND with the offending argument's place in argError.
HRESULT CheckNamedArguments(const DispatchMember& member, const DISPPARAMS& params,
                            UINT* argError) {
    const UINT positional = params.cArgs - params.cNamedArgs;
    for (UINT n = 0; n < params.cNamedArgs; ++n) {
        const DISPID id = params.rgdispidNamedArgs[n];
        bool taken =
            id < static_cast<DISPID>(positional) || id >= static_cast<DISPID>(member.arguments);
        for (UINT earlier = 0; earlier < n && !taken; ++earlier)
            taken = params.rgdispidNamedArgs[earlier] == id;
        if (taken) {
            if (argError) *argError = n;
            return DISP_E_PARAMNOTFOUND;
        }
    }
    return S_OK;
}

// The thunk that serves a call of that form, or the error of a form the member does not take.
// A put's DISPPARAMS are handed on without the name of its value (DISPID_PROPERTYPUT).
HRESULT Choose(const DispatchMember& member, WORD flags, DISPPARAMS& params, UINT* argError,
               DispatchThunk& thunk) {
    const UINT count = params.cArgs;
    const UINT named = params.cNamedArgs;
    if (named > count || (named > 0 && !params.rgdispidNamedArgs) || (count > 0 && !params.rgvarg))
        return E_INVALIDARG;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (member.kind != MemberKind::kReadWrite || !(flags & DISPATCH_PROPERTYPUT))
            return DISP_E_MEMBERNOTFOUND;
        // The value is the one argument, named DISPID_PROPERTYPUT when the caller names it. The
        // count comes first: the names are read only as far as the member's arguments go.
        if (count != 1) return DISP_E_BADPARAMCOUNT;
        if (named == 1 && params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
            if (argError) *argError = 0;
            return DISP_E_PARAMNOTFOUND;
        }
        params.cNamedArgs = 0;
        params.rgdispidNamedArgs = nullptr;
        thunk = member.put;
        return S_OK;
    }
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
    const UINT expected = member.kind == MemberKind::kMethod ? member.arguments : 0;
    if (count != expected) return DISP_E_BADPARAMCOUNT;
    if (named > 0) {
        if (HRESULT hr = CheckNamedArguments(member, params, argError); FAILED(hr)) return hr;
    }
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

HRESULT QuickTimeFile::GetClassInfo(ITypeInfo** typeInfo) {
    if (!typeInfo) return E_POINTER;
    *typeInfo = nullptr;
    return ExceptionBarrier(
        [&] {
            return platform::LoadModuleTypeInfo(reinterpret_cast<const void*>(&ModuleMarker),
                                                kClsidQuickTimeFile, typeInfo);
        },
        EscapedResult);
}

HRESULT QuickTimeFile::GetGUID(DWORD kind, GUID* guid) {
    if (!guid) return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *guid = GUID_NULL;
        return E_INVALIDARG;
    }
    *guid = kDiidQuickTimeFileEvents;
    return S_OK;
}

HRESULT QuickTimeFile::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                     DISPID* dispIds) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0) return S_OK;
    if (!names || !dispIds) return E_POINTER;
    for (UINT i = 0; i < count; ++i)
        dispIds[i] = DISPID_UNKNOWN;
    const DispatchMember* member = FindDispatchMember(names[0]);
    if (!member) return DISP_E_UNKNOWNNAME;
    dispIds[0] = member->id;
    // Further names are the method's parameters, each identified by its position.
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
        dispIds[i] = FindDispatchParameter(*member, names[i]);
        if (dispIds[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT QuickTimeFile::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* excepInfo, UINT* argError) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const DispatchMember* member = FindDispatchMember(id);
    if (!member) return DISP_E_MEMBERNOTFOUND;
    // A copy of the caller's DISPPARAMS (the arguments stay where the caller put them), which a
    // put's value loses its name in.
    DISPPARAMS form = params ? *params : DISPPARAMS{nullptr, nullptr, 0, 0};
    DispatchThunk thunk = nullptr;
    if (HRESULT hr = Choose(*member, flags, form, argError, thunk); FAILED(hr)) return hr;
    if (result) VariantInit(result);
    // The member's call runs behind the component's barrier, and the whole call behind it too:
    // handing a failure over in EXCEPINFO allocates as well.
    return MemberBarrier([&] {
        DispatchCall call(&form, result, argError);
        const HRESULT hr = MemberBarrier([&] { return thunk(*this, call); });
        if (FAILED(call.Error())) return call.Error();
        return FAILED(hr) ? Exception(hr, excepInfo) : S_OK;
    });
}

}  // namespace zep
