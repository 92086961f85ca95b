#include "coding/bridge_video_decoder.h"

#include <algorithm>
#include <limits>

#include "component/component_error.h"
#include "owned_frame.h"
#include "platform/heap_buffer.h"

namespace zep {
namespace {

// Room a decoder may use beyond a sample itself in its buffer.
constexpr std::size_t kSlack = 4096;

class BridgeVideoDecoder final : public VideoDecoder {
  public:
    explicit BridgeVideoDecoder(QtBridge& bridge) : bridge_(bridge) {}
    ~BridgeVideoDecoder() override { bridge_.EndSequence(); }

    HRESULT Prepare(MovieFile& movie, int track, PictureSize& size) override {
        if (!Begin(movie, track))
            return RaiseComponentError(ComponentError::kVideoFormatUnsupported);
        size = {format_.width, format_.height};
        return S_OK;
    }

    std::span<std::uint8_t> SampleBuffer(std::uint32_t size) override {
        const std::size_t wanted = std::size_t(size) * 2 + kSlack;
        if (sample_.Size() < wanted) {
            sample_.Reset();
            sample_ = HeapBuffer(wanted);
        }
        if (!sample_) return {};
        return {sample_.Get(), size};
    }

    // The decoder itself hands pictures out in presentation order.
    bool Decode(std::uint32_t size, std::int64_t sample, std::uint8_t* destination,
                std::int32_t destinationWidth, std::int32_t destinationHeight,
                DecodedPicture& picture) override {
        picture = DecodedPicture{};
        if (given_ >= 0) {
            // Beginning gave the decoder this sample already: it is taken again, not decoded
            // twice. Any other sample starts decoding afresh.
            const bool taken = sample == given_;
            given_ = -1;
            if (taken) {
                picture.heldBack = true;
                return false;
            }
            bridge_.RestartDecoding();
        }
        if (!sample_ || size > sample_.Size()) return false;
        return Picture(size, destination, destinationWidth, destinationHeight, false, picture);
    }

    bool Drain(std::uint8_t* destination, std::int32_t destinationWidth,
               std::int32_t destinationHeight, DecodedPicture& picture) override {
        picture = DecodedPicture{};
        given_ = -1;
        return Picture(0, destination, destinationWidth, destinationHeight, true, picture);
    }

    void Restart() override {
        given_ = -1;
        bridge_.RestartDecoding();
    }
    bool PrimesWithSample() const override { return false; }
    bool ReportsPictureTypes() const override { return true; }
    PictureColours FirstPictureColours() const override { return colours_; }

  private:
    // Begins decoding the track at the size its stream codes its pictures at, which wins over the
    // description's, as for the decoders that report it: taken from the first picture once (a
    // seek prepares again, at that size).
    bool Begin(MovieFile& movie, int track) {
        const TrackInfo* info = movie.Track(track);
        if (!info) return false;
        given_ = -1;
        // Prepared again (a seek): the running sequence starts afresh, its decoder kept.
        if (sized_) return bridge_.RestartDecompression(format_);
        // Some writers leave the description's picture size 0; the track header then tells it.
        format_ = info->videoFormat;
        if (format_.width == 0 || format_.height == 0) {
            format_.width = info->trackHeader.width;
            format_.height = info->trackHeader.height;
        }
        if (format_.width == 0 || format_.height == 0) return false;
        bridge_.SetStreamBytes(std::min(info->totalMediaBytes, movie.File().Size()));
        if (!bridge_.BeginDecompression(format_)) return false;
        sized_ = true;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (CodedSize(movie, track, width, height) &&
            (width != format_.width || height != format_.height)) {
            VideoFormat coded = format_;
            coded.width = width;
            coded.height = height;
            given_ = -1;
            if (bridge_.BeginDecompression(coded)) {
                format_ = coded;
            } else if (!bridge_.BeginDecompression(format_)) {
                return false;
            }
        }
        return true;
    }

