#include "coding/bridge_video_coder.h"

#include <algorithm>
#include <limits>

#include "reading/track_access.h"

namespace zep {
namespace {

// Room a decoder may use beyond the picture itself in a store.
constexpr std::size_t kSlack = 4096;

class BridgeVideoCoder final : public VideoCoder {
  public:
    explicit BridgeVideoCoder(QtBridge& bridge) : bridge_(bridge) {}
    ~BridgeVideoCoder() override { Stop(); }

    HRESULT PrepareDecoder(MovieFile& movie, int track) override {
        TrackInfo* info = MutableTrack(movie, track);
        if (!info) return S_FALSE;
        // Some writers leave the description's picture size 0; the track header then tells it.
        VideoFormat format = info->videoFormat;
        if (format.width == 0 || format.height == 0) {
            format.width = info->trackHeader.width;
            format.height = info->trackHeader.height;
        }
        if (format.width == 0 || format.height == 0) return S_FALSE;
        streamBytes_ = std::min(info->totalMediaBytes, movie.File().Size());
        if (!Begin(format)) return S_FALSE;
        if (sizedTrack_ == info) return S_OK;
        // The size the stream codes its pictures at wins over the description's, as for the
        // decoders that report it: taken from the first picture once, and kept as the track's.
        sizedTrack_ = info;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (CodedSize(movie, track, width, height) &&
            (width != format.width || height != format.height)) {
            VideoFormat coded = format;
            coded.width = width;
            coded.height = height;
            if (Begin(coded)) {
                format = coded;
            } else if (!Begin(format)) {
                return S_FALSE;
            }
        }
        info->videoFormat.width = format.width;
        info->videoFormat.height = format.height;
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
    bool Decode(std::uint32_t size, std::int64_t /*sample*/, std::uint8_t* destination,
                std::int32_t destinationWidth, std::int32_t destinationHeight,
                DecodedPicture& picture) override {
        picture = DecodedPicture{};
        if (!sample_ || size > sample_.Size()) return false;
        return Picture(size, destination, destinationWidth, destinationHeight, false, picture);
    }

    bool Drain(std::uint8_t* destination, std::int32_t destinationWidth,
               std::int32_t destinationHeight, DecodedPicture& picture) override {
        picture = DecodedPicture{};
        return Picture(0, destination, destinationWidth, destinationHeight, true, picture);
    }

    void Restart() override { bridge_.RestartDecoding(); }
    bool ReportsPictureTypes() const override { return true; }

    bool PrepareEncoder(VideoFormat& format) override {
        bridge_.SetFormat(format);
        return bridge_.BeginCompression();
    }

    bool Encode(const std::uint8_t* picture, std::uint32_t size, EncodedFrame& frame) override {
        frame = EncodedFrame{};
        bool key = false;
        if (!bridge_.Compress(picture, size, &frame.data, &key)) return false;
        frame.size = static_cast<std::uint32_t>(frame.data.Size());
        frame.key = key;
        return frame.size > 0;
    }

    void Stop() override { bridge_.EndSequence(); }

  private:
    bool Begin(const VideoFormat& format) {
        bridge_.SetFormat(format);
        bridge_.SetStreamBytes(streamBytes_);
        return bridge_.BeginDecompression();
    }

    // Decodes the track's current sample (draining it when the decoder holds it back) and reads
    // the size the stream codes it at; the cursor is put back and decoding starts afresh.
    bool CodedSize(MovieFile& movie, int track, std::uint32_t& width, std::uint32_t& height) {
        const auto at = static_cast<std::int64_t>(movie.Track(track)->cursor.currentSample);
        const std::uint32_t size = movie.NextReadSize(track, 0);
        bool got = false;
        if (size >= 3) {
            const std::span<std::uint8_t> sample = SampleBuffer(size);
            if (sample.size() == size && movie.Read(track, sample, size) == size) {
                DecodedPicture picture;
                got = Picture(size, nullptr, 0, 0, false, picture) ||
                      (picture.heldBack && Picture(0, nullptr, 0, 0, true, picture));
            }
            movie.SeekFrame(track, at);
        }
        bridge_.RestartDecoding();
        return got && bridge_.CodedSize(&width, &height);
    }

    // Decodes size bytes of the sample buffer (or drains) into the destination when it has the
    // picture's size, otherwise into the scratch picture.
    bool Picture(std::uint32_t size, std::uint8_t* destination, std::int32_t destinationWidth,
                 std::int32_t destinationHeight, bool drain, DecodedPicture& picture) {
        const VideoFormat& format = bridge_.Format();
        const std::uint64_t pictureBytes = std::uint64_t(format.width) * format.height * 4;
        if (pictureBytes == 0 || pictureBytes > std::numeric_limits<std::int32_t>::max())
            return false;
        auto decode = [&](std::uint8_t* into, std::uint32_t capacity) {
            const bool got = drain ? bridge_.Drain(into, &capacity)
                                   : bridge_.Decompress(sample_.Get(), size, into, &capacity);
            picture.heldBack = !got && !drain && bridge_.HeldBack();
            picture.intra = got && bridge_.LastPictureIntra();
            return got;
        };
        picture.width = static_cast<std::int32_t>(format.width);
        picture.height = static_cast<std::int32_t>(format.height);
        if (destination && picture.width == destinationWidth &&
            picture.height == destinationHeight) {
            picture.delivered = decode(destination, static_cast<std::uint32_t>(pictureBytes));
            return picture.delivered;
        }
        const std::size_t scratchBytes = static_cast<std::size_t>(pictureBytes) * 2 + kSlack;
        if (scratch_.Size() < scratchBytes) {
            scratch_.Reset();
            scratch_ = HeapBuffer(scratchBytes);
            if (!scratch_) return false;
        }
        if (!decode(scratch_.Get(), static_cast<std::uint32_t>(scratch_.Size()))) return false;
        picture.pixels = scratch_.Get();
        return true;
    }

    QtBridge& bridge_;
    HeapBuffer sample_;   // the next sample to decode
    HeapBuffer scratch_;  // the picture when it does not go straight to the destination
    const TrackInfo* sizedTrack_ = nullptr;  // the track whose coded picture size was taken
    std::uint64_t streamBytes_ = 0;          // the coded bytes of the track being decoded
};

}  // namespace

std::unique_ptr<VideoCoder> MakeBridgeVideoCoder(QtBridge& bridge) {
    return std::make_unique<BridgeVideoCoder>(bridge);
}

}  // namespace zep
