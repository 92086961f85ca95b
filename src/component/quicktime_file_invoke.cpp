// QuickTimeFile's late-bound calls (IDispatch::Invoke) without type information: each dispatch
// identifier is mapped onto its vtable member, with arguments converted the way automation converts
// them (by value or by reference, any type VariantChangeType turns into the one the member takes).
// A member that fails hands its error object to the caller through EXCEPINFO (DISP_E_EXCEPTION).
#include <utility>

#include "com_barrier.h"
#include "platform/safe_array.h"
#include "platform/variant.h"
#include "quicktime_file.h"

namespace zep {
namespace {

// The arguments of one call, in the caller's order (DISPPARAMS holds them last first).
class Arguments {
  public:
    // Both pointers are borrowed from the Invoke call and may be null, so an Arguments object must
    // not outlive that call.
    Arguments(DISPPARAMS* params, UINT* argError) : params_(params), argError_(argError) {}

    // A call without DISPPARAMS counts as a call with no arguments, which lets a property get pass
    // a null pointer.
    UINT Count() const { return params_ ? params_->cArgs : 0; }

    // The argument at index, by value (a VARIANT behind a reference is followed).
    HRESULT Value(UINT index, VARTYPE type, VARIANT& out) {
        // A conversion goes through two steps: a reference is first flattened into a plain
        // VARIANT, then VariantChangeType turns that into the wanted type. The string "25" asked
        // for as VT_I4 gives 25, whether it came by value or by reference.
        const VARIANT* arg = Raw(index);
        if (!arg) return DISP_E_PARAMNOTFOUND;
        VARIANT plain;
        VariantInit(&plain);
        if (arg->vt & VT_BYREF) {
            // The typed pointers read below share one union with byref, so this single null test
            // covers each case of the switch.
            if (!arg->byref) return Mismatch(index);
            // Removing the flag leaves the type of the value pointed at: 0x4003 (VT_BYREF with
            // VT_I4) becomes 3, VT_I4.
            const VARTYPE base = static_cast<VARTYPE>(arg->vt & ~VT_BYREF);
            plain.vt = base;
            switch (base) {
                case VT_I2:
                    plain.iVal = *arg->piVal;
                    break;
                case VT_I4:
                    plain.lVal = *arg->plVal;
                    break;
                case VT_R4:
                    plain.fltVal = *arg->pfltVal;
                    break;
                case VT_R8:
                    plain.dblVal = *arg->pdblVal;
                    break;
                case VT_BOOL:
                    plain.boolVal = *arg->pboolVal;
                    break;
                case VT_UI1:
                    plain.bVal = *arg->pbVal;
                    break;
                case VT_BSTR:
                    // The string pointer is borrowed, as are the contents of the VARIANT copied
                    // below. That is why plain is not cleared at the end: clearing it would free
                    // the caller's data.
                    plain.bstrVal = *arg->pbstrVal;
                    break;
                case VT_VARIANT:
                    plain = *arg->pvarVal;
                    break;
                default:
                    // Other referenced types are refused, although the same type passed by value
                    // still gets its chance with VariantChangeType.
                    return Mismatch(index);
            }
            // From here on both forms of argument take the same path.
            arg = &plain;
        }
        // VariantChangeType clears its destination before writing to it, so out must hold a valid
        // empty VARIANT and not stack garbage.
        VariantInit(&out);
        if (FAILED(VariantChangeType(&out, const_cast<VARIANT*>(arg), 0, type)))
            return Mismatch(index);
        return S_OK;
    }

