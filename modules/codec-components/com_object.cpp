#include "com_object.h"

#include "platform/bstr.h"
#include "platform/com_ptr.h"

namespace zep::codecs {
namespace {

LONG volatile liveObjects = 0;
LONG volatile serverLocks = 0;

}  // namespace

void SetErrorObject(REFIID iid, const char* source, const char* description) noexcept {
    SetErrorInfo(0, nullptr);
    ExceptionBarrier(
        [&] {
            ComPtr<ICreateErrorInfo> create;
            if (FAILED(CreateErrorInfo(create.Put())) || !create) return;
            create->SetGUID(iid);
            std::u16string wideSource = Utf16FromUtf8(source);
            std::u16string wideText = Utf16FromUtf8(description);
            Bstr sourceText(reinterpret_cast<const OLECHAR*>(wideSource.c_str()));
            Bstr descriptionText(reinterpret_cast<const OLECHAR*>(wideText.c_str()));
            create->SetSource(sourceText.Get());
            create->SetDescription(descriptionText.Get());
            ComPtr<IErrorInfo> info;
            if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.PutVoid())))
                SetErrorInfo(0, info.Get());
        },
        [](Escaped) {});
}

void ModuleAddObject() {
    InterlockedIncrement(&liveObjects);
}
void ModuleReleaseObject() {
    InterlockedDecrement(&liveObjects);
}
void ModuleLock(bool lock) {
    if (lock)
        InterlockedIncrement(&serverLocks);
    else
        InterlockedDecrement(&serverLocks);
}
bool ModuleCanUnload() {
    return liveObjects == 0 && serverLocks == 0;
}

}  // namespace zep::codecs
