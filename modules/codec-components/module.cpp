// The module's entry points: class factories of the four codec components, unloading and
// registration (in-process, ThreadingModel "Both"), for every user or (DllInstall) the current one,
// each behind the platform's exception barrier.
#include <string>

#include "av_handles.h"
#include "codec_components.h"
#include "com_object.h"
#include "component_classes.h"
#include "platform/exception_barrier.h"
#include "platform/registration.h"
#include "platform/win32.h"

namespace zep::codecs {
namespace {

using CreateFunction = HRESULT (*)(REFIID, void**);

// Ties what the registry needs for a class to the function that creates its objects. Registration
// and unregistration read the first part; the second repeats the pairing that the factories array
// puts to use.
struct ClassEntry {
    platform::ClassRegistration registration;
    CreateFunction create;
};

// The order matters: DllGetClassObject finds a CLSID here and uses the same index into factories.
// A class added to one array must be added to the other at the same position, or clients get the
// wrong component or the lookup runs past the end of factories.
const ClassEntry kClasses[] = {
    {{CLSID_VideoCodecComponent, "Zep MPEG-4 video codec component", "Zep.VideoCodecComponent.1",
      "Zep.VideoCodecComponent", "Both"},
     &CreateVideoCodec},
    {{CLSID_AudioCodecComponent, "Zep audio codec component", "Zep.AudioCodecComponent.1",
      "Zep.AudioCodecComponent", "Both"},
     &CreateAudioCodec},
    {{CLSID_Mp3EncoderComponent, "Zep MP3 encoder component", "Zep.Mp3EncoderComponent.1",
      "Zep.Mp3EncoderComponent", "Both"},
     &CreateMp3Encoder},
    {{CLSID_AacEncoderComponent, "Zep AAC encoder component", "Zep.AacEncoderComponent.1",
      "Zep.AacEncoderComponent", "Both"},
     &CreateAacEncoder},
};

// One static factory per class; factories do not count as live objects (LockServer does).
class Factory final : public IClassFactory {
  public:
    explicit Factory(CreateFunction create) : create_(create) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The factories are static objects, so references are not counted. The fixed nonzero results
    // tell callers that the object is still alive, and Release never destroys anything.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // Runs before every creation, and an exception here becomes E_UNEXPECTED instead of
        // crossing the COM boundary. A failure ends the call with the object pointer already null.
        const HRESULT quiet = ExceptionBarrier(
            [] {
                QuietCodecLibraries();
                return S_OK;
            },
            [](Escaped) { return E_UNEXPECTED; });
        if (FAILED(quiet)) return quiet;
        return create_(riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        // BOOL is an integer in which any nonzero value means true, so it is compared with FALSE
        // rather than with TRUE.
        ModuleLock(lock != FALSE);
        return S_OK;
    }

  private:
    CreateFunction create_;
};

// Same order as kClasses, whose index selects the entry here.
Factory factories[] = {Factory(&CreateVideoCodec), Factory(&CreateAudioCodec),
                       Factory(&CreateMp3Encoder), Factory(&CreateAacEncoder)};

}  // namespace
}  // namespace zep::codecs

ZEP_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    using namespace zep::codecs;
    if (!object) return E_POINTER;
    *object = nullptr;
    // For example, the AAC encoder's CLSID matches at index 3, so factories[3] answers. An
    // interface other than IUnknown or IClassFactory then gives E_NOINTERFACE and leaves the
    // pointer null.
    for (std::size_t i = 0; i < sizeof(kClasses) / sizeof(kClasses[0]); ++i) {
        if (IsEqualCLSID(clsid, kClasses[i].registration.clsid))
            return factories[i].QueryInterface(riid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

ZEP_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    // S_FALSE is a success code too, but it tells COM to keep the module loaded.
    return zep::codecs::ModuleCanUnload() ? S_OK : S_FALSE;
}

namespace {

HRESULT RegisterClasses(bool perUser) {
    using namespace zep::codecs;
    // Whatever escapes, registration failed for want of memory (the module path and the keys'
    // texts are all it allocates).
    return zep::ExceptionBarrier(
        [&]() -> HRESULT {
            // The address of a function in this module identifies the module's own file; the host
            // process's path would be wrong in the registry.
            std::string path =
                zep::platform::ModulePathOf(reinterpret_cast<const void*>(&RegisterClasses));
            if (path.empty()) return SELFREG_E_CLASS;
            for (const ClassEntry& entry : kClasses) {
                HRESULT hr = zep::platform::RegisterInprocServer(entry.registration, path, perUser);
                // Stops at the first failure and returns its code; the classes before it stay
                // registered.
                if (FAILED(hr)) return hr;
            }
            return S_OK;
        },
        [](zep::Escaped) { return E_OUTOFMEMORY; });
}

HRESULT UnregisterClasses(bool perUser) {
    using namespace zep::codecs;
    return zep::ExceptionBarrier(
        [&] {
            HRESULT result = S_OK;
            for (const ClassEntry& entry : kClasses) {
                HRESULT hr = zep::platform::UnregisterInprocServer(entry.registration, perUser);
                // Goes on after a failure so that one stubborn class doesn't keep the others
                // registered. The last failure is returned: if the second and fourth entries fail,
                // the caller sees the fourth's code.
                if (FAILED(hr)) result = hr;
            }
            return result;
        },
        zep::EscapedResult);
}

}  // namespace

ZEP_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() {
    return RegisterClasses(false);
}

ZEP_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() {
    return UnregisterClasses(false);
}

// regsvr32 /n /i:user (and /u /n /i:user): the classes for the current user only, under
// HKEY_CURRENT_USER\Software\Classes; an empty command line means every user.
ZEP_EXPORT HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR commandLine) {
    bool perUser = false;
    // The scope is parsed before anything is written, so a command line that isn't understood
    // changes nothing.
    if (!zep::platform::ParseInstallScope(commandLine, &perUser)) return E_INVALIDARG;
    return install ? RegisterClasses(perUser) : UnregisterClasses(perUser);
}
