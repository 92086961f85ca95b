// Owning handles for FFmpeg objects (codec contexts, frames, packets, scalers, resamplers, parsers)
// so that every early return frees them.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace zep::codecs {

struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct ParserDeleter {
    void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserDeleter>;

// New frames and packets; throw std::bad_alloc when FFmpeg cannot allocate them.
FramePtr NewFrame();
PacketPtr NewPacket();

// Keeps FFmpeg from writing its diagnostics (damaged frames and the like) to the host's stderr;
// the components report what matters through their results. Called once before any coding.
void QuietCodecLibraries();

// A copy of bytes in FFmpeg's own allocation with the input padding decoders expect (for
// extradata), or null for size 0. Throws std::bad_alloc.
std::uint8_t* CopyToAvBuffer(const std::uint8_t* data, std::size_t size);

}  // namespace zep::codecs
