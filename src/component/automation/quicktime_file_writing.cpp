// QuickTimeFile: choosing the writing formats, creating a movie and writing pictures and audio.
#include <cstring>
#include <string>

#include "automation/ansi_file_name.h"
#include "automation/quicktime_file.h"
#include "automation/script_arrays.h"
#include "coding/codec_setup.h"
#include "coding/video_coders.h"
#include "component/component_error.h"
#include "container/file_stream.h"
#include "frame_rate_mapping.h"
#include "host_picture_array.h"
#include "picture_resize.h"
#include "platform/safe_array.h"
#include "writing/writing_profiles.h"

namespace zep {
namespace {

HRESULT InvalidArgument() {
    return RaiseInterfaceError(kIidIQuickTimeFile, "Invalid argument.", E_INVALIDARG);
}

// Widens each char to one UTF-16 unit with no code page involved, so text has to be plain ASCII.
// The old string in target is replaced even when the new one cannot be allocated; the result tells
// which happened.
bool AssignAscii(Bstr& target, const char* text) {
    const std::u16string wide(text, text + std::strlen(text));
    target = Bstr(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<UINT>(wide.size()));
    return target.Get() != nullptr;
}

// Gives a null pointer when the component cannot be created, so callers test the result and no
// HRESULT reaches them.
template <typename T>
ComPtr<T> CreateEncoderComponent(REFCLSID clsid, REFIID iid) {
    ComPtr<T> component;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, component.PutVoid())))
        component.Reset();
    return component;
}

}  // namespace

HRESULT QuickTimeFile::SetQTVideoFormat(LONG Width, LONG Height, double frameRate, LONG Profile) {
    return MemberBarrier([&] {
        // With a movie open the call changes nothing yet reports success. CreateMovie copies the
        // writing format into its session, so a change made here could not reach a movie already
        // under way.
        if (Mode() != kModeClosed) return S_OK;
        VideoFormat format;
        // The format is built in a local and stored last: refused arguments leave the earlier
        // format and codec name as they were.
        if (!BuildWritingFormat(Width, Height, frameRate, Profile, format))
            return InvalidArgument();
        if (!AssignAscii(state_.videoCodecName, WritingFormatName(format)))
            return RaiseOutOfMemory();
        state_.writingFormat = format;
        return S_OK;
    });
}

HRESULT QuickTimeFile::SetQTVideoFormatEx(IUnknown*) {
    return MemberBarrier([&] {
        if (Mode() != kModeClosed) return S_OK;
        // The settings dialog is answered as cancelled: nothing is applied.
        if (!state_.qtBridge.RequestCompressionSettings())
            return RaiseComponentError(ComponentError::kUnexpected);
        return S_OK;
    });
}

// Ignores its argument and changes nothing; the audio format stays as SetQTAudioFormat last set
// it.
HRESULT QuickTimeFile::SetQTAudioFormatEx(IUnknown*) {
    return S_OK;
}

