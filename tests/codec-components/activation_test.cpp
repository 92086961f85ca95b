// The four components are created by class identifier (after registration on Windows), share one
// identity per object, count references, answer ISupportErrorInfo and report failures through error
// objects that carry their interface identifier.
#include <gtest/gtest.h>

#include "codec_test_support.h"
#include "platform/bstr.h"
#include "platform/variant.h"

namespace zep::test {
namespace {

using namespace zep::codecs;

// One row per component; the name only labels failures through SCOPED_TRACE.
struct ClassCase {
    const char* name;
    CLSID clsid;
    IID iid;
};

const ClassCase kClasses[] = {
    {"video", CLSID_VideoCodecComponent, IID_VideoCodecComponent},
    {"audio", CLSID_AudioCodecComponent, IID_AudioCodecComponent},
    {"mp3", CLSID_Mp3EncoderComponent, IID_Mp3EncoderComponent},
    {"aac", CLSID_AacEncoderComponent, IID_AacEncoderComponent},
};

TEST(Activation, EveryClassIsCreatedWithOneIdentity) {
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.name);
        // Holds the component's own interface, although typed as IUnknown: every COM interface
        // starts with the three IUnknown methods, so one loop can handle all four classes.
        ComPtr<IUnknown> object;
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, c.iid, object.PutVoid()),
                  S_OK);
        ComPtr<IUnknown> unknown, again, support;
        ASSERT_EQ(object->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
        ASSERT_EQ(object->QueryInterface(c.iid, again.PutVoid()), S_OK);
        // COM demands a stable pointer only for IUnknown. These checks ask for more: the component
        // interface and IUnknown must be the very same pointer, which a class that gains another
        // base interface in front would break.
        EXPECT_EQ(unknown.Get(), object.Get());
        EXPECT_EQ(again.Get(), object.Get());
        ComPtr<ISupportErrorInfo> errors;
        ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, errors.PutVoid()), S_OK);
        EXPECT_EQ(errors->InterfaceSupportsErrorInfo(c.iid), S_OK);
        EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
        ComPtr<IUnknown> none;
        // A refused query must leave the out pointer null and add no reference, or the count
        // checked next would be 6 instead of 5.
        EXPECT_EQ(object->QueryInterface(IID_IDispatch, none.PutVoid()), E_NOINTERFACE);
        EXPECT_FALSE(none);
        EXPECT_EQ(object->AddRef(), 5u);  // object, unknown, again, errors and this one
        EXPECT_EQ(object->Release(), 4u);
    }
}

TEST(Activation, RefusesAggregation) {
    // The outer object is a real one and the requested interface is IUnknown, the only one COM
    // allows when aggregating, so the refusal can come only from the class not supporting
    // aggregation.
    ComPtr<IUnknown> outer = Create<IUnknown>(CLSID_Mp3EncoderComponent, IID_IUnknown);
    ComPtr<IUnknown> inner;
    EXPECT_EQ(CoCreateInstance(CLSID_AudioCodecComponent, outer.Get(), CLSCTX_INPROC_SERVER,
                               IID_IUnknown, inner.PutVoid()),
              CLASS_E_NOAGGREGATION);
}

TEST(Activation, UnknownParameterFailsWithTheComponentsInterface) {
    ComPtr<VideoCodecComponent> video = CreateVideo();
    ASSERT_TRUE(video);
    Bstr name(OLESTR("NoSuchParameter"));
    Variant value(7);
    EXPECT_EQ(video->SetParameter(name.Get(), value), E_INVALIDARG);
    // Starts as the null GUID, so the comparison below passes only if the error object supplied
    // the identifier.
    GUID guid{};
    EXPECT_EQ(TakeErrorText(&guid), "Unknown parameter \"NoSuchParameter\".");
    EXPECT_TRUE(IsEqualGUID(guid, IID_VideoCodecComponent));
    Variant got;
    // Reading an unknown name has to fail with the same text as writing it.
    EXPECT_EQ(video->GetParameter(name.Get(), got.Put()), E_INVALIDARG);
    EXPECT_EQ(TakeErrorText(), "Unknown parameter \"NoSuchParameter\".");

    ComPtr<AudioCodecComponent> audio = CreateAudio();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->SelectCoding(99), E_INVALIDARG);
    // The GUID still holds the video interface's identifier from above, so a value left unchanged
    // would fail the next check.
    EXPECT_EQ(TakeErrorText(&guid), "Unknown audio coding 99 (2, 16, 20, 22 or 23).");
    EXPECT_TRUE(IsEqualGUID(guid, IID_AudioCodecComponent));
}

