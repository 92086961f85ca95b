/*
 * Codes and decodes pictures by driving a codec COM component, with samples and pictures crossing
 * as byte SAFEARRAYs. For reading, PrepareDecoder configures and starts the codec and primes it
 * with the decoder configuration and the current sample; after that SampleBuffer lends an array to
 * fill and Decode consumes it, passing pictures through a reorder queue when the track has a
 * presentation order of its own. Drain empties that queue. For writing, PrepareEncoder has to
 * succeed before Encode. Both directions share one codec, and running_ records which of them Stop
 * has to end.
 */
#include "coding/mpeg4_video_coder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "component/component_error.h"
#include "platform/bstr.h"
#include "platform/safe_array.h"
#include "platform/variant.h"
#include "reading/picture_reorder.h"
#include "reading/presentation_order.h"
#include "reading/track_access.h"

namespace zep {
namespace {

constexpr LONG kCodecTypeEncoding = 1;
constexpr LONG kCodecTypeDecoding = 2;
constexpr LONG kProfileLevel = 244;

// Caps the value so that it cannot turn negative as a LONG: 0x80000000 becomes 0x7FFFFFFF.
LONG ClampToLong(std::uint32_t value) {
    return static_cast<LONG>(std::min<std::uint32_t>(value, 0x7FFFFFFF));
}

// The access lock of a SAFEARRAY's data, held between two calls.
class HeldArray {
  public:
    ~HeldArray() { Reset(); }
    // Takes array over and locks its data; null data when it cannot be locked.
    void Hold(SAFEARRAY* array) {
        Reset();
        array_ = SafeArrayPtr(array);
        if (array_ && FAILED(SafeArrayAccessData(array_.Get(), &data_))) data_ = nullptr;
    }
    // Unlocks and hands the array back, still owned here until Reset.
    SAFEARRAY* Unlock() {
        // Unlocks only what Hold locked, so lock and unlock stay paired and a second call does
        // nothing.
        if (data_) SafeArrayUnaccessData(array_.Get());
        data_ = nullptr;
        return array_.Get();
    }
    void Reset() {
        // The lock has to go first: a SAFEARRAY that is still locked refuses to be destroyed.
        Unlock();
        array_.Reset();
    }
    std::uint8_t* Data() const { return static_cast<std::uint8_t*>(data_); }

  private:
    SafeArrayPtr array_;
    void* data_ = nullptr;
};

class Mpeg4VideoCoder final : public VideoCoder {
  public:
    explicit Mpeg4VideoCoder(codecs::VideoCodecComponent* codec) : codec_(codec) {}
    ~Mpeg4VideoCoder() override { Stop(); }

    HRESULT PrepareDecoder(MovieFile& movie, int track) override;
    std::span<std::uint8_t> SampleBuffer(std::uint32_t size) override;
    bool Decode(std::uint32_t size, std::int64_t sample, std::uint8_t* destination,
                std::int32_t destinationWidth, std::int32_t destinationHeight,
                DecodedPicture& picture) override;
    bool Drain(std::uint8_t* destination, std::int32_t destinationWidth,
               std::int32_t destinationHeight, DecodedPicture& picture) override;
    // Only the reordering starts afresh; the codec is not called and goes on running.
    void Restart() override { reorder_.Restart(); }
    bool PrepareEncoder(VideoFormat& format) override;
    bool Encode(const std::uint8_t* picture, std::uint32_t size, EncodedFrame& frame) override;
    void Stop() override;

  private:
    enum class Running { kNone, kDecoding, kEncoding };