HRESULT QuickTimeFile::SetQTAudioFormat(LONG Frequency, LONG Channels, LONG Profile) {
    return MemberBarrier([&] {
        if (Mode() != kModeClosed) return S_OK;
        // The steps below call through state_.audioCodec without testing it again, so this has to
        // succeed first.
        if (!EnsureAudioCodec(state_))
            return RaiseComponentError(ComponentError::kControlNotInstalled);
        AudioWritingProfile profile;
        // A profile outside the table would store an unchecked rate and channel count under the
        // coding chosen before, reported as success.
        if (!AudioWritingProfileOf(Profile, profile)) return InvalidArgument();
        // The host's rate and channel count are replaced before the range check and are what gets
        // stored at the end: a call with 44100 and 2 leaves 8000 and 1 as the output settings.
        if (profile.forcesAmrFormat) {
            Frequency = 8000;
            Channels = 1;
        }
        // A coding that cannot carry the host's rate or channel count is refused: the encoder
        // would resample or mix down without a word.
        if (Frequency < 1 || Frequency > 384000 || Channels < 1 || Channels > 8 ||
            !AudioProfileCarries(profile, Frequency, Channels))
            return InvalidArgument();
        codecs::AudioCodecComponent* codec = state_.audioCodec.Get();
        // Turns a failed codec call into the component's raised error and any success code into a
        // plain S_OK. Each later step of a chain runs only while hr is still a success.
        auto check = [](HRESULT hr) {
            return FAILED(hr) ? RaiseCodecError(codecs::IID_AudioCodecComponent, hr) : S_OK;
        };
        using Encoder = AudioWritingProfile::Encoder;
        // Stays S_OK for a profile without an encoder and for an encoder component that could not
        // be created; both go on to SelectCoding.
        HRESULT hr = S_OK;
        switch (profile.encoder) {
            case Encoder::kPcm:
                hr = check(codec->SetPcmFormat(Frequency, Channels, 16, 0));
                break;
            case Encoder::kMp3:
                // An encoder component that cannot be created is skipped; the coding stands.
                if (auto mp3 = CreateEncoderComponent<codecs::Mp3EncoderComponent>(
                        codecs::CLSID_Mp3EncoderComponent, codecs::IID_Mp3EncoderComponent)) {
                    hr = check(mp3->SetSampleRate(Frequency));
                    if (SUCCEEDED(hr)) hr = check(mp3->SetChannels(Channels));
                    if (SUCCEEDED(hr)) hr = check(mp3->SetBitRate(profile.bitRate));
                    if (SUCCEEDED(hr)) hr = check(mp3->SetMode(0));
                    // Attached last, so the codec is never handed an encoder with one of its
                    // settings refused.
                    if (SUCCEEDED(hr)) hr = check(codec->AttachMp3Encoder(mp3.Get()));
                }
                break;
            case Encoder::kAac:
                if (auto aac = CreateEncoderComponent<codecs::AacEncoderComponent>(
                        codecs::CLSID_AacEncoderComponent, codecs::IID_AacEncoderComponent)) {
                    hr = check(aac->SetSampleRate(Frequency));
                    if (SUCCEEDED(hr)) hr = check(aac->SetChannels(Channels));
                    if (SUCCEEDED(hr)) hr = check(aac->SetBitRate(profile.bitRate));
                    if (SUCCEEDED(hr)) hr = check(codec->AttachAacEncoder(aac.Get()));
                }
                break;
            case Encoder::kAmrFormat:
                hr = check(codec->SetFormat(Frequency, Channels, 1));
                break;
            case Encoder::kAmr:
                hr = check(codec->SetAmrFormat(8000, profile.amrMode));
                break;
            case Encoder::kNone:
                break;
        }
        if (FAILED(hr)) return hr;
        // Selected only once the encoder setup has gone through. The name, rate and channel count
        // are stored after this, so a failure here or above leaves the earlier values in place.
        if (HRESULT selected = check(codec->SelectCoding(profile.coding)); FAILED(selected))
            return selected;
        if (!AssignAscii(state_.audioCodecName, profile.name)) return RaiseOutOfMemory();
        // CreateMovie passes both values to the next writing session, and WriteAudio divides a
        // script's array by the channel count.
        state_.audioOutputRate = Frequency;
        state_.audioOutputChannels = Channels;
        return S_OK;
    });
}

HRESULT QuickTimeFile::CreateFile(BSTR fileName) {
    return MemberBarrier([&] { return CreateMovie(fileName); });
}

