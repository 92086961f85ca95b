// Cutting a run of coded audio into the frames its coding consists of, keeping an incomplete frame
// for the next run. Bytes that cannot begin a frame are skipped, so damaged input resynchronises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zep::codecs {

enum class Framing {
    kWhole,         // the run is passed on as it is (codings whose frames the decoder delimits)
    kFixedBlocks,   // whole blocks of blockBytes each, as many as are complete, in one piece
    kSingleBlocks,  // one block of blockBytes at a time
    kMpegAudio,     // MPEG audio frames found by their headers
    kAdts,          // AAC frames with ADTS headers
    kAmr,           // AMR narrowband storage-format frames (table-of-contents byte first)
};

class AudioFramer {
  public:
    void Configure(Framing framing, std::size_t blockBytes);
    void Reset() {
        pending_.clear();
        start_ = 0;
    }

    void Push(const std::uint8_t* data, std::size_t size);
    // The next complete frame (valid until the next call), or false when none is complete.
    bool Next(const std::uint8_t*& frame, std::size_t& size);

  private:
    std::size_t Available() const { return pending_.size() - start_; }
    const std::uint8_t* Head() const { return pending_.data() + start_; }
    void Compact();

    Framing framing_ = Framing::kWhole;
    std::size_t blockBytes_ = 1;
    std::vector<std::uint8_t> pending_;
    std::size_t start_ = 0;
};

// The length in bytes of the MPEG audio frame whose header starts at p (4 bytes), or 0 when the
// bytes are no valid header. samples receives the frame's sample count per channel.
std::size_t MpegAudioFrameLength(const std::uint8_t* p, int* samples = nullptr,
                                 int* sampleRate = nullptr);

// The length of the ADTS frame starting at p (7 bytes available), or 0.
std::size_t AdtsFrameLength(const std::uint8_t* p);

// The length of the AMR narrowband storage-format frame whose table-of-contents byte is toc
// (including that byte), or 0 for a reserved frame type.
std::size_t AmrFrameLength(std::uint8_t toc);

}  // namespace zep::codecs