    HRESULT SetParameter(const OLECHAR* name, LONG value);
    HRESULT GetParameter(const OLECHAR* name, LONG& value);
    // Sets up and starts decoding pictures of track; one more try with every setting made again
    // after a failed start.
    bool StartDecoding(const VideoFormat& track);
    HRESULT Prime(MovieFile& movie, int index, TrackInfo& track);
    // Decodes the first size bytes of the sample buffer into picture_; false when no picture of
    // a size the codec reports came.
    bool DecodeSample(std::uint32_t size, std::int32_t& width, std::int32_t& height);
    // Hands out a picture of width x height at pixels: into destination when it has that size,
    // otherwise by pointing at it.
    static void HandOut(std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                        std::uint8_t* destination, std::int32_t destinationWidth,
                        std::int32_t destinationHeight, DecodedPicture& picture);
    // The place in presentation order of the sample at decode position sample.
    std::int64_t ShownAs(std::int64_t sample) const {
        // With order_ {0, 2, 1}, sample 1 is shown at place 2. A position outside the table, or an
        // empty table, gives the position itself.
        return sample >= 0 && sample < static_cast<std::int64_t>(order_.size())
                   ? order_[static_cast<std::size_t>(sample)]
                   : sample;
    }
    bool StartEncoding(LONG quantiser);
    HRESULT Fail(HRESULT hr);

