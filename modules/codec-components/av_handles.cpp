/*
 * Wraps FFmpeg's allocators so that a failed allocation surfaces as std::bad_alloc instead of a
 * null result.
 */
#include "av_handles.h"

#include <cstring>
#include <mutex>
#include <new>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace zep::codecs {

void QuietCodecLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

FramePtr NewFrame() {
    FramePtr f(av_frame_alloc());
    if (!f) throw std::bad_alloc();
    return f;
}

PacketPtr NewPacket() {
    PacketPtr p(av_packet_alloc());
    if (!p) throw std::bad_alloc();
    return p;
}

std::uint8_t* CopyToAvBuffer(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return nullptr;
    // Zeroed memory leaves the padding behind the copied bytes at 0. The caller owns the buffer
    // and must release it through FFmpeg's allocator, not delete.
    auto* buffer = static_cast<std::uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!buffer) throw std::bad_alloc();
    std::memcpy(buffer, data, size);
    return buffer;
}

}  // namespace zep::codecs