    HRESULT Long(UINT index, LONG& value) {
        // A plain VARIANT is enough here and in the two methods below: a VT_I4, VT_R8 or VT_BOOL
        // value owns nothing, so there is nothing to clear. The caller's variable is written on
        // success only.
        VARIANT v;
        if (HRESULT hr = Value(index, VT_I4, v); FAILED(hr)) return hr;
        value = v.lVal;
        return S_OK;
    }
    HRESULT Double(UINT index, double& value) {
        VARIANT v;
        if (HRESULT hr = Value(index, VT_R8, v); FAILED(hr)) return hr;
        value = v.dblVal;
        return S_OK;
    }
    HRESULT Bool(UINT index, VARIANT_BOOL& value) {
        VARIANT v;
        if (HRESULT hr = Value(index, VT_BOOL, v); FAILED(hr)) return hr;
        value = v.boolVal;
        return S_OK;
    }
    // A string argument; the result owns its copy.
    HRESULT Text(UINT index, Bstr& value) {
        // The owning wrapper is used here because the converted string is a fresh allocation.
        Variant v;
        if (HRESULT hr = Value(index, VT_BSTR, v); FAILED(hr)) return hr;
        // Ownership moves from the VARIANT to value without copying the text. The pointer is taken
        // out and the type set to empty, so that the destructor of v does not free the string a
        // second time.
        value = Bstr::Adopt(std::exchange(v.bstrVal, nullptr));
        v.vt = VT_EMPTY;
        return S_OK;
    }
    // An array argument (by value or by reference), as the array itself; it stays the caller's.
    HRESULT Array(UINT index, SAFEARRAY*& array) {
        const VARIANT* arg = Raw(index);
        if (!arg) return DISP_E_PARAMNOTFOUND;
        // One level of VARIANT is followed, since script hosts often wrap an array in a variable
        // of their own.
        if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) arg = arg->pvarVal;
        if ((arg->vt & VT_ARRAY) == 0) return Mismatch(index);
        // A reference leads to the caller's array pointer, a value holds the array directly. The
        // result can be null with S_OK, when the reference or the caller's variable is empty.
        array = (arg->vt & VT_BYREF) ? (arg->pparray ? *arg->pparray : nullptr) : arg->parray;
        return S_OK;
    }
    // Where an [out] array argument goes: a reference to an array or to a VARIANT.
    HRESULT OutArray(UINT index, VARTYPE element, SAFEARRAY** array) {
        // On success *array is null, because the caller's variable has taken the array over. On
        // failure *array is untouched and the calling code still has to free it.
        VARIANT* arg = Raw(index);
        if (!arg) return DISP_E_PARAMNOTFOUND;
        // The type must match exactly, since an array cannot be converted in place: for VT_UI1
        // (0x11) the argument has to be 0x6011, which is VT_BYREF, VT_ARRAY and the element type
        // together.
        if (arg->vt == (VT_BYREF | VT_ARRAY | element) && arg->pparray) {
            // The caller's variable is about to be overwritten, so an array it already holds is
            // destroyed first, or it would leak.
            if (*arg->pparray) SafeArrayDestroy(*arg->pparray);
            *arg->pparray = *array;
            *array = nullptr;
            return S_OK;
        }
        if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) {
            // Clearing releases whatever the VARIANT held before, be it a string, an object or the
            // array of the previous read.
            VariantClear(arg->pvarVal);
            arg->pvarVal->vt = static_cast<VARTYPE>(VT_ARRAY | element);
            arg->pvarVal->parray = std::exchange(*array, nullptr);
            return S_OK;
        }
        return Mismatch(index);
    }
    // An opaque object argument (null allowed).
    HRESULT Object(UINT index, IUnknown*& object) {
        // The pointer is handed out without AddRef, because the caller's VARIANT holds its
        // reference for the length of the call.
        const VARIANT* arg = Raw(index);
        if (!arg) return DISP_E_PARAMNOTFOUND;
        if (arg->vt == VT_EMPTY || arg->vt == VT_NULL) {
            object = nullptr;
        } else if (arg->vt == VT_UNKNOWN || arg->vt == VT_DISPATCH) {
            // Both types can be read through punkVal: the members share a union and IDispatch
            // derives from IUnknown.
            object = arg->punkVal;
        } else {
            return Mismatch(index);
        }
        return S_OK;
    }
    // The VARIANT as the caller passed it, neither converted nor copied, and null when there is no
    // such argument.
    const VARIANT* Any(UINT index) { return Raw(index); }