    // A plain pointer that is not owned here. The destructor still calls it through Stop, so the
    // component has to outlive the coder; it may be null.
    codecs::VideoCodecComponent* codec_;
    Running running_ = Running::kNone;
    HeldArray sample_;               // the next sample to decode
    HeldArray picture_;              // the last decoded picture
    // Points at the caller's format instead of copying it: Encode reads the size there and writes
    // the codec's size back, so the format has to live as long as the encoding.
    VideoFormat* format_ = nullptr;  // the writing format
    // The codec gives each sample's picture at once, in decode order. With B-frames ("ctts") they
    // are handed out in presentation order: order_ gives each sample's place (empty: decode order
    // is presentation order), and reorder_ keeps the pictures not yet due.
    const TrackInfo* orderedTrack_ = nullptr;
    std::vector<std::int64_t> order_;
    PictureReorder reorder_;
};

HRESULT Mpeg4VideoCoder::SetParameter(const OLECHAR* name, LONG value) {
    Bstr text(name);
    if (!text.Get()) return E_OUTOFMEMORY;
    Variant variant(value);
    return codec_->SetParameter(text.Get(), variant);
}

HRESULT Mpeg4VideoCoder::GetParameter(const OLECHAR* name, LONG& value) {
    Bstr text(name);
    if (!text.Get()) return E_OUTOFMEMORY;
    // The result is converted to VT_I4 whatever type the codec answers with, and cleared on
    // success and failure alike. value is written only on success, so the caller's default
    // survives a failure.
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = codec_->GetParameter(text.Get(), &result);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&result, &result, 0, VT_I4);
    if (SUCCEEDED(hr)) value = result.lVal;
    VariantClear(&result);
    return hr;
}

// Running out of memory, as when a parameter name cannot be allocated, is raised as such; other
// failures are raised as errors of the video codec's interface.
HRESULT Mpeg4VideoCoder::Fail(HRESULT hr) {
    if (hr == E_OUTOFMEMORY) return RaiseOutOfMemory();
    return RaiseCodecError(codecs::IID_VideoCodecComponent, hr);
}

void Mpeg4VideoCoder::Stop() {
    sample_.Reset();
    picture_.Reset();
    reorder_.Restart();
    // The buffers above are released even without a codec. Setting running_ to kNone at the end
    // keeps a second Stop, such as the destructor's, from stopping the codec again.
    if (!codec_) return;
    if (running_ == Running::kDecoding) codec_->StopDecoding();
    if (running_ == Running::kEncoding) codec_->StopEncoding();
    running_ = Running::kNone;
}

bool Mpeg4VideoCoder::StartDecoding(const VideoFormat& track) {
    const LONG width = ClampToLong(track.width);
    const LONG height = ClampToLong(track.height);
    if (SUCCEEDED(codec_->StartDecoding())) return true;
    // The codec is stopped before its settings are repeated, and the first step that fails ends
    // the attempt.
    return SUCCEEDED(codec_->StopDecoding()) &&
           SUCCEEDED(SetParameter(OLESTR("CodecType"), kCodecTypeDecoding)) &&
           SUCCEEDED(codec_->put_Width(width)) && SUCCEEDED(codec_->put_Height(height)) &&
           SUCCEEDED(codec_->SetFrameRate(track.frameRate)) && SUCCEEDED(codec_->StartDecoding());
}

// Returns S_FALSE, with no error raised, when there is no such track, decoding will not start or
// priming brings no picture. Failed codec calls during the setup come back as failures with their
// error raised.
HRESULT Mpeg4VideoCoder::PrepareDecoder(MovieFile& movie, int index) {
    TrackInfo* track = MutableTrack(movie, index);
    if (!track) return S_FALSE;
    if (!codec_) return RaiseComponentError(ComponentError::kControlNotInstalled);
    if (running_ == Running::kDecoding) {
        if (HRESULT hr = codec_->StopDecoding(); FAILED(hr)) return Fail(hr);
    }
    // Cleared before the settings are made, so that a setup that fails halfway does not count as
    // running.
    running_ = Running::kNone;
    reorder_.Restart();
    // The order is worked out once per track and kept when the same track is prepared again.
    if (orderedTrack_ != track) {
        order_ = PresentationOrder(*track);
        orderedTrack_ = track;
    }
    // A reference into the track, whose size Prime overwrites: preparing the same track again
    // configures the codec with the size it reported before.
    const VideoFormat& format = track->videoFormat;
    if (HRESULT hr = SetParameter(OLESTR("CodecType"), kCodecTypeDecoding); FAILED(hr))
        return Fail(hr);
    if (HRESULT hr = codec_->SetFrameRate(format.frameRate); FAILED(hr)) return Fail(hr);
    if (HRESULT hr = codec_->put_Width(ClampToLong(format.width)); FAILED(hr)) return Fail(hr);
    if (HRESULT hr = codec_->put_Height(ClampToLong(format.height)); FAILED(hr)) return Fail(hr);
    if (!StartDecoding(format)) return S_FALSE;
    // Set before priming, so that Stop still ends the decoding when Prime fails.
    running_ = Running::kDecoding;
    return Prime(movie, index, *track);
}

// Decodes the track's decoder configuration followed by its current sample. The sample is read
// through the track's cursor, which then stands one frame further on.
HRESULT Mpeg4VideoCoder::Prime(MovieFile& movie, int index, TrackInfo& track) {
    // The smaller of the stated size and the bytes held, so the copy below stays inside the
    // extension.
    const std::size_t configSize =
        std::min<std::size_t>(track.videoFormat.extensionSize, track.videoFormat.extension.size());
    // Noted before the read below moves the cursor on.
    const auto primed = static_cast<std::int64_t>(track.cursor.currentSample);
    const std::uint32_t sampleSize = movie.NextReadSize(index, 0);
    // Summed in 64 bits, since a 32-bit sum could wrap: 0xFFFFFFF0 + 32 would give 16 and far too
    // small an array.
    const std::uint64_t total = static_cast<std::uint64_t>(configSize) + sampleSize;
    if (total > std::numeric_limits<ULONG>::max()) return S_FALSE;
    SafeArrayPtr input(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(total)));
    if (!input) return RaiseComponentError(ComponentError::kMemory);
    std::uint32_t read = 0;
    {
        // The block ends the lock on the data before the array is resized or decoded;
        // SafeArrayRedim fails on a locked array.
        SafeArrayData data(input.Get());
        auto* bytes = data.As<std::uint8_t>();
        if (!bytes) return RaiseComponentError(ComponentError::kMemory);
        if (configSize) std::memcpy(bytes, track.videoFormat.extension.data(), configSize);
        // A byte count of 0 would mean "the rest of the chunk"; an empty sample reads nothing.
        if (sampleSize)
            read = movie.Read(index, std::span(bytes + configSize, sampleSize), sampleSize);
    }
    if (read < sampleSize) {
        // After a short read the array is cut to what was filled, so the codec gets no unread
        // tail: 40 configuration bytes and 600 of 1000 sample bytes leave 640.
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
    if (width < 1 || height < 1) return S_FALSE;
    // The size the codec reports replaces the description's, so whoever reads the track's format
    // afterwards sees the decoded size.
    track.videoFormat.width = static_cast<std::uint32_t>(width);
    track.videoFormat.height = static_cast<std::uint32_t>(height);
    // The primed sample has been through the codec and its picture is not handed out, so its place
    // is reported as used. The next sample to decode is the one after it.
    reorder_.Consumed(ShownAs(primed));
    return S_OK;
}

std::span<std::uint8_t> Mpeg4VideoCoder::SampleBuffer(std::uint32_t size) {
    // Replaces any earlier buffer. The array stays locked while the caller fills it, until
    // DecodeSample unlocks it for the codec.
    sample_.Hold(SafeArrayCreateVector(VT_UI1, 0, size));
    if (!sample_.Data()) return {};
    return {sample_.Data(), size};
}

bool Mpeg4VideoCoder::DecodeSample(std::uint32_t size, std::int32_t& width, std::int32_t& height) {
    SAFEARRAY* input = sample_.Unlock();
    if (!codec_ || !input || input->rgsabound[0].cElements < size) return false;
    SAFEARRAY* output = nullptr;
    const HRESULT hr = codec_->Decode(input, &output);
    // The input is released after one decode, so a new SampleBuffer call has to come before the
    // next one.
    sample_.Reset();
    // Taken over before the result is checked, so that an array returned along with a failure is
    // freed too. It stays locked until the next decode, because HandOut may point the caller into
    // it.
    picture_.Hold(output);
    if (FAILED(hr) || !output) return false;
    const unsigned long long elements = SafeArrayElementCount(output);
    if (elements == 0) return false;
    LONG w = 0;
    LONG h = 0;
    if (FAILED(codec_->get_Width(&w)) || FAILED(codec_->get_Height(&h)) || w < 1 || h < 1)
        return false;
    width = w;
    height = h;
    // Four bytes a pixel, counted in 64 bits: 640 x 480 needs 1,228,800. A shorter array, or one
    // whose elements are not single bytes, is refused, since HandOut copies this many bytes
    // unchecked.
    const unsigned long long pictureBytes = static_cast<unsigned long long>(w) * h * 4;
    return elements >= pictureBytes && output->cbElements == 1 && picture_.Data();
}

void Mpeg4VideoCoder::HandOut(std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                              std::uint8_t* destination, std::int32_t destinationWidth,
                              std::int32_t destinationHeight, DecodedPicture& picture) {
    picture.width = width;
    picture.height = height;
    if (destination && width == destinationWidth && height == destinationHeight) {
        std::memcpy(destination, pixels, std::size_t(width) * std::size_t(height) * 4);
        picture.delivered = true;
    } else {
        // No copy is made here. Pixels that come from picture_ last only until the next decode,
        // Stop or PrepareDecoder's successor calls replace them, so they have to be used before
        // then.
        picture.pixels = pixels;
    }
}

bool Mpeg4VideoCoder::Decode(std::uint32_t size, std::int64_t sample, std::uint8_t* destination,
                             std::int32_t destinationWidth, std::int32_t destinationHeight,
                             DecodedPicture& picture) {
    picture = DecodedPicture{};
    std::int32_t width = 0;
    std::int32_t height = 0;
    const bool decoded = DecodeSample(size, width, height);
    if (decoded) {
        picture.width = width;
        picture.height = height;
    }
    // Without an order table the decode order is the presentation order, and the picture goes out
    // at once.
    if (order_.empty()) {
        if (decoded)
            HandOut(picture_.Data(), width, height, destination, destinationWidth,
                    destinationHeight, picture);
        return decoded;
    }
    const std::int64_t shown = ShownAs(sample);
    if (!decoded) {
        // No picture will come for this place, and reorder_ is told so.
        reorder_.Lose(shown);
        return false;
    }
    switch (reorder_.Place(shown)) {
        // A picture that is due now goes straight out of picture_ without passing through the
        // queue.
        case PictureReorder::Placement::kNow:
            HandOut(picture_.Data(), width, height, destination, destinationWidth,
                    destinationHeight, picture);
            return true;
        case PictureReorder::Placement::kDrop:
            // A picture before the one decoding restarted from: the sample is taken, its picture
            // is not shown.
            picture = DecodedPicture{};
            // heldBack together with false tells the caller that the sample was taken, as opposed
            // to a failed decode, which leaves heldBack unset.
            picture.heldBack = true;
            return false;
        case PictureReorder::Placement::kKeep:
            break;
    }
    // The pixels go into the queue because the next decode replaces picture_. With order_ {0, 2,
    // 1}, the picture of sample 1 has to wait for that of sample 2.
    if (!reorder_.Keep(shown, picture_.Data(), width, height)) return false;
    // The picture that comes out may belong to an earlier sample than the one just decoded, so its
    // own size is handed out with it. At most one leaves per call.
    PictureReorder::Kept* next = reorder_.Next(false);
    if (!next) {
        picture = DecodedPicture{};
        picture.heldBack = true;
        return false;
    }
    HandOut(next->pixels.Get(), next->width, next->height, destination, destinationWidth,
            destinationHeight, picture);
    return true;
}

bool Mpeg4VideoCoder::Drain(std::uint8_t* destination, std::int32_t destinationWidth,
                            std::int32_t destinationHeight, DecodedPicture& picture) {
    picture = DecodedPicture{};
    // Gives one kept picture per call, so the caller repeats it until it returns false. The codec
    // is not asked, as it holds no pictures back itself.
    PictureReorder::Kept* next = reorder_.Next(true);
    if (!next) return false;
    HandOut(next->pixels.Get(), next->width, next->height, destination, destinationWidth,
            destinationHeight, picture);
    return true;
}

bool Mpeg4VideoCoder::StartEncoding(LONG quantiser) {
    // format_ has to be set before this call, as PrepareEncoder does.
    const VideoFormat& f = *format_;
    return SUCCEEDED(SetParameter(OLESTR("CodecType"), kCodecTypeEncoding)) &&
           SUCCEEDED(SetParameter(OLESTR("EncoderQuant"), quantiser)) &&
           SUCCEEDED(codec_->put_Height(ClampToLong(f.height))) &&
           SUCCEEDED(codec_->put_Width(ClampToLong(f.width))) &&
           SUCCEEDED(codec_->SetFrameRate(f.frameRate)) && SUCCEEDED(codec_->StartEncoding());
}

bool Mpeg4VideoCoder::PrepareEncoder(VideoFormat& format) {
    if (!codec_) return false;
    // Ends whatever was running, decoding included, before the codec is set up for encoding.
    Stop();
    format_ = &format;
    const Mpeg4EncoderSettings settings = Mpeg4EncoderSettingsFor(format.spatialQuality);
    bool started = SUCCEEDED(SetParameter(OLESTR("ProfileLevel"), kProfileLevel)) &&
                   SUCCEEDED(SetParameter(OLESTR("MotionSearchType"), settings.motionSearch)) &&
                   StartEncoding(settings.quantiser);
    // The one retry follows a successful StopEncoding and repeats the settings made in
    // StartEncoding, not the profile and motion search above. If it fails as well, running_ stays
    // kNone and Encode refuses pictures.
    if (!started) started = SUCCEEDED(codec_->StopEncoding()) && StartEncoding(settings.quantiser);
    if (started) running_ = Running::kEncoding;
    return started;
}

bool Mpeg4VideoCoder::Encode(const std::uint8_t* picture, std::uint32_t size, EncodedFrame& frame) {
    frame = EncodedFrame{};
    if (!codec_ || running_ != Running::kEncoding || !format_) return false;
    // The caller's buffer has to hold the whole picture at the format's current size; a larger one
    // is accepted and its tail ignored.
    const std::uint64_t bytes = std::uint64_t(format_->width) * format_->height * 4;
    if (bytes == 0 || bytes > size) return false;
    // The first dimension of a SAFEARRAY varies fastest in memory, so the order of bytes, columns
    // and rows matches packed 4-byte pixels and a single copy fills the array.
    SAFEARRAYBOUND bounds[3] = {{4, 0}, {format_->width, 0}, {format_->height, 0}};
    SafeArrayPtr input(SafeArrayCreate(VT_UI1, 3, bounds));
    if (!input) return false;
    {
        SafeArrayData data(input.Get());
        if (!data.Get()) return false;
        std::memcpy(data.Get(), picture, static_cast<std::size_t>(bytes));
    }
    SafeArrayPtr output;
    if (FAILED(codec_->Encode(input.Get(), output.Put())) || !output) return false;
    // Frees the raw picture before the buffer for the coded frame is allocated.
    input.Reset();
    LONG width = 0;
    LONG height = 0;
    if (SUCCEEDED(codec_->get_Height(&height)) && SUCCEEDED(codec_->get_Width(&width)) &&
        width > 0 && height > 0) {
        // The codec's size goes back into the caller's format, and the next Encode measures its
        // picture by it. When the codec reports no usable size, the old one stays.
        format_->width = static_cast<std::uint32_t>(width);
        format_->height = static_cast<std::uint32_t>(height);
    }
    const unsigned long long count = SafeArrayElementCount(output.Get());
    // The count has to fit the frame's 32-bit size, and the elements have to be single bytes for
    // the count to be a byte count.
    if (count == 0 || count > 0xFFFFFFFFull || output.Get()->cbElements != 1) return false;
    frame.data = HeapBuffer(static_cast<std::size_t>(count));
    if (!frame.data) return false;
    {
        SafeArrayData data(output.Get());
        if (!data.Get()) return false;
        std::memcpy(frame.data.Get(), data.Get(), static_cast<std::size_t>(count));
    }
    frame.size = static_cast<std::uint32_t>(count);
    // The codec tells intra-coded pictures through "FrameType"; a coded MPEG-4 picture itself
    // begins with a start code, never with the byte 1.
    LONG type = 0;
    // When the parameter cannot be read, the frame is coded all the same and marked as not key.
    frame.key = SUCCEEDED(GetParameter(OLESTR("FrameType"), type)) && type == codecs::kFrameTypeKey;
    return true;
}

}  // namespace

