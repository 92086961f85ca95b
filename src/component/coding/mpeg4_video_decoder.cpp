#include "coding/mpeg4_video_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "coding/video_codec_calls.h"
#include "component/component_error.h"
#include "platform/com_ptr.h"
#include "reading/picture_reorder.h"
#include "reading/presentation_order.h"

namespace zep {
namespace {

class Mpeg4VideoDecoder final : public VideoDecoder {
  public:
    explicit Mpeg4VideoDecoder(codecs::VideoCodecComponent* codec) : codec_(codec) {}
    ~Mpeg4VideoDecoder() override { Stop(); }

    HRESULT Prepare(MovieFile& movie, int track, PictureSize& size) override;
    std::span<std::uint8_t> SampleBuffer(std::uint32_t size) override;
    bool Decode(std::uint32_t size, std::int64_t sample, std::uint8_t* destination,
                std::int32_t destinationWidth, std::int32_t destinationHeight,
                DecodedPicture& picture) override;
    bool Drain(std::uint8_t* destination, std::int32_t destinationWidth,
               std::int32_t destinationHeight, DecodedPicture& picture) override;
    void Restart() override { reorder_.Restart(); }
    bool PrimesWithSample() const override { return true; }
    bool ReportsPictureTypes() const override { return false; }
    PictureColours FirstPictureColours() const override { return colours_; }

  private:
    void Stop();
    // Sets up and starts decoding pictures of track; one more try with every setting made again
    // after a failed start.
    bool StartDecoding(const VideoFormat& track);
    HRESULT Prime(MovieFile& movie, int index, PictureSize& size);
    // Decodes the first size bytes of the sample buffer; pixels_ then points at its picture (or,
    // when unseen, at nothing: the picture is only decoded). false when no picture of a size the
    // codec reports came.
    bool DecodeSample(std::uint32_t size, bool unseen, std::int32_t& width, std::int32_t& height);
    // Whether the codec copies its pictures into copied_ (VideoPictureCopy, with "DecodeOnly"
    // on): asked once, at the first picture.
    bool Copies();
    // Asks the codec for pictures (false) or for none (true, its "DecodeOnly"); false when the
    // codec refused that (it then keeps giving pictures, and is not asked for none again).
    bool AskDecodeOnly(bool decodeOnly);
    // Hands out a picture of width x height at pixels: into destination when it has that size,
    // otherwise by pointing at it.
    static void HandOut(std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                        std::uint8_t* destination, std::int32_t destinationWidth,
                        std::int32_t destinationHeight, DecodedPicture& picture);
    // The place in presentation order of the sample at decode position sample.
    std::int64_t ShownAs(std::int64_t sample) const {
        return sample >= 0 && sample < static_cast<std::int64_t>(order_.size())
                   ? order_[static_cast<std::size_t>(sample)]
                   : sample;
    }