TEST(EncoderSettings, HoldWhatWasSetAndRefuseNonsense) {
    ComPtr<Mp3EncoderComponent> mp3 =
        Create<Mp3EncoderComponent>(CLSID_Mp3EncoderComponent, IID_Mp3EncoderComponent);
    ASSERT_TRUE(mp3);
    EXPECT_EQ(mp3->SetSampleRate(32000), S_OK);
    EXPECT_EQ(mp3->SetChannels(1), S_OK);
    EXPECT_EQ(mp3->SetBitRate(96), S_OK);
    EXPECT_EQ(mp3->SetMode(0), S_OK);
    // The getters' return codes are not checked; instead each start value differs from the
    // expected one, so a getter that writes nothing is caught. Mode starts at -1 because 0 is the
    // value set.
    LONG rate = 0, channels = 0, kbit = 0, mode = -1;
    mp3->GetSampleRate(&rate);
    mp3->GetChannels(&channels);
    mp3->GetBitRate(&kbit);
    mp3->GetMode(&mode);
    EXPECT_EQ(rate, 32000);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(kbit, 96);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(mp3->SetChannels(3), E_INVALIDARG);
    GUID guid{};
    EXPECT_EQ(TakeErrorText(&guid), "Channel count 3 is not 1 or 2.");
    EXPECT_TRUE(IsEqualGUID(guid, IID_Mp3EncoderComponent));
    EXPECT_EQ(mp3->SetMode(5), E_INVALIDARG);

    ComPtr<AacEncoderComponent> aac =
        Create<AacEncoderComponent>(CLSID_AacEncoderComponent, IID_AacEncoderComponent);
    ASSERT_TRUE(aac);
    EXPECT_EQ(aac->SetSampleRate(48000), S_OK);
    // AAC carries up to 8 channels (7.1); MP3 2.
    EXPECT_EQ(aac->SetChannels(9), E_INVALIDARG);
    EXPECT_EQ(TakeErrorText(&guid), "Channel count 9 is outside 1..8.");
    EXPECT_EQ(aac->SetChannels(6), S_OK);
    EXPECT_EQ(aac->SetChannels(2), S_OK);
    EXPECT_EQ(aac->SetBitRate(192), S_OK);
    // Both variables still hold the MP3 values, 32000 and 96, so 48000 and 192 can only have come
    // from the AAC object.
    aac->GetSampleRate(&rate);
    aac->GetBitRate(&kbit);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(kbit, 192);
    EXPECT_EQ(aac->SetBitRate(0), E_INVALIDARG);
    EXPECT_EQ(aac->GetChannels(nullptr), E_POINTER);
}

TEST(Activation, AudioInitialisationAndClock) {
    ComPtr<AudioCodecComponent> audio = CreateAudio();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->Initialize(1), S_OK);
    ComPtr<AudioClock> clock;
    ASSERT_EQ(audio->GetClock(clock.Put()), S_OK);
    // Starts at -1 so that the expected 0 must have been written by GetTime.
    LONGLONG ms = -1;
    EXPECT_EQ(clock->GetTime(&ms), S_OK);
    EXPECT_EQ(ms, 0);
    // The clock stays usable after the component that made it is gone.
    audio.Reset();
    EXPECT_EQ(clock->GetTime(&ms), S_OK);
}

}  // namespace
}  // namespace zep::test

#include <thread>

namespace zep::test {
namespace {

// Objects are free-threaded: threads of a multithreaded apartment create and use their own objects
// at the same time and get the same results as one thread alone.
TEST(Activation, ObjectsWorkSideBySideOnSeveralThreads) {
    std::vector<Bytes> frames = SplitMpeg4Frames(ReadFixture("v_ip.m4v"));
    // Checked before the resize, which would otherwise pad a short list with empty frames.
    ASSERT_GE(frames.size(), 20u);
    frames.resize(20);
    auto decodeAll = [&frames](std::vector<Bytes>& pictures, HRESULT& result) {
        result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(result)) return;
        {
            // The inner scope releases the component before CoUninitialize leaves the apartment; a
            // release after that could run code in an unloaded DLL.
            ComPtr<VideoCodecComponent> video;
            result = CoCreateInstance(CLSID_VideoCodecComponent, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_VideoCodecComponent, video.PutVoid());
            if (SUCCEEDED(result)) result = video->StartDecoding();
            for (const Bytes& f : frames) {
                if (FAILED(result)) break;
                SafeArrayPtr in = ByteVector(f);
                SafeArrayPtr out;
                result = video->Decode(in.Get(), out.Put());
                // Appended before the result is looked at, so a failed decode also adds an entry;
                // the number of pictures alone does not prove success.
                pictures.push_back(ArrayBytes(out.Get()));
            }
        }
        CoUninitialize();
    };
    std::vector<Bytes> results[4];
    // Each thread writes only its own slot, so no lock is needed. E_FAIL as the start value makes
    // a slot that was never written count as a failure.
    HRESULT codes[4] = {E_FAIL, E_FAIL, E_FAIL, E_FAIL};
    std::vector<std::thread> threads;
    // std::thread copies its arguments; std::ref makes the lambda write into these arrays.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(decodeAll, std::ref(results[t]), std::ref(codes[t]));
    // All threads are joined before the assertions, since an ASSERT that returned early with a
    // joinable thread left would end the process through std::terminate.
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(codes[t], S_OK);
        ASSERT_EQ(results[t].size(), frames.size());
        EXPECT_EQ(results[t], results[0]);
        // Guards against four runs that agree only because their last pictures are all empty. The
        // size check above ensures that back() has an element.
        EXPECT_FALSE(results[t].back().empty());
    }
}

}  // namespace
}  // namespace zep::test