  private:
    VARIANT* Raw(UINT index) const {
        if (!params_ || index >= params_->cArgs || !params_->rgvarg) return nullptr;
        // Automation stores arguments last first. With three arguments, index 0 is rgvarg[2] and
        // index 2 is rgvarg[0].
        return &params_->rgvarg[params_->cArgs - 1 - index];
    }
    HRESULT Mismatch(UINT index) {
        // The position reported is the one in rgvarg, not the one in the caller's order: a bad
        // first argument of three is reported as 2. Raw has already found the argument, so Count()
        // is above index and the subtraction cannot wrap.
        if (argError_) *argError_ = Count() - 1 - index;
        return DISP_E_TYPEMISMATCH;
    }

    DISPPARAMS* params_;
    UINT* argError_;
};

// Hands a failed member's error object to the caller.
HRESULT Exception(HRESULT hr, EXCEPINFO* excepInfo) {
    // Turns the member's HRESULT into the automation form: the return value is DISP_E_EXCEPTION,
    // and the real code travels in scode beside the source and description texts.
    ComPtr<IErrorInfo> info;
    // GetErrorInfo takes the error object off the thread, and answers S_FALSE when there is none.
    const bool haveInfo = GetErrorInfo(0, info.Put()) == S_OK && info;
    if (!excepInfo) {
        // With no EXCEPINFO to fill, the object is put back on the thread so that the caller can
        // still fetch it.
        if (haveInfo) SetErrorInfo(0, info.Get());
        return DISP_E_EXCEPTION;
    }
    *excepInfo = EXCEPINFO{};
    excepInfo->scode = hr;
    if (haveInfo) {
        // Both strings are allocated for the caller, who frees them along with the EXCEPINFO.
        info->GetSource(&excepInfo->bstrSource);
        info->GetDescription(&excepInfo->bstrDescription);
    }
    return DISP_E_EXCEPTION;
}

void SetLong(VARIANT* result, LONG value) {
    // Callers that ignore the return value pass null, and the value is then dropped.
    if (!result) return;
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = value;
}

}  // namespace