// The encoder settings of a spatial quality q: level = 11 - round(log2 q) (q taken as unsigned),
// held within the five levels; level 1 searches no motion at quantiser 1, level 2 searches small
// diamonds at quantiser 2, levels 3 to 5 make rate-distortion decisions at quantiser level - 2.
Mpeg4EncoderSettings Mpeg4EncoderSettingsFor(std::uint32_t spatialQuality) {
    // A quality of 0 is raised to 1, as log2 of 0 is not finite. Adding 0.5 before the floor
    // rounds to the nearest whole number: 724 gives 9 and 725 gives 10.
    const double i = std::floor(
        std::log2(static_cast<double>(std::max<std::uint32_t>(spatialQuality, 1))) + 0.5);
    // Quality 512 gives 11 - 9 = 2, so {1, 2}; 1024 gives level 1, so {0, 1}; 256 gives level 3,
    // so {4, 1}. Quality 1 would give 11 and is held at 5, so {4, 3}.
    const int level = std::clamp(11 - static_cast<int>(i), 1, 5);
    if (level == 1) return {0, 1};
    if (level == 2) return {1, 2};
    return {4, level - 2};
}

// A null codec is accepted here; PrepareDecoder then raises an error for an existing track and
// PrepareEncoder returns false.
std::unique_ptr<VideoCoder> MakeMpeg4VideoCoder(codecs::VideoCodecComponent* codec) {
    return std::make_unique<Mpeg4VideoCoder>(codec);
}

}  // namespace zep