// Builds the whole session in a local pointer and installs it in session_ as the last step. Each
// early return therefore leaves the object in the closed mode, with the previous movie already
// ended. Callers go through CreateFile, which supplies the barrier.
HRESULT QuickTimeFile::CreateMovie(BSTR fileName) {
    // Whatever was open ends; the formats and settings chosen for this movie stay.
    session_.emplace<kModeClosed>();
    if (!EnsureAudioCodec(state_)) return RaiseComponentError(ComponentError::kControlNotInstalled);

    auto session = std::make_unique<WritingSession>(state_.audioCodec.Get(), state_.audioOutputRate,
                                                    state_.audioOutputChannels);
    const bool video = state_.hasVideo != VARIANT_FALSE;
    const bool audio = state_.hasAudio != VARIANT_FALSE;
    if (video) {
        session->format = state_.writingFormat;
        session->encoder =
            MakeVideoEncoder(session->format.codecCode, state_.videoCodec.Get(), state_.qtBridge);
        // The encoder is prepared before the file is created, so a format it refuses leaves the
        // disk untouched. The colour is read after that and has to be in the format before
        // DefineTrack receives it.
        if (HRESULT hr = session->encoder->Prepare(session->format); FAILED(hr)) return hr;
        session->format.colour = session->encoder->FedColour();
    }

    std::string ansiName;
    if (!AnsiFileName(fileName, ansiName)) return RaiseComponentError(ComponentError::kFileFormat);
    MovieWriter::CreateOptions options;
    options.writeJournal = state_.params.Flag(ParamIndex("WriteJournal"));
    options.headerFirst = state_.params.Flag(ParamIndex("FastStart"));
    // A track the movie will not have counts as rate 0 in the size of the reserve.
    options.headerReserve = MovieWriter::HeaderReserveFor(
        video ? session->format.frameRate : 0,
        audio ? static_cast<std::uint32_t>(state_.audioOutputRate) : 0);
    const HRESULT created = session->writer.Create(ansiName.c_str(), options);
    // A file that is being written, or that this process reads (the movie a transcode reads), is
    // left as it is.
    if (created == HResultFromSystemError(ERROR_SHARING_VIOLATION))
        return RaiseComponentError(ComponentError::kFileAccess);
    if (FAILED(created)) return RaiseComponentError(ComponentError::kFileFormat);
    // Tracks are numbered from 0 with the picture first, and -1 marks a missing one. Both kinds
    // give 0 and 1; sound alone gives -1 + 1 = 0. WriteVideo and WriteAudio test for the negative
    // value.
    session->videoTrack = video ? 0 : -1;
    session->audioTrack = audio ? session->videoTrack + 1 : -1;
    if (video && FAILED(session->writer.DefineTrack(session->videoTrack, session->format)))
        return RaiseComponentError(ComponentError::kVideoFormatUnsupported);
    if (audio && FAILED(session->writer.DefineTrack(session->audioTrack, MediaKind::kSound)))
        return RaiseComponentError(ComponentError::kFileFormat);
    // From here Writing() finds the session; before this line the write methods would drop their
    // input.
    session_.emplace<kModeWriting>(std::move(session));
    return S_OK;
}