    codecs::VideoCodecComponent* codec_;
    bool running_ = false;
    PictureColours colours_;  // of the picture the first priming decoded
    HeldArray sample_;        // the next sample to decode
    HeldArray picture_;       // the last decoded picture, as the codec handed it over
    // The codec's VideoPictureCopy, when it has one: each picture is copied into copied_, which
    // lives as long as the decoder, instead of coming in an array of its own.
    ComPtr<codecs::VideoPictureCopy> copier_;
    bool copierAsked_ = false;
    std::vector<std::uint8_t> copied_;
    std::uint8_t* pixels_ = nullptr;  // the last decoded picture: in picture_ or in copied_
    // The codec gives each sample's picture at once, in decode order. With B-frames ("ctts") they
    // are handed out in presentation order: order_ gives each sample's place (empty: decode order
    // is presentation order), and reorder_ keeps the pictures not yet due.
    std::vector<std::int64_t> order_;
    PictureReorder reorder_;
    // The track's format, at the picture size the codec last reported; taken with the order at
    // the first Prepare (a seek prepares again, at that size).
    VideoFormat format_;
    bool prepared_ = false;
    bool decodeOnly_ = false;         // the codec was asked for no pictures
    bool decodeOnlyRefused_ = false;  // and said it cannot do that
};

bool Mpeg4VideoDecoder::AskDecodeOnly(bool decodeOnly) {
    if (decodeOnly == decodeOnly_) return true;
    if (!codec_ || (decodeOnly && decodeOnlyRefused_)) return false;
    if (FAILED(SetCodecParameter(*codec_, OLESTR("DecodeOnly"), decodeOnly ? 1 : 0))) {
        // A codec without the parameter: its error is no failure of anything the host called.
        SetErrorInfo(0, nullptr);
        decodeOnlyRefused_ = true;
        return false;
    }
    decodeOnly_ = decodeOnly;
    return true;
}

bool Mpeg4VideoDecoder::Copies() {
    if (!copierAsked_ && codec_) {
        copierAsked_ = true;
        if (FAILED(codec_->QueryInterface(codecs::IID_VideoPictureCopy, copier_.PutVoid())))
            copier_.Reset();
    }
    return copier_ && AskDecodeOnly(true);
}

void Mpeg4VideoDecoder::Stop() {
    sample_.Reset();
    picture_.Reset();
    pixels_ = nullptr;
    reorder_.Restart();
    if (codec_ && running_) codec_->StopDecoding();
    running_ = false;
    // The codec outlives this decoder (the object keeps it for the next movie): it gives pictures
    // again.
    AskDecodeOnly(false);
}

bool Mpeg4VideoDecoder::StartDecoding(const VideoFormat& track) {
    const LONG width = ClampToLong(track.width);
    const LONG height = ClampToLong(track.height);
    if (SUCCEEDED(codec_->StartDecoding())) return true;
    return SUCCEEDED(codec_->StopDecoding()) &&
           SUCCEEDED(SetCodecParameter(*codec_, OLESTR("CodecType"), kCodecTypeDecoding)) &&
           SUCCEEDED(codec_->put_Width(width)) && SUCCEEDED(codec_->put_Height(height)) &&
           SUCCEEDED(codec_->SetFrameRate(track.frameRate)) && SUCCEEDED(codec_->StartDecoding());
}

HRESULT Mpeg4VideoDecoder::Prepare(MovieFile& movie, int index, PictureSize& size) {
    const TrackInfo* track = movie.Track(index);
    if (!track) return RaiseComponentError(ComponentError::kVideoFormatUnsupported);
    if (!codec_) return RaiseComponentError(ComponentError::kControlNotInstalled);
    // Prepared again while decoding (a seek): starting to decode again without stopping first lets
    // the codec keep its decoder for the same stream, flushed.
    running_ = false;
    reorder_.Restart();
    if (!prepared_) {
        order_ = PresentationOrder(*track);
        format_ = track->videoFormat;
        prepared_ = true;
    }
    const VideoFormat& format = format_;
    if (HRESULT hr = SetCodecParameter(*codec_, OLESTR("CodecType"), kCodecTypeDecoding);
        FAILED(hr))
        return RaiseVideoCodecFailure(hr);
    if (HRESULT hr = codec_->SetFrameRate(format.frameRate); FAILED(hr))
        return RaiseVideoCodecFailure(hr);
    if (HRESULT hr = codec_->put_Width(ClampToLong(format.width)); FAILED(hr))
        return RaiseVideoCodecFailure(hr);
    if (HRESULT hr = codec_->put_Height(ClampToLong(format.height)); FAILED(hr))
        return RaiseVideoCodecFailure(hr);
    if (!StartDecoding(format)) return RaiseComponentError(ComponentError::kVideoFormatUnsupported);
    running_ = true;
    return Prime(movie, index, size);
}

// Decodes the track's decoder configuration followed by its current sample. The sample is read
// through the track's cursor, which then stands one frame further on.
HRESULT Mpeg4VideoDecoder::Prime(MovieFile& movie, int index, PictureSize& size) {
    const std::size_t configSize =
        std::min<std::size_t>(format_.extensionSize, format_.extension.size());
    const auto primed = static_cast<std::int64_t>(movie.Track(index)->cursor.currentSample);
    const std::uint32_t sampleSize = movie.NextReadSize(index, 0);
    const std::uint64_t total = static_cast<std::uint64_t>(configSize) + sampleSize;
    if (total > std::numeric_limits<ULONG>::max())
        return RaiseComponentError(ComponentError::kVideoFormatUnsupported);
    SafeArrayPtr input(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(total)));
    if (!input) return RaiseComponentError(ComponentError::kMemory);
    std::uint32_t read = 0;
    {
        SafeArrayData data(input.Get());
        auto* bytes = data.As<std::uint8_t>();
        if (!bytes) return RaiseComponentError(ComponentError::kMemory);
        if (configSize) std::memcpy(bytes, format_.extension.data(), configSize);
        // A byte count of 0 would mean "the rest of the chunk"; an empty sample reads nothing.
        if (sampleSize)
            read = movie.Read(index, std::span(bytes + configSize, sampleSize), sampleSize);
    }
    if (read < sampleSize) {
        SAFEARRAYBOUND bound{static_cast<ULONG>(configSize + read), 0};
        if (FAILED(SafeArrayRedim(input.Get(), &bound)))
            return RaiseComponentError(ComponentError::kMemory);
    }
    // Nobody sees the primed picture: a codec that decodes without handing pictures over tells by
    // the frame type that one came, any other by a picture that is not empty.
    const bool unseen = AskDecodeOnly(true);
    SafeArrayPtr picture;
    if (HRESULT hr = codec_->Decode(input.Get(), picture.Put()); FAILED(hr))
        return RaiseVideoCodecFailure(hr);
    const bool shown = SafeArrayElementCount(picture.Get()) != 0;
    LONG type = codecs::kFrameTypeNone;
    if (unseen ? shown || FAILED(GetCodecParameter(*codec_, OLESTR("FrameType"), type)) ||
                     type == codecs::kFrameTypeNone
               : !shown)
        return RaiseComponentError(ComponentError::kVideoFormatUnsupported);
    LONG width = 0;
    LONG height = 0;
    if (HRESULT hr = codec_->get_Width(&width); FAILED(hr)) return RaiseVideoCodecFailure(hr);
    if (HRESULT hr = codec_->get_Height(&height); FAILED(hr)) return RaiseVideoCodecFailure(hr);
    if (width < 1 || height < 1)
        return RaiseComponentError(ComponentError::kVideoFormatUnsupported);
    format_.width = static_cast<std::uint32_t>(width);
    format_.height = static_cast<std::uint32_t>(height);
    size = {format_.width, format_.height};
    reorder_.Consumed(ShownAs(primed));
    // A codec component that does not tell its colours leaves them unknown.
    LONG matrix = -1;
    LONG full = 0;
    if (colours_.matrix < 0 &&
        SUCCEEDED(GetCodecParameter(*codec_, OLESTR("PictureMatrix"), matrix)) &&
        SUCCEEDED(GetCodecParameter(*codec_, OLESTR("PictureFullRange"), full)))
        colours_ = {static_cast<int>(matrix), full != 0};
    return S_OK;
}

std::span<std::uint8_t> Mpeg4VideoDecoder::SampleBuffer(std::uint32_t size) {
    sample_.Hold(SafeArrayCreateVector(VT_UI1, 0, size));
    if (!sample_.Data()) return {};
    return {sample_.Data(), size};
}

bool Mpeg4VideoDecoder::DecodeSample(std::uint32_t size, bool unseen, std::int32_t& width,
                                     std::int32_t& height) {
    SAFEARRAY* input = sample_.Unlock();
    if (!codec_ || !input || input->rgsabound[0].cElements < size) return false;
    // A codec that copies its pictures hands over none: decoding is "unseen" as far as the
    // arrays go, and the picture is copied after it.
    const bool copies = !unseen && Copies();
    SAFEARRAY* output = nullptr;
    const HRESULT hr = codec_->Decode(input, &output);
    sample_.Reset();
    picture_.Hold(output);
    pixels_ = nullptr;
    if (FAILED(hr) || !output) return false;
    const unsigned long long elements = SafeArrayElementCount(output);
    LONG type = codecs::kFrameTypeNone;
    if (unseen || copies) {
        // No picture handed over: the frame type tells whether one came.
        if (elements != 0 || FAILED(GetCodecParameter(*codec_, OLESTR("FrameType"), type)) ||
            type == codecs::kFrameTypeNone)
            return false;
    } else if (elements == 0) {
        return false;
    }
    LONG w = 0;
    LONG h = 0;
    if (FAILED(codec_->get_Width(&w)) || FAILED(codec_->get_Height(&h)) || w < 1 || h < 1)
        return false;
    width = w;
    height = h;
    format_.width = static_cast<std::uint32_t>(w);
    format_.height = static_cast<std::uint32_t>(h);
    if (unseen) return true;
    const unsigned long long pictureBytes = static_cast<unsigned long long>(w) * h * 4;
    if (copies) {
        if (pictureBytes > std::numeric_limits<ULONG>::max()) return false;
        if (copied_.size() < pictureBytes) copied_.resize(static_cast<std::size_t>(pictureBytes));
        if (FAILED(copier_->CopyPicture(copied_.data(), static_cast<ULONG>(pictureBytes))))
            return false;
        pixels_ = copied_.data();
        return true;
    }
    if (elements < pictureBytes || output->cbElements != 1 || !picture_.Data()) return false;
    pixels_ = picture_.Data();
    return true;
}

void Mpeg4VideoDecoder::HandOut(std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                std::uint8_t* destination, std::int32_t destinationWidth,
                                std::int32_t destinationHeight, DecodedPicture& picture) {
    picture.width = width;
    picture.height = height;
    if (destination && width == destinationWidth && height == destinationHeight) {
        std::memcpy(destination, pixels, std::size_t(width) * std::size_t(height) * 4);
        picture.delivered = true;
    } else {
        picture.pixels = pixels;
    }
}

bool Mpeg4VideoDecoder::Decode(std::uint32_t size, std::int64_t sample, std::uint8_t* destination,
                               std::int32_t destinationWidth, std::int32_t destinationHeight,
                               DecodedPicture& picture) {
    picture = DecodedPicture{};
    std::int32_t width = 0;
    std::int32_t height = 0;
    // A picture nobody sees, handed out in decode order, need not leave the codec: it is decoded
    // and not converted (pixels stay null).
    const bool unseen = !destination && order_.empty() && AskDecodeOnly(true);
    if (!unseen && !Copies()) AskDecodeOnly(false);
    const bool decoded = DecodeSample(size, unseen, width, height);
    if (decoded) {
        picture.width = width;
        picture.height = height;
    }
    if (order_.empty()) {
        if (decoded)
            HandOut(unseen ? nullptr : pixels_, width, height, destination, destinationWidth,
                    destinationHeight, picture);
        return decoded;
    }
    const std::int64_t shown = ShownAs(sample);
    if (!decoded) {
        reorder_.Lose(shown);
        return false;
    }
    switch (reorder_.Place(shown)) {
        case PictureReorder::Placement::kNow:
            HandOut(pixels_, width, height, destination, destinationWidth, destinationHeight,
                    picture);
            return true;
        case PictureReorder::Placement::kDrop:
            // A picture before the one decoding restarted from: the sample is taken, its picture
            // is not shown.
            picture = DecodedPicture{};
            picture.heldBack = true;
            return false;
        case PictureReorder::Placement::kKeep:
            break;
    }
    if (!reorder_.Keep(shown, pixels_, width, height)) return false;
    PictureReorder::Kept* next = reorder_.Next(false);
    if (!next) {
        picture = DecodedPicture{};
        picture.heldBack = true;
        return false;
    }
    HandOut(next->Pixels(), next->Width(), next->Height(), destination, destinationWidth,
            destinationHeight, picture);
    return true;
}

bool Mpeg4VideoDecoder::Drain(std::uint8_t* destination, std::int32_t destinationWidth,
                              std::int32_t destinationHeight, DecodedPicture& picture) {
    picture = DecodedPicture{};
    PictureReorder::Kept* next = reorder_.Next(true);
    if (!next) return false;
    HandOut(next->Pixels(), next->Width(), next->Height(), destination, destinationWidth,
            destinationHeight, picture);
    return true;
}

}  // namespace

std::unique_ptr<VideoDecoder> MakeMpeg4VideoDecoder(codecs::VideoCodecComponent* codec) {
    return std::make_unique<Mpeg4VideoDecoder>(codec);
}

}  // namespace zep
