/*
 * Cuts pushed bytes into coded frames by reading the length out of each frame's header. Push
 * appends to one buffer, and Next hands out pointers into it while moving a read offset forward,
 * so bytes are copied once and an unfinished frame stays for the next run. Push may move the
 * buffer, so frames must be used up before pushing again. The three length functions need no
 * framer and return 0 for a header they reject.
 */
#include "audio_framer.h"

namespace zep::codecs {
namespace {

// A run of bytes without any frame start is dropped once it grows this long.
constexpr std::size_t kMaximumPending = 1 << 20;

// Bit rates in kbit/s by the header's four-bit index. The zeros at both ends are never looked up,
// because indexes 0 and 15 are rejected first.
const int kMpeg1Layer3Rates[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                   112, 128, 160, 192, 224, 256, 320, 0};
const int kMpeg1Layer2Rates[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                   128, 160, 192, 224, 256, 320, 384, 0};
const int kMpeg1Layer1Rates[16] = {0,   32,  64,  96,  128, 160, 192, 224,
                                   256, 288, 320, 352, 384, 416, 448, 0};
const int kMpeg2Layer1Rates[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                   128, 144, 160, 176, 192, 224, 256, 0};
const int kMpeg2Layer23Rates[16] = {0,  8,  16, 24,  32,  40,  48,  56,
                                    64, 80, 96, 112, 128, 144, 160, 0};
const int kMpegSampleRates[3] = {44100, 48000, 32000};

}  // namespace

std::size_t MpegAudioFrameLength(const std::uint8_t* p, int* samples, int* sampleRate) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    int version = (p[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    int layer = (p[1] >> 1) & 3;    // 1: III, 2: II, 3: I
    int bitrateIndex = p[2] >> 4;
    int rateIndex = (p[2] >> 2) & 3;
    int padding = (p[2] >> 1) & 1;
    // Index 0 is the free format, whose length the header does not give. Rate index 3 must be
    // refused here because it would read past the three-entry rate table.
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    bool mpeg1 = version == 3;
    // The later versions halve and quarter the MPEG-1 rates: 44100 becomes 22050, then 11025.
    int rate = kMpegSampleRates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
    int kbit;
    if (layer == 3)
        kbit = mpeg1 ? kMpeg1Layer1Rates[bitrateIndex] : kMpeg2Layer1Rates[bitrateIndex];
    else if (layer == 2)
        kbit = mpeg1 ? kMpeg1Layer2Rates[bitrateIndex] : kMpeg2Layer23Rates[bitrateIndex];
    else
        kbit = mpeg1 ? kMpeg1Layer3Rates[bitrateIndex] : kMpeg2Layer23Rates[bitrateIndex];
    std::size_t length;
    int count;
    if (layer == 3) {
        length = static_cast<std::size_t>((12 * kbit * 1000 / rate + padding) * 4);
        count = 384;
    } else if (layer == 2 || mpeg1) {
        // 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with the padding bit.
        length = static_cast<std::size_t>(144 * kbit * 1000 / rate + padding);
        count = 1152;
    } else {
        // Layer III of the later versions carries half the samples per frame, hence half the
        // factor.
        length = static_cast<std::size_t>(72 * kbit * 1000 / rate + padding);
        count = 576;
    }
    if (samples) *samples = count;
    if (sampleRate) *sampleRate = rate;
    return length >= 4 ? length : 0;
}

std::size_t AdtsFrameLength(const std::uint8_t* p) {
    // The mask tests the sync bits and the two layer bits, which are 0 in ADTS; the version and
    // checksum bits may take either value.
    if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return 0;
    if (((p[2] >> 2) & 0x0F) > 12) return 0;  // sampling frequency index
    // Thirteen bits spread over three bytes and counting the header too: low bits 0, then 0x2E and
    // 0xE0, give 46 * 8 + 7 = 375.
    std::size_t length = (std::size_t(p[3] & 0x03) << 11) | (std::size_t(p[4]) << 3) | (p[5] >> 5);
    std::size_t header = (p[1] & 0x01) ? 7 : 9;
    return length > header ? length : 0;
}

std::size_t AmrFrameLength(std::uint8_t toc) {
    // Payload bytes by frame type. A byte of 0x3C is type 7, so 1 + 31 = 32 bytes; type 15 is the
    // lone leading byte.
    static const std::size_t kBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};
    int type = (toc >> 3) & 0x0F;
    if ((toc & 0x83) != 0) return 0;  // follow bit and padding bits are 0 in storage format
    if (type >= 9 && type <= 14) return 0;
    return 1 + kBytes[type];
}

void AudioFramer::Configure(Framing framing, std::size_t blockBytes) {
    framing_ = framing;
    // A block size of 0 would divide by zero in Next, or yield empty blocks forever.
    blockBytes_ = blockBytes ? blockBytes : 1;
    Reset();
}

void AudioFramer::Compact() {
    if (start_ == 0) return;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
}

void AudioFramer::Push(const std::uint8_t* data, std::size_t size) {
    Compact();
    // Tested before the new run is added, so only leftovers are dropped, however large the run
    // itself is.
    if (pending_.size() > kMaximumPending) pending_.clear();
    pending_.insert(pending_.end(), data, data + size);
}

bool AudioFramer::Next(const std::uint8_t*& frame, std::size_t& size) {
    for (;;) {
        std::size_t available = Available();
        const std::uint8_t* head = Head();
        if (available == 0) return false;
        std::size_t length = 0;
        switch (framing_) {
            case Framing::kWhole:
                length = available;
                break;
            case Framing::kFixedBlocks:
                // With blocks of 4 bytes, 10 available bytes yield 8 and leave 2 waiting.
                length = available - available % blockBytes_;
                if (length == 0) return false;
                break;
            case Framing::kSingleBlocks:
                if (available < blockBytes_) return false;
                length = blockBytes_;
                break;
            case Framing::kMpegAudio:
            case Framing::kAdts: {
                const std::size_t headerBytes = framing_ == Framing::kAdts ? 7 : 4;
                if (available < headerBytes) return false;
                length =
                    framing_ == Framing::kAdts ? AdtsFrameLength(head) : MpegAudioFrameLength(head);
                bool valid = length != 0;
                // With too few bytes for a following header, the frame's own header suffices;
                // otherwise the last frame of a stream would never come out.
                if (valid && available >= length + headerBytes) {
                    // A header is trusted when the next frame's header follows where it says.
                    std::size_t next = framing_ == Framing::kAdts
                                           ? AdtsFrameLength(head + length)
                                           : MpegAudioFrameLength(head + length);
                    if (next == 0 || head[length + 1] != head[1]) valid = false;
                }
                if (!valid) {
                    // Moves one byte on and searches again, so a false sync costs no more than
                    // that byte.
                    ++start_;
                    continue;
                }
                if (available < length) return false;
                break;
            }
            case Framing::kAmr:
                length = AmrFrameLength(head[0]);
                if (length == 0) {
                    ++start_;
                    continue;
                }
                if (available < length) return false;
                break;
        }
        frame = head;
        size = length;
        start_ += length;
        return true;
    }
}

}  // namespace zep::codecs
