/*
 * Turns bottom-up 32-bit pictures into MPEG-4 frames through libavcodec, one call per picture.
 * Start checks the settings, opens a codec context and allocates one YUV 4:2:0 frame; Encode
 * converts each picture into that frame, sends it and collects its packet in the same call. Encode
 * fails unless Start has succeeded, and Stop drops the context and the frame. Errors leave as
 * exceptions: std::bad_alloc for memory, Fail for the rest.
 */
#include "mpeg4_encoder.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "com_object.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace zep::codecs {
namespace {

// The encoder options of each motion-search effort.
struct MotionEffort {
    const char* motionEstimation;  // "zero" or "epzs"
    int subpelQuality;
    int diamond;
    int compare;  // FF_CMP_*
    const char* macroblockDecision;
    bool fourVectors;
    bool trellis;
};

// Indexed directly by motionSearch, which must therefore be 0 to 6. Later rows search harder and
// cost more time.
const MotionEffort kEfforts[] = {
    {"zero", 0, 0, FF_CMP_SAD, "simple", false, false},
    {"epzs", 2, 0, FF_CMP_SAD, "simple", false, false},
    {"epzs", 4, 0, FF_CMP_SAD, "simple", false, false},
    {"epzs", 8, 1, FF_CMP_SATD, "simple", false, false},
    {"epzs", 8, 2, FF_CMP_SATD, "bits", true, false},
    {"epzs", 8, 2, FF_CMP_SATD, "rd", true, true},
    {"epzs", 10, 4, FF_CMP_SATD, "rd", true, true},
};

}  // namespace

void Mpeg4Encoder::Start(const Mpeg4EncoderSettings& s) {
    // The old encoder goes first and the members are set only at the end, so a Start that throws
    // leaves Started() false.
    Stop();
    // Sizes must be even because 4:2:0 chroma planes have half the width and height.
    if (s.width < 2 || s.height < 2 || s.width > 8192 || s.height > 8192 || (s.width & 1) ||
        (s.height & 1))
        Fail(E_INVALIDARG, "The picture size " + std::to_string(s.width) + " x " +
                               std::to_string(s.height) +
                               " cannot be encoded (even sizes from 2 to 8192).");
    // Written as a negated comparison so that NaN is refused as well.
    if (!(s.frameRate > 0) || s.frameRate > 1000)
        Fail(E_INVALIDARG,
             "The frame rate must be above 0 and at most 1000 before start encoding.");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) Fail(E_FAIL, "This build has no MPEG-4 video encoder.");
    CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c) throw std::bad_alloc();
    // The bound keeps both terms within 65535, the largest time base denominator MPEG-4 can carry;
    // 29.97 becomes 2997/100. A tiny positive rate can round to 0/1, which the next check refuses.
    AVRational rate = av_d2q(s.frameRate, 65535);
    if (rate.num <= 0 || rate.den <= 0) Fail(E_INVALIDARG, "The frame rate cannot be represented.");
    c->width = s.width;
    c->height = s.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = av_inv_q(rate);
    c->framerate = rate;
    // At least one key frame per second of the frame rate.
    c->gop_size = std::max(1, static_cast<int>(std::floor(s.frameRate)));
    // B-frames would make the encoder hold pictures back, and Encode expects a packet for each
    // picture at once.
    c->max_b_frames = 0;
    // Slices coded on threads of their own: one per four macroblock rows, at most eight. The
    // count comes from the picture size alone, so that a picture gives the same bytes on every
    // machine and build, whatever number of threads it runs.
    const int slices = std::clamp((s.height + 15) / 16 / 4, 1, 8);
    // A height of 480 has 30 macroblock rows and gives 7 slices; 1080 has 68 rows, giving 17, cut
    // to 8; 48 gives 0, raised to 1.
    c->slices = slices;
    c->thread_count = slices;
    c->thread_type = FF_THREAD_SLICE;
    // Selects a fixed quantiser instead of a bit rate; libavcodec takes it in lambda units, hence
    // the factor.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = s.quantiser * FF_QP2LAMBDA;
    c->qmin = 1;
    c->qmax = 31;
    // The high four bits are the profile and the low four the level: 0xF4 gives 15 and 4.
    c->profile = s.profileLevel >> 4;
    c->level = s.profileLevel & 0x0F;
    const MotionEffort& effort = kEfforts[s.motionSearch];
    c->me_subpel_quality = effort.subpelQuality;
    c->dia_size = effort.diamond;
    c->me_cmp = effort.compare;
    c->me_sub_cmp = effort.compare;
    if (effort.fourVectors) c->flags |= AV_CODEC_FLAG_4MV;
    av_opt_set(c->priv_data, "motion_est", effort.motionEstimation, 0);
    av_opt_set(c->priv_data, "mbd", effort.macroblockDecision, 0);
    if (effort.trellis) av_opt_set_int(c->priv_data, "trellis", 1, 0);
    int rc = avcodec_open2(c.get(), codec, nullptr);
    if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (rc < 0) Fail(E_FAIL, "The MPEG-4 video encoder refused the settings.");

    FramePtr frame = NewFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = s.width;
    frame->height = s.height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
    context_ = std::move(c);
    frame_ = std::move(frame);
    if (!packet_) packet_ = NewPacket();
    nextPts_ = 0;
}

void Mpeg4Encoder::Stop() {
    context_.reset();
    frame_.reset();
}

std::vector<std::uint8_t> Mpeg4Encoder::Encode(const std::uint8_t* picture, int width, int height,
                                               int quantiser, bool& key) {
    key = false;
    if (!context_) Fail(E_UNEXPECTED, "Start encoding was not called.");
    // The encoder may still hold a reference to the last picture's buffers, for prediction; this
    // gives the frame buffers of its own before they are overwritten.
    if (av_frame_make_writable(frame_.get()) < 0) throw std::bad_alloc();
    if (!converter_.FromBottomUpBgra(picture, width, height, frame_.get()))
        Fail(E_FAIL, "The picture cannot be converted for encoding.");
    // Counts in time base units, one per picture, so timestamps rise steadily from 0 after each
    // Start.
    frame_->pts = nextPts_++;
    frame_->quality = quantiser * FF_QP2LAMBDA;
    // Leaves the choice between key and predicted frame to the encoder.
    frame_->pict_type = AV_PICTURE_TYPE_NONE;
    int rc = avcodec_send_frame(context_.get(), frame_.get());
    if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (rc < 0) Fail(E_FAIL, "The MPEG-4 video encoder failed on the picture.");
    std::vector<std::uint8_t> bytes;
    rc = avcodec_receive_packet(context_.get(), packet_.get());
    if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (rc < 0) Fail(E_FAIL, "The MPEG-4 video encoder gave no frame for the picture.");
    // Copied out before the unref below, which releases the packet's data.
    bytes.assign(packet_->data, packet_->data + packet_->size);
    key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(packet_.get());
    return bytes;
}

}  // namespace zep::codecs
