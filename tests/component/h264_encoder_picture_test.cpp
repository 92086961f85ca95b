// The pictures the H.264 encoder codes, as libavcodec's own H.264 decoder gives them back, against
// libswscale's conversion of the same 32-bit host pictures (bottom row first) to 4:2:0: the same
// BT.601 studio-range luma, chroma within the difference of a 2 x 2 mean against the scaler's
// filter. At a fine quantiser a picture turned over, a chroma plane swapped or misplaced, or rows
// read at the wrong stride fall far below the bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "coding/h264_video_encoder.h"
#include "container/four_cc.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace zep {
namespace {

double Psnr(const std::uint8_t* a, const std::uint8_t* b, int width, int height, int aStride,
            int bStride) {
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = double(a[y * aStride + x]) - b[y * bStride + x];
            sum += d * d;
        }
    const double mse = sum / (double(width) * height);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A host picture, bottom row first: smooth gradients in every channel under hard-edged blocks of
// saturated colour, different in every quarter, so that no turn or mirror of it looks alike.
std::vector<std::uint8_t> HostPicture(int width, int height) {
    std::vector<std::uint8_t> bgra(std::size_t(width) * height * 4);
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;  // the picture's own row, top first
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bgra.data() + (std::size_t(row) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            p[2] = static_cast<std::uint8_t>((x + y) * 127 / (width + height));
            p[3] = 255;
            const int block = (x / 24) + 7 * (y / 16);
            if (block % 3 == 0) {
                p[0] = block & 1 ? 230 : 20;
                p[1] = block & 2 ? 40 : 210;
                p[2] = block & 4 ? 250 : 60;
            }
        }
    }
    return bgra;
}

struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

TEST(H264EncoderPicture, DecodesToTheScalersPlanes) {
    constexpr int kWidth = 176, kHeight = 96;
    std::unique_ptr<VideoEncoder> encoder = MakeH264VideoEncoder();
    VideoFormat format;
    format.codecCode = FourCC("avc1");
    format.width = kWidth;
    format.height = kHeight;
    format.depth = 24;
    format.frameRate = 25;
    format.spatialQuality = 4096;  // the finest quantiser (10)
    ASSERT_EQ(encoder->Prepare(format), S_OK);
    std::vector<std::uint8_t> host = HostPicture(kWidth, kHeight);
    EncodedFrame coded;
    ASSERT_TRUE(encoder->Encode(host.data(), static_cast<std::uint32_t>(host.size()), coded));
    ASSERT_TRUE(coded.key);

    // libavcodec decodes the sample with the description's "avcC" as its configuration.
    std::vector<std::uint8_t> avcc = encoder->DescriptionExtension(coded);
    ASSERT_GT(avcc.size(), 8u);
    ASSERT_EQ(std::memcmp(avcc.data() + 4, "avcC", 4), 0);
    const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
    ASSERT_NE(h264, nullptr);
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context(avcodec_alloc_context3(h264));
    ASSERT_TRUE(context);
    const std::size_t configBytes = avcc.size() - 8;
    context->extradata =
        static_cast<std::uint8_t*>(av_mallocz(configBytes + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(context->extradata, avcc.data() + 8, configBytes);
    context->extradata_size = static_cast<int>(configBytes);
    ASSERT_EQ(avcodec_open2(context.get(), h264, nullptr), 0);
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    ASSERT_EQ(av_new_packet(packet.get(), static_cast<int>(coded.size)), 0);
    std::memcpy(packet->data, coded.data.Get(), coded.size);
    ASSERT_EQ(avcodec_send_packet(context.get(), packet.get()), 0);
    ASSERT_EQ(avcodec_send_packet(context.get(), nullptr), 0);
    std::unique_ptr<AVFrame, FrameDeleter> decoded(av_frame_alloc());
    ASSERT_EQ(avcodec_receive_frame(context.get(), decoded.get()), 0);
    ASSERT_EQ(decoded->width, kWidth);
    ASSERT_EQ(decoded->height, kHeight);
    ASSERT_EQ(decoded->format, AV_PIX_FMT_YUV420P);

    // libswscale's planes of the same picture, read top row first.
    SwsContext* scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight,
                                        AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    ASSERT_NE(scaler, nullptr);
    std::vector<std::uint8_t> y(kWidth * kHeight), u(kWidth * kHeight / 4), v(u.size());
    const std::uint8_t* top = host.data() + std::size_t(kHeight - 1) * kWidth * 4;
    const std::uint8_t* source[1] = {top};
    const int sourceStride[1] = {-kWidth * 4};
    std::uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int strides[3] = {kWidth, kWidth / 2, kWidth / 2};
    sws_scale(scaler, source, sourceStride, 0, kHeight, planes, strides);
    sws_freeContext(scaler);

    const double luma =
        Psnr(decoded->data[0], y.data(), kWidth, kHeight, decoded->linesize[0], kWidth);
    const double cb =
        Psnr(decoded->data[1], u.data(), kWidth / 2, kHeight / 2, decoded->linesize[1], kWidth / 2);
    const double cr =
        Psnr(decoded->data[2], v.data(), kWidth / 2, kHeight / 2, decoded->linesize[2], kWidth / 2);
    EXPECT_GT(luma, 45) << "luma";
    EXPECT_GT(cb, 36) << "Cb";
    EXPECT_GT(cr, 36) << "Cr";
}

}  // namespace
}  // namespace zep
