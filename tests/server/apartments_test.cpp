// The registered server used from every kind of thread a host has: created on a thread of its own
// single-threaded apartment (in process, no proxy), from a multithreaded apartment (COM creates the
// object in its host STA and the caller talks to it through a proxy built from the registered type
// library), and handed from this STA to a second thread (CoMarshalInterThreadInterfaceInStream).
// Each opens a movie and reads its properties and its first picture; a failure's HRESULT crosses
// the proxy with the failing call, and on Windows its error information too.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "component/quicktime_file_interface.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "shared_media.h"

namespace zep::test {
namespace {

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// What one thread saw of the movie rw01 (MPEG-4 video, 190 x 240 at its own size).
struct Reading {
    HRESULT open = E_FAIL;
    LONG width = 0, height = 0, frames = 0;
    std::wstring codec;
    HRESULT picture = E_FAIL;
    LONG pictureBytes = 0;
    unsigned long long byteSum = 0;
    HRESULT failedOpen = S_OK;
    std::wstring failedText;
};

Reading ReadMovie(IQuickTimeFile* file) {
    Reading r;
    const std::wstring path = Wide(RealMovie("rw01_apple_sample_mpeg4_mp4v_aac.mp4"));
    Bstr name(path.c_str(), static_cast<UINT>(path.size()));
    r.open = file->OpenFile(name.Get());
    if (FAILED(r.open)) return r;
    file->get_videoWidth(&r.width);
    file->get_videoHeight(&r.height);
    file->get_videoFramesCount(&r.frames);
    Bstr codec;
    if (SUCCEEDED(file->get_videoCodecName(codec.Put())) && codec.Get())
        r.codec.assign(codec.Get(), SysStringLen(codec.Get()));
    SAFEARRAY* picture = nullptr;
    r.picture = file->ReadVideo(&picture);
    if (SUCCEEDED(r.picture) && picture) {
        r.pictureBytes = 1;
        for (UINT d = 1; d <= SafeArrayGetDim(picture); ++d) {
            LONG low = 0, high = -1;
            SafeArrayGetLBound(picture, d, &low);
            SafeArrayGetUBound(picture, d, &high);
            r.pictureBytes *= high - low + 1;
        }
        unsigned char* bytes = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(picture, reinterpret_cast<void**>(&bytes)))) {
            for (LONG i = 0; i < r.pictureBytes; ++i)
                r.byteSum += bytes[i];
            SafeArrayUnaccessData(picture);
        }
    }
    if (picture) SafeArrayDestroy(picture);
    file->CloseFile();

    // A file that is not a movie: the failure and its text, as the caller's thread sees them.
    const std::wstring notMovie = Wide(RealMovie("README.md"));
    Bstr notMovieName(notMovie.c_str(), static_cast<UINT>(notMovie.size()));
    SetErrorInfo(0, nullptr);
    r.failedOpen = file->OpenFile(notMovieName.Get());
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) == S_OK && info) {
        Bstr text;
        if (SUCCEEDED(info->GetDescription(text.Put())) && text.Get())
            r.failedText.assign(text.Get(), SysStringLen(text.Get()));
    }
    return r;
}

// Wine's COM channel hands the failure's HRESULT back through a proxy but not its error object
// (Windows carries it with the reply); found by ntdll's wine_get_version.
bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

void ExpectReadAsInProcess(const Reading& r, const Reading& reference, bool proxied) {
    EXPECT_EQ(r.open, S_OK);
    EXPECT_EQ(r.width, reference.width);
    EXPECT_EQ(r.height, reference.height);
    EXPECT_EQ(r.frames, reference.frames);
    EXPECT_EQ(r.codec, reference.codec);
    EXPECT_EQ(r.picture, S_OK);
    EXPECT_EQ(r.pictureBytes, 4 * reference.width * reference.height);
    EXPECT_EQ(r.byteSum, reference.byteSum);
    EXPECT_EQ(r.failedOpen, reference.failedOpen);
    if (proxied && UnderWine())
        EXPECT_TRUE(r.failedText.empty() || r.failedText == reference.failedText) << "stale error";
    else
        EXPECT_EQ(r.failedText, reference.failedText);
}

// Runs body on a new thread in the apartment of model; meanwhile this STA thread dispatches the
// calls that reach it (CoWaitForMultipleHandles pumps its messages).
void OnThread(DWORD model, const std::function<void()>& body) {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        const HRESULT entered = CoInitializeEx(nullptr, model);
        EXPECT_EQ(entered, S_OK);
        body();
        if (SUCCEEDED(entered)) CoUninitialize();
        SetEvent(done);
    });
    DWORD index = 0;
    EXPECT_EQ(CoWaitForMultipleHandles(0, 120000, 1, &done, &index), S_OK);
    worker.join();
    CloseHandle(done);
}

Reading ReadOnThisThread() {
    ComPtr<IQuickTimeFile> file;
    EXPECT_EQ(CoCreateInstance(kClsidQuickTimeFile, nullptr, CLSCTX_INPROC_SERVER,
                               kIidIQuickTimeFile, file.PutVoid()),
              S_OK);
    return file ? ReadMovie(file.Get()) : Reading{};
}

class Apartments : public testing::Test {
  protected:
    void SetUp() override {
        reference_ = ReadOnThisThread();
        ASSERT_EQ(reference_.open, S_OK);
        ASSERT_GT(reference_.width, 0);
        ASSERT_GT(reference_.byteSum, 0u);
        // The component's own failure with its text, as an in-process caller sees it.
        ASSERT_TRUE(FAILED(reference_.failedOpen));
        ASSERT_FALSE(reference_.failedText.empty());
    }
    Reading reference_;
};

TEST_F(Apartments, CreatedOnAnotherSingleThreadedApartment) {
    Reading r;
    OnThread(COINIT_APARTMENTTHREADED, [&] { r = ReadOnThisThread(); });
    ExpectReadAsInProcess(r, reference_, false);
}

TEST_F(Apartments, CreatedFromAMultithreadedApartmentThroughAProxy) {
    Reading r;
    bool proxied = false;
    OnThread(COINIT_MULTITHREADED, [&] {
        ComPtr<IQuickTimeFile> file;
        ASSERT_EQ(CoCreateInstance(kClsidQuickTimeFile, nullptr, CLSCTX_INPROC_SERVER,
                                   kIidIQuickTimeFile, file.PutVoid()),
                  S_OK);
        // An apartment-threaded object reaches an MTA caller through a proxy to COM's host STA.
        ComPtr<IUnknown> proxy;
        proxied = SUCCEEDED(file->QueryInterface(IID_IClientSecurity, proxy.PutVoid()));
        r = ReadMovie(file.Get());
    });
    EXPECT_TRUE(proxied) << "the MTA caller holds the object itself, not a proxy";
    ExpectReadAsInProcess(r, reference_, true);
}

TEST_F(Apartments, MarshalledToASecondThread) {
    ComPtr<IQuickTimeFile> file;
    ASSERT_EQ(CoCreateInstance(kClsidQuickTimeFile, nullptr, CLSCTX_INPROC_SERVER,
                               kIidIQuickTimeFile, file.PutVoid()),
              S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(kIidIQuickTimeFile, file.Get(), &stream), S_OK);
    Reading r;
    OnThread(COINIT_MULTITHREADED, [&] {
        ComPtr<IQuickTimeFile> there;
        ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, kIidIQuickTimeFile, there.PutVoid()),
                  S_OK);
        r = ReadMovie(there.Get());
    });
    ExpectReadAsInProcess(r, reference_, true);
}

}  // namespace
}  // namespace zep::test