// Checks the call's form first, then decodes the arguments and calls the member for its dispatch
// identifier. Errors in the call itself come back as plain DISP_E codes, while a failure of the
// member goes through Exception. This split tells the host whether the member ran into trouble or
// the call did not fit it.
HRESULT QuickTimeFile::Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* excepInfo, UINT* argError) {
    // Automation reserves this parameter and requires IID_NULL.
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    // The one named argument accepted is the value of a property put, which automation labels
    // DISPID_PROPERTYPUT. Other named arguments are refused, because the arguments are read purely
    // by position.
    if (params && params->cNamedArgs > 0 &&
        !((flags & DISPATCH_PROPERTYPUT) && params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
          params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT))
        return DISP_E_PARAMNOTFOUND;
    // The result starts out empty, so that the code below can set its type and value directly and
    // a failed call leaves nothing for the host to misread.
    if (result) VariantInit(result);
    return ExceptionBarrier([&]() -> HRESULT {
        Arguments args(params, argError);
        // Methods and gets are not told apart, because Visual Basic may set both flags (1 + 2 = 3)
        // when it cannot tell which one it is calling.
        const bool get = (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) != 0;
        const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
        // The count has to match exactly, as no member has optional arguments here. Checking it
        // first also means that the reads by index that follow find their argument.
        auto expect = [&](UINT count) {
            return args.Count() == count ? S_OK : DISP_E_BADPARAMCOUNT;
        };
        // Success codes other than S_OK are reduced to S_OK.
        auto done = [&](HRESULT hr) { return FAILED(hr) ? Exception(hr, excepInfo) : S_OK; };
        // The integer properties, read-only or read and write.
        auto longProperty =
            [&](HRESULT (STDMETHODCALLTYPE QuickTimeFile::*getter)(LONG*),
                HRESULT (STDMETHODCALLTYPE QuickTimeFile::*setter)(LONG)) -> HRESULT {
            // A put wins when both kinds of flag are set. For a put of 1 to ResizingMode, the
            // single argument is rgvarg[0]; it is converted to LONG and passed to the setter.
            if (put && setter) {
                LONG value = 0;
                if (HRESULT hr = expect(1); FAILED(hr)) return hr;
                if (HRESULT hr = args.Long(0, value); FAILED(hr)) return hr;
                return done((this->*setter)(value));
            }
            // A put has already returned above, or was refused before the switch, so what is
            // turned away here is a get that carries arguments.
            if (!get || args.Count() != 0)
                return put ? DISP_E_MEMBERNOTFOUND : DISP_E_BADPARAMCOUNT;
            LONG value = 0;
            const HRESULT hr = (this->*getter)(&value);
            if (SUCCEEDED(hr)) SetLong(result, value);
            return done(hr);
        };
        auto textProperty =
            [&](HRESULT (STDMETHODCALLTYPE QuickTimeFile::*getter)(BSTR*)) -> HRESULT {
            if (!get || put) return DISP_E_MEMBERNOTFOUND;
            if (HRESULT hr = expect(0); FAILED(hr)) return hr;
            BSTR value = nullptr;
            const HRESULT hr = (this->*getter)(&value);
            // On success the string moves into the result and the host frees it. Without a result,
            // or after a failure, nobody would receive it, so it is freed here; SysFreeString
            // accepts null.
            if (SUCCEEDED(hr) && result) {
                result->vt = VT_BSTR;
                result->bstrVal = value;
            } else {
                SysFreeString(value);
            }
            return done(hr);
        };
        auto boolProperty =
            [&](HRESULT (STDMETHODCALLTYPE QuickTimeFile::*getter)(VARIANT_BOOL*),
                HRESULT (STDMETHODCALLTYPE QuickTimeFile::*setter)(VARIANT_BOOL)) -> HRESULT {
            // The setter is called without a null test, so this helper fits properties that have a
            // put. A read-only flag would have to be kept out by the list of writable members
            // below.
            if (put) {
                VARIANT_BOOL value = 0;
                if (HRESULT hr = expect(1); FAILED(hr)) return hr;
                if (HRESULT hr = args.Bool(0, value); FAILED(hr)) return hr;
                return done((this->*setter)(value));
            }
            if (HRESULT hr = expect(0); FAILED(hr)) return hr;
            VARIANT_BOOL value = 0;
            const HRESULT hr = (this->*getter)(&value);
            if (SUCCEEDED(hr) && result) {
                result->vt = VT_BOOL;
                result->boolVal = value;
            }
            return done(hr);
        };
        // For methods that deliver a flag through their last parameter: a late-bound caller sees
        // that flag as the return value.
        auto boolResult = [&](HRESULT hr, VARIANT_BOOL value) {
            if (SUCCEEDED(hr) && result) {
                result->vt = VT_BOOL;
                result->boolVal = value;
            }
            return done(hr);
        };
        // A put by reference (DISPATCH_PROPERTYPUTREF alone) sets neither flag and ends here.
        if (!get && !put) return DISP_E_MEMBERNOTFOUND;
        // The list of writable members. It stops a put before the switch, where the method cases
        // would otherwise run as if they had been called.
        if (put && member != kDispHasAudio && member != kDispHasVideo &&
            member != kDispInterleavingRate && member != kDispResizingMode)
            return DISP_E_MEMBERNOTFOUND;

        // Shared by the cases and declared ahead of the switch, because C++ does not let a case
        // label jump over an initialised variable in the same scope. The text also stays alive
        // until the member has returned.
        LONG a = 0, b = 0, c = 0;
        double rate = 0;
        Bstr text;
        switch (member) {
            case kDispOpenFile:
            case kDispCreateFile:
            case kDispCloseFile: {
                if (member == kDispCloseFile)
                    return FAILED(expect(0)) ? DISP_E_BADPARAMCOUNT : done(CloseFile());
                if (HRESULT hr = expect(1); FAILED(hr)) return hr;
                if (HRESULT hr = args.Text(0, text); FAILED(hr)) return hr;
                return done(member == kDispOpenFile ? OpenFile(text.Get())
                                                    : CreateFile(text.Get()));
            }
            case kDispReadAudio:
            case kDispReadVideo: {
                const bool audio = member == kDispReadAudio;
                if (HRESULT hr = expect(audio ? 2 : 1); FAILED(hr)) return hr;
                if (audio) {
                    if (HRESULT hr = args.Long(0, a); FAILED(hr)) return hr;
                }
                // The member creates the array and this code owns it until OutArray has placed it
                // in the caller's variable.
                SAFEARRAY* array = nullptr;
                const HRESULT hr = audio ? ReadAudio(a, &array) : ReadVideo(&array);
                SafeArrayPtr owned(array);
                SAFEARRAY* handOver = owned.Detach();
                const HRESULT placed =
                    args.OutArray(audio ? 1 : 0, audio ? VT_I2 : VT_UI1, &handOver);
                // Frees the array when OutArray refused the argument. After a successful hand-over
                // the pointer is null and nothing is freed.
                SafeArrayPtr leftOver(handOver);
                // A refused output argument is reported ahead of the member's own result, since
                // the caller has no array in that case.
                if (FAILED(placed)) return placed;
                return done(hr);
            }
            case kDispReadVideoFast:
            case kDispWriteVideoFast:
            case kDispWriteAudio:
            case kDispWriteVideo: {
                if (HRESULT hr = expect(1); FAILED(hr)) return hr;
                SAFEARRAY* array = nullptr;
                if (HRESULT hr = args.Array(0, array); FAILED(hr)) return hr;
                if (member == kDispReadVideoFast) {
                    VARIANT_BOOL delivered = 0;
                    // The cast passes on the array's descriptor, not its data pointer; the member
                    // looks up size and pixels in the descriptor.
                    const HRESULT hr = ReadVideoFast(reinterpret_cast<BYTE*>(array), &delivered);
                    return boolResult(hr, delivered);
                }
                if (member == kDispWriteVideoFast)
                    return done(WriteVideoFast(reinterpret_cast<BYTE*>(array)));
                // These members take a pointer to the array pointer and get the address of the
                // local copy, so a change to that pointer would not reach the caller's variable.
                return done(member == kDispWriteAudio ? WriteAudio(&array) : WriteVideo(&array));
            }
            case kDispSeek:
            case kDispSeekToFrame:
            case kDispSeekToSample:
            case kDispSkipVideo:
            case kDispSkipAudio: {
                if (HRESULT hr = expect(1); FAILED(hr)) return hr;
                if (HRESULT hr = args.Long(0, a); FAILED(hr)) return hr;
                switch (member) {
                    case kDispSeek:
                        return done(Seek(a));
                    case kDispSeekToFrame:
                        return done(SeekToFrame(a));
                    case kDispSeekToSample:
                        return done(SeekToSample(a));
                    case kDispSkipVideo:
                        return done(SkipVideo(a));
                    // The outer labels let five identifiers in and four are handled above, so the
                    // default is SkipAudio.
                    default:
                        return done(SkipAudio(a));
                }
            }
            case kDispSetAudioArrayFormat:
                if (HRESULT hr = expect(2); FAILED(hr)) return hr;
                // The arguments are read left to right and reading stops at the first that fails,
                // so argError names the leftmost bad one. The count is already checked, which
                // leaves a type mismatch as the reason to report.
                if (FAILED(args.Long(0, a)) || FAILED(args.Long(1, b))) return DISP_E_TYPEMISMATCH;
                return done(SetAudioArrayFormat(a, b));
            case kDispSetVideoArrayFormat:
                if (HRESULT hr = expect(3); FAILED(hr)) return hr;
                if (FAILED(args.Long(0, a)) || FAILED(args.Long(1, b)) ||
                    FAILED(args.Double(2, rate)))
                    return DISP_E_TYPEMISMATCH;
                return done(SetVideoArrayFormat(a, b, rate));
            case kDispSetQTAudioFormat:
                if (HRESULT hr = expect(3); FAILED(hr)) return hr;
                if (FAILED(args.Long(0, a)) || FAILED(args.Long(1, b)) || FAILED(args.Long(2, c)))
                    return DISP_E_TYPEMISMATCH;
                return done(SetQTAudioFormat(a, b, c));
            case kDispSetQTVideoFormat:
                if (HRESULT hr = expect(4); FAILED(hr)) return hr;
                if (FAILED(args.Long(0, a)) || FAILED(args.Long(1, b)) ||
                    FAILED(args.Double(2, rate)) || FAILED(args.Long(3, c)))
                    return DISP_E_TYPEMISMATCH;
                return done(SetQTVideoFormat(a, b, rate, c));
            case kDispSetQTAudioFormatEx:
            case kDispSetQTVideoFormatEx: {
                if (HRESULT hr = expect(1); FAILED(hr)) return hr;
                IUnknown* format = nullptr;
                // The object is passed on as it is; whether it is a usable format is for the
                // member to find out.
                if (HRESULT hr = args.Object(0, format); FAILED(hr)) return hr;
                return done(member == kDispSetQTAudioFormatEx ? SetQTAudioFormatEx(format)
                                                              : SetQTVideoFormatEx(format));
            }
            case kDispSetAdditionalParam:
            case kDispGetAdditionalParam: {
                const bool set = member == kDispSetAdditionalParam;
                // Setting takes the name and the value. Getting takes the name alone, and the
                // value comes back as the call's result.
                if (HRESULT hr = expect(set ? 2 : 1); FAILED(hr)) return hr;
                if (HRESULT hr = args.Text(0, text); FAILED(hr)) return hr;
                if (set) {
                    // The value goes through unconverted, because its type depends on the
                    // parameter named. The pointer cannot be null here: the count is 2 and Text
                    // has just read from the same argument list.
                    const VARIANT* value = args.Any(1);
                    return done(SetAdditionalParam(text.Get(), *value));
                }
                VARIANT value;
                VariantInit(&value);
                const HRESULT hr = GetAdditionalParam(text.Get(), &value);
                // The VARIANT is moved by plain assignment, so its contents then belong to the
                // host and must not be cleared here. With no result to take it, it is cleared
                // instead.
                if (result)
                    *result = value;
                else
                    VariantClear(&value);
                return done(hr);
            }
            case kDispIsQuickTimeFile: {
                if (HRESULT hr = expect(1); FAILED(hr)) return hr;
                if (HRESULT hr = args.Text(0, text); FAILED(hr)) return hr;
                VARIANT_BOOL movie = 0;
                const HRESULT hr = IsQuickTimeFile(text.Get(), &movie);
                return boolResult(hr, movie);
            }
            case kDispGetKeyFrameCount:
                // Works as a property get because the method has no input and a single LONG
                // output; the null setter marks it as not writable.
                return longProperty(&QuickTimeFile::GetKeyFrameCount, nullptr);
            case kDispGetKeyFrameNum:
            case kDispIsKeyFrame: {
                if (HRESULT hr = expect(1); FAILED(hr)) return hr;
                if (HRESULT hr = args.Long(0, a); FAILED(hr)) return hr;
                if (member == kDispGetKeyFrameNum) {
                    // Here b receives the member's output, while a is the key frame index that was
                    // asked for.
                    const HRESULT hr = GetKeyFrameNum(a, &b);
                    if (SUCCEEDED(hr)) SetLong(result, b);
                    return done(hr);
                }
                VARIANT_BOOL key = 0;
                const HRESULT hr = IsKeyFrame(a, &key);
                return boolResult(hr, key);
            }
            case kDispAudioBitrate:
                return longProperty(&QuickTimeFile::get_audioBitrate, nullptr);
            case kDispAudioFrequency:
                return longProperty(&QuickTimeFile::get_audioFrequency, nullptr);
            case kDispAudioSampleSize:
                return longProperty(&QuickTimeFile::get_audioSampleSize, nullptr);
            case kDispAudioChannels:
                return longProperty(&QuickTimeFile::get_audioChannels, nullptr);
            case kDispAudioSamplesCount:
                return longProperty(&QuickTimeFile::get_audioSamplesCount, nullptr);
            case kDispAudioDuration:
                return longProperty(&QuickTimeFile::get_audioDuration, nullptr);
            case kDispAudioFormatTag:
                return longProperty(&QuickTimeFile::get_audioFormatTag, nullptr);
            case kDispAudioCodecName:
                return textProperty(&QuickTimeFile::get_audioCodecName);
            case kDispAudioCurrentTime:
                return longProperty(&QuickTimeFile::get_audioCurrentTime, nullptr);
            case kDispAudioCurrentSample:
                return longProperty(&QuickTimeFile::get_audioCurrentSample, nullptr);
            case kDispVideoDuration:
                return longProperty(&QuickTimeFile::get_videoDuration, nullptr);
            case kDispVideoFramesCount:
                return longProperty(&QuickTimeFile::get_videoFramesCount, nullptr);
            case kDispVideoWidth:
                return longProperty(&QuickTimeFile::get_videoWidth, nullptr);
            case kDispVideoHeight:
                return longProperty(&QuickTimeFile::get_videoHeight, nullptr);
            case kDispVideoDepth:
                return longProperty(&QuickTimeFile::get_videoDepth, nullptr);
            case kDispVideoBitrate:
                return longProperty(&QuickTimeFile::get_videoBitrate, nullptr);
            case kDispVideoCurrentTime:
                return longProperty(&QuickTimeFile::get_videoCurrentTime, nullptr);
            case kDispVideoCurrentFrame:
                return longProperty(&QuickTimeFile::get_videoCurrentFrame, nullptr);
            // Written out in full because the rate is a double and the helper for numbers handles
            // LONG getters.
            case kDispVideoFrameRate: {
                if (HRESULT hr = expect(0); FAILED(hr)) return hr;
                const HRESULT hr = get_videoFrameRate(&rate);
                if (SUCCEEDED(hr) && result) {
                    result->vt = VT_R8;
                    result->dblVal = rate;
                }
                return done(hr);
            }
            case kDispVideoCodecName:
                return textProperty(&QuickTimeFile::get_videoCodecName);
            case kDispHasAudio:
                // Passing a setter is half of what makes a property writable; its identifier also
                // has to be in the list ahead of the switch.
                return boolProperty(&QuickTimeFile::get_hasAudio, &QuickTimeFile::put_hasAudio);
            case kDispHasVideo:
                return boolProperty(&QuickTimeFile::get_hasVideo, &QuickTimeFile::put_hasVideo);
            case kDispInterleavingRate:
                return longProperty(&QuickTimeFile::get_InterleavingRate,
                                    &QuickTimeFile::put_InterleavingRate);
            case kDispResizingMode:
                return longProperty(&QuickTimeFile::get_ResizingMode,
                                    &QuickTimeFile::put_ResizingMode);
            // Identifiers without a case, such as one newly added to the IDL, are reported as
            // unknown members.
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    });
}

}  // namespace zep