HRESULT QuickTimeFile::WriteVideo(SAFEARRAY** pVideo) {
    return MemberBarrier([&] {
        WritingSession* writing = Writing();
        // Without a writing session or a video track the picture is dropped and the call still
        // succeeds.
        if (!writing || !state_.hasVideo || writing->videoTrack < 0) return S_OK;
        SAFEARRAY* array = pVideo ? *pVideo : nullptr;
        // A script's picture: numbers in VARIANTs, shaped 4 x width x height or in one row at the
        // host size (SetVideoArrayFormat's, else the track's).
        SafeArrayPtr bytes;
        if (IsVariantArray(array)) {
            if (array->cDims == 3) {
                bytes = TypedArrayFromVariants(array, VT_UI1);
            } else {
                const LONG hostWidth = state_.hostWidth > 0
                                           ? state_.hostWidth
                                           : static_cast<LONG>(writing->format.width);
                const LONG hostHeight = state_.hostHeight > 0
                                            ? state_.hostHeight
                                            : static_cast<LONG>(writing->format.height);
                // Bounds go first dimension first, as SafeArrayCreate takes them: 4 bytes a pixel,
                // then width, then height. A row for 320 x 240 must hold exactly 4 x 320 x 240 =
                // 307200 numbers, or the conversion returns null.
                SAFEARRAYBOUND shape[3] = {{4, 0},
                                           {static_cast<ULONG>(hostWidth), 0},
                                           {static_cast<ULONG>(hostHeight), 0}};
                if (array->cDims == 1 && hostWidth > 0 && hostHeight > 0)
                    bytes = TypedArrayFromVariants(array, VT_UI1, 3, shape);
            }
            // Also reached by arrays of two or of more than three dimensions, which leave bytes
            // null.
            if (!bytes) return InvalidArgument();
            // The converted array still belongs to bytes, which lives until the lambda returns.
            // The accessor declared below it is destroyed first, while the array exists.
            array = bytes.Get();
        }
        LONG width = 0;
        LONG height = 0;
        if (!ReadHostPictureSize(array, width, height)) return InvalidArgument();
        SafeArrayData data(array);
        if (!data.Get()) return InvalidArgument();
        // Once the movie's file failed, nothing more reaches it: each picture is a failure too.
        if (FAILED(writing->writer.Failure()))
            return RaiseComponentError(ComponentError::kFileAccess);

        // The picture at the track's size: the host's array itself, or the array resized.
        const VideoFormat& format = writing->format;
        const auto trackWidth = static_cast<std::int32_t>(format.width);
        const auto trackHeight = static_cast<std::int32_t>(format.height);
        // Widened before multiplying, so the product is not computed in 32-bit int where size_t is
        // wider. A 640 x 480 track gives 1228800 bytes.
        const std::size_t pictureBytes = std::size_t(trackWidth) * std::size_t(trackHeight) * 4;
        const std::uint8_t* picture = data.As<std::uint8_t>();
        if (width != trackWidth || height != trackHeight) {
            // The buffer belongs to the session and serves later pictures too. Its rows are packed
            // because WritePicture gets one pointer and a byte count, with no stride.
            OwnedFrame& resized = writing->resized;
            if (!resized.Fit(trackWidth, trackHeight, OwnedFrame::Rows::kPacked))
                return RaiseComponentError(ComponentError::kMemory);
            const media::FrameBuffer host = PackedPicture(data.As<std::uint8_t>(), width, height);
            if (!ResizeWhole(resized.Frame(), host, state_.resizingMode))
                return RaiseComponentError(ComponentError::kUnexpected);
            picture = resized.Pixels();
        }

        // Both counters must still describe the state before this picture, so hostFrames goes up
        // only afterwards. It goes up whether or not WritePicture then succeeds.
        const std::int64_t copies = OutputFramesOf(static_cast<std::int64_t>(writing->hostFrames),
                                                   static_cast<std::int64_t>(writing->queuedFrames),
                                                   format.frameRate, state_.hostFrameRate);
        ++writing->hostFrames;
        return writing->WritePicture(picture, static_cast<std::uint32_t>(pictureBytes), copies);
    });
}

HRESULT QuickTimeFile::WriteVideoFast(BYTE* pVideo) {
    // pVideo carries the host's array descriptor.
    SAFEARRAY* array = reinterpret_cast<SAFEARRAY*>(pVideo);
    // The address of a local pointer gives WriteVideo the double indirection it expects, and its
    // checks and barrier apply here as well.
    return WriteVideo(&array);
}

HRESULT QuickTimeFile::WriteAudio(SAFEARRAY** pAudio) {
    return MemberBarrier([&] {
        WritingSession* writing = Writing();
        if (!writing || !state_.hasAudio || writing->audioTrack < 0) return S_OK;
        SAFEARRAY* array = pAudio ? *pAudio : nullptr;
        // A script's sound: samples x channels numbers in VARIANTs, in one row.
        SafeArrayPtr samples;
        if (IsVariantArray(array)) {
            // Falls back to one channel when no count is set, which also keeps the remainder below
            // from dividing by zero. With two channels 2048 numbers pass and 2047 are refused,
            // since the last sample would lack a channel.
            const LONG channels = state_.audioOutputChannels > 0 ? state_.audioOutputChannels : 1;
            if (array->cDims == 1 && array->rgsabound[0].cElements % channels == 0)
                samples = TypedArrayFromVariants(array, VT_I2);
            if (!samples) return InvalidArgument();
            array = samples.Get();
        }
        // Only the element size is compared, not the declared type. An empty array may have no
        // data pointer; one with elements must have it.
        if (!array || array->cDims != 1 || array->cbElements != 2 ||
            (array->rgsabound[0].cElements && !array->pvData))
            return InvalidArgument();
        if (FAILED(writing->writer.Failure()))
            return RaiseComponentError(ComponentError::kFileAccess);
        SafeArrayData data(array);
        // The count is of single values across all channels: 1024 stereo samples arrive as 2048.
        return writing->WriteSamples(data.As<std::int16_t>(), array->rgsabound[0].cElements);
    });
}

}  // namespace zep