    // Decodes the track's current sample and reads the size the stream codes it at; the cursor is
    // put back. A decoder that holds the picture back and tells the size from the sample keeps
    // it (given_: the next Decode of that sample takes it again); otherwise the picture is
    // drained and decoding starts afresh.
    bool CodedSize(MovieFile& movie, int track, std::uint32_t& width, std::uint32_t& height) {
        const auto at = static_cast<std::int64_t>(movie.Track(track)->cursor.currentSample);
        const std::uint32_t size = movie.NextReadSize(track, 0);
        bool got = false;
        if (size >= 3) {
            const std::span<std::uint8_t> sample = SampleBuffer(size);
            if (sample.size() == size && movie.Read(track, sample, size) == size) {
                DecodedPicture picture;
                got = Picture(size, nullptr, 0, 0, false, picture);
                if (!got && picture.heldBack && bridge_.CodedSize(&width, &height)) {
                    bridge_.PictureColours(&colours_.matrix, &colours_.fullRange);
                    movie.SeekFrame(track, at);
                    given_ = at;
                    return true;
                }
                if (!got && picture.heldBack) got = Picture(0, nullptr, 0, 0, true, picture);
                if (got) bridge_.PictureColours(&colours_.matrix, &colours_.fullRange);
            }
            movie.SeekFrame(track, at);
        }
        bridge_.RestartDecoding();
        return got && bridge_.CodedSize(&width, &height);
    }

    // Decodes size bytes of the sample buffer (or drains) into the destination when it has the
    // picture's size, otherwise into the scratch picture; without a destination the picture is
    // decoded and not drawn (nobody sees it: pixels stays null).
    bool Picture(std::uint32_t size, std::uint8_t* destination, std::int32_t destinationWidth,
                 std::int32_t destinationHeight, bool drain, DecodedPicture& picture) {
        const std::uint64_t pictureBytes = std::uint64_t(format_.width) * format_.height * 4;
        if (pictureBytes == 0 || pictureBytes > std::numeric_limits<std::int32_t>::max())
            return false;
        picture.width = static_cast<std::int32_t>(format_.width);
        picture.height = static_cast<std::int32_t>(format_.height);
        if (!destination) {
            const bool got =
                drain ? bridge_.DrainUnseen() : bridge_.DecompressUnseen(sample_.Get(), size);
            picture.heldBack = !got && !drain && bridge_.HeldBack();
            picture.intra = got && bridge_.LastPictureIntra();
            return got;
        }
        auto decode = [&](std::uint8_t* into, std::uint32_t capacity) {
            const bool got = drain ? bridge_.Drain(into, &capacity)
                                   : bridge_.Decompress(sample_.Get(), size, into, &capacity);
            picture.heldBack = !got && !drain && bridge_.HeldBack();
            picture.intra = got && bridge_.LastPictureIntra();
            return got;
        };
        if (picture.width == destinationWidth && picture.height == destinationHeight) {
            picture.delivered = decode(destination, static_cast<std::uint32_t>(pictureBytes));
            return picture.delivered;
        }
        if (!scratch_.Fit(picture.width, picture.height, OwnedFrame::Rows::kPacked)) return false;
        if (!decode(scratch_.Pixels(), static_cast<std::uint32_t>(scratch_.Bytes()))) return false;
        picture.pixels = scratch_.Pixels();
        return true;
    }

    QtBridge& bridge_;
    VideoFormat format_;       // the track's format at the size its pictures decode to
    bool sized_ = false;       // format_ has the stream's picture size
    HeapBuffer sample_;        // the next sample to decode
    OwnedFrame scratch_;       // the picture when it does not go straight to the destination
    PictureColours colours_;   // of the first picture, decoded when decoding first began
    std::int64_t given_ = -1;  // the sample beginning left in the decoder, -1 when none
};

}  // namespace

std::unique_ptr<VideoDecoder> MakeBridgeVideoDecoder(QtBridge& bridge) {
    return std::make_unique<BridgeVideoDecoder>(bridge);
}

}  // namespace zep
