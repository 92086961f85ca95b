/*
 * Gets a decoder ready for the state's chosen video track, picking the path by the track's codec
 * code. For "mp4v" a short-lived Mpeg4DecoderSetup drives the codec component through stop,
 * settings, start and one trial decode, and the size the codec then reports is written back into
 * the track. For other codes the QuickTime bridge is given the format and asked to begin
 * decompression. S_FALSE means the track was refused without an error object, while a failure
 * HRESULT comes with one raised.
 */
#include "video_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

#include "component/component_error.h"
#include "container/four_cc.h"
#include "platform/safe_array.h"
#include "platform/variant.h"
#include "track_access.h"

namespace zep {
namespace {

constexpr LONG kCodecTypeDecoding = 2;

class Mpeg4DecoderSetup {
  public:
    Mpeg4DecoderSetup(ComponentState& state, TrackInfo& track)
        : state_(state), track_(track), codec_(state.videoCodec.Get()) {}

    HRESULT Run() {
        if (!codec_) return RaiseComponentError(ComponentError::kControlNotInstalled);
        // In modes other than closed the codec may still be running, so it is stopped before its
        // settings change.
        if (state_.mode != kModeClosed) {
            if (HRESULT hr = codec_->StopDecoding(); FAILED(hr)) return Fail(hr);
        }
        if (HRESULT hr = SetCodecType(); FAILED(hr)) return Fail(hr);
        if (HRESULT hr = codec_->SetFrameRate(track_.videoFormat.frameRate); FAILED(hr))
            return Fail(hr);
        if (HRESULT hr = codec_->put_Width(Width()); FAILED(hr)) return Fail(hr);
        if (HRESULT hr = codec_->put_Height(Height()); FAILED(hr)) return Fail(hr);
        // The HRESULT of a failed start is dropped: when the second attempt fails too, the track
        // counts as refused and no error object is raised.
        if (FAILED(codec_->StartDecoding()) && !Retry()) return S_FALSE;
        return Prime();
    }

  private:
    // Capped before the cast because LONG is signed: a stored width of 0x80000000 would turn
    // negative, and is passed as 0x7FFFFFFF instead.
    LONG Width() const {
        return static_cast<LONG>(std::min<std::uint32_t>(track_.videoFormat.width, 0x7FFFFFFF));
    }
    LONG Height() const {
        return static_cast<LONG>(std::min<std::uint32_t>(track_.videoFormat.height, 0x7FFFFFFF));
    }

    HRESULT SetCodecType() {
        Bstr name(OLESTR("CodecType"));
        if (!name.Get()) return E_OUTOFMEMORY;
        Variant value(kCodecTypeDecoding);
        return codec_->SetParameter(name.Get(), value);
    }

    // One more start after a failed one, with every setting made again.
    bool Retry() {
        // The chain ends at the first call that fails, so StartDecoding runs again only after the
        // stop and all settings succeeded.
        return SUCCEEDED(codec_->StopDecoding()) && SUCCEEDED(SetCodecType()) &&
               SUCCEEDED(codec_->put_Width(Width())) && SUCCEEDED(codec_->put_Height(Height())) &&
               SUCCEEDED(codec_->SetFrameRate(track_.videoFormat.frameRate)) &&
               SUCCEEDED(codec_->StartDecoding());
    }

    // Decodes the track's decoder configuration followed by its current sample. The sample is read
    // through the track's cursor, which then stands one frame further on.
    HRESULT Prime() {
        const int index = state_.videoTrack;
        // The lesser of the declared size and the bytes really held, so that the copy below can't
        // read past the end of extension.
        const std::size_t configSize = std::min<std::size_t>(track_.videoFormat.extensionSize,
                                                             track_.videoFormat.extension.size());
        const std::uint32_t sampleSize = state_.movie.NextReadSize(index, 0);
        // Summed in 64 bits so that it can't wrap: 16 configuration bytes and a sample of
        // 0xFFFFFFF8 give 0x100000008, which is refused below.
        const std::uint64_t total = static_cast<std::uint64_t>(configSize) + sampleSize;
        if (total > std::numeric_limits<ULONG>::max()) return S_FALSE;
        SafeArrayPtr input(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(total)));
        if (!input) return RaiseComponentError(ComponentError::kMemory);
        std::uint32_t read = 0;
        {
            // The block ends this access to the array before SafeArrayRedim, which fails on a
            // locked array.
            SafeArrayData data(input.Get());
            auto* bytes = data.As<std::uint8_t>();
            if (!bytes) return RaiseComponentError(ComponentError::kMemory);
            if (configSize) std::memcpy(bytes, track_.videoFormat.extension.data(), configSize);
            // A byte count of 0 would mean "the rest of the chunk"; an empty sample reads nothing.
            if (sampleSize)
                read =
                    state_.movie.Read(index, std::span(bytes + configSize, sampleSize), sampleSize);
        }
        if (read < sampleSize) {
            // Cuts off the tail that was never filled, so the codec doesn't take it for coded
            // data. With 40 configuration bytes and 600 of 1000 sample bytes read, the array
            // shrinks to 640.
            SAFEARRAYBOUND bound{static_cast<ULONG>(configSize + read), 0};
            if (FAILED(SafeArrayRedim(input.Get(), &bound)))
                return RaiseComponentError(ComponentError::kMemory);
        }
        SafeArrayPtr picture;
        if (HRESULT hr = codec_->Decode(input.Get(), picture.Put()); FAILED(hr)) return Fail(hr);
        if (SafeArrayElementCount(picture.Get()) == 0) return S_FALSE;
        LONG width = 0;
        LONG height = 0;
        if (HRESULT hr = codec_->get_Width(&width); FAILED(hr)) return Fail(hr);
        if (HRESULT hr = codec_->get_Height(&height); FAILED(hr)) return Fail(hr);
        // Checked before the casts, since a negative LONG would become a huge unsigned size; the
        // track keeps its old size when this returns.
        if (width < 1 || height < 1) return S_FALSE;
        track_.videoFormat.width = static_cast<std::uint32_t>(width);
        track_.videoFormat.height = static_cast<std::uint32_t>(height);
        return S_OK;
    }

    HRESULT Fail(HRESULT hr) {
        if (hr == E_OUTOFMEMORY) return RaiseOutOfMemory();
        return RaiseCodecError(codecs::IID_VideoCodecComponent, hr);
    }

    ComponentState& state_;
    TrackInfo& track_;
    // Borrowed from state_.videoCodec, with no reference of its own.
    codecs::VideoCodecComponent* codec_;
};

}  // namespace

HRESULT PrepareVideoDecoder(ComponentState& state) {
    TrackInfo* track = MutableTrack(state.movie, state.videoTrack);
    if (!track) return S_FALSE;
    if (track->videoFormat.codecCode == FourCC("mp4v"))
        return Mpeg4DecoderSetup(state, *track).Run();
    state.qtBridge.SetFormat(track->videoFormat);
    return state.qtBridge.BeginDecompression() ? S_OK : S_FALSE;
}

}  // namespace zep
