// VideoCodecComponent against ffmpeg: decoding streams made by ffmpeg (with and without B-frames,
// with the configuration in an "esds" or in-band) gives ffmpeg's own pictures; encoding then
// decoding keeps the picture, with key frames where "FrameType" says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "codec_test_support.h"
#include "platform/bstr.h"
#include "platform/variant.h"

namespace zep::test {
namespace {

using namespace zep::codecs;

// The picture size of the fixtures. Every offset into a reference file below is computed from it,
// so the fixtures and these constants must change together.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// 320 * 240 * 4 = 307200 bytes, four for each pixel. The conversion to size_t comes first so that
// the product is computed in that type.
constexpr std::size_t kPictureBytes = std::size_t(kWidth) * kHeight * 4;

// The assertion leaves only this helper, not the calling test: a refused parameter marks the test
// as failed, and the test then runs on.
void SetParameter(VideoCodecComponent* video, const OLECHAR* name, LONG value) {
    Bstr key(name);
    Variant v(value);
    ASSERT_EQ(video->SetParameter(key.Get(), v), S_OK) << TakeErrorText();
}

LONG GetParameter(VideoCodecComponent* video, const OLECHAR* name) {
    Bstr key(name);
    Variant v;
    EXPECT_EQ(video->GetParameter(key.Get(), v.Put()), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    return v.lVal;
}

// Returns a component that is ready for Decode, or null when it could not be created, which is why
// callers assert on it. CodecType 2 selects decoding and is set before StartDecoding, which
// refuses a component set to encoding.
ComPtr<VideoCodecComponent> StartDecoder() {
    ComPtr<VideoCodecComponent> video = CreateVideo();
    if (!video) return video;
    SetParameter(video.Get(), OLESTR("CodecType"), 2);
    EXPECT_EQ(video->StartDecoding(), S_OK);
    return video;
}

struct Decoded {
    Bytes picture;  // empty when the frame gave none
    LONG frameType = 0;
};

// Decodes one frame and reads its type straight afterwards, because "FrameType" describes the most
// recent call. Decode must return S_OK even for a frame that gives no picture; such a frame shows
// as an empty picture, not as an error.
Decoded DecodeOne(VideoCodecComponent* video, const Bytes& frame) {
    SafeArrayPtr in = ByteVector(frame);
    SafeArrayPtr out;
    EXPECT_EQ(video->Decode(in.Get(), out.Put()), S_OK) << TakeErrorText();
    Decoded d;
    d.picture = ArrayBytes(out.Get());
    d.frameType = GetParameter(video, OLESTR("FrameType"));
    if (!d.picture.empty()) {
        // The array has three dimensions, and the first is the byte within a pixel, so its upper
        // bound is 3.
        EXPECT_EQ(SafeArrayGetDim(out.Get()), 3u);
        LONG upper = 0;
        SafeArrayGetUBound(out.Get(), 1, &upper);
        EXPECT_EQ(upper, 3);
    }
    return d;
}

// Puts pictures delivered in decode order into presentation order: a reference picture (I or P)
// is shown after the B-pictures that follow it in decode order.
std::vector<Bytes> PresentationOrder(const std::vector<Decoded>& decoded) {
    std::vector<Bytes> shown;
    // Points into decoded, which stays unchanged during the loop, so the waiting picture is copied
    // only once.
    const Bytes* pending = nullptr;
    for (const Decoded& d : decoded) {
        // Any other type, including one for a frame without a picture, is handled as a reference
        // picture.
        if (d.frameType == kFrameTypeBidirectional) {
            shown.push_back(d.picture);
        } else {
            if (pending) shown.push_back(*pending);
            pending = &d.picture;
        }
    }
    if (pending) shown.push_back(*pending);
    return shown;
}

// Compares pictures with ffmpeg's decode (top-down BGRA) frame by frame.
void ExpectSameAsFfmpeg(const std::vector<Bytes>& pictures, const Bytes& reference) {
    // The sizes are compared before the loop, so a missing or surplus picture fails here and no
    // offset below runs past the reference. Fifty pictures need 50 * 307200 = 15360000 bytes.
    ASSERT_EQ(pictures.size() * kPictureBytes, reference.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_EQ(pictures[i].size(), kPictureBytes) << "picture " << i;
        // The component's rows run bottom-up and ffmpeg's top-down, so the reference is flipped
        // before the two are compared.
        Bytes expected = FlipRows(reference.data() + i * kPictureBytes, kWidth, kHeight);
        double psnr = PicturePsnr(pictures[i].data(), expected.data(), kPictureBytes / 4);
        EXPECT_GE(psnr, 50.0) << "picture " << i;
        // PicturePsnr ignores the fourth byte, so it is looked at separately, on the first pixel
        // of each picture.
        EXPECT_EQ(pictures[i][3], 255) << "fourth byte";
    }
}

TEST(VideoDecode, MatchesFfmpegWithoutBFrames) {
    std::vector<Bytes> frames = SplitMpeg4Frames(ReadFixture("v_ip.m4v"));
    ASSERT_EQ(frames.size(), 50u);
    ComPtr<VideoCodecComponent> video = StartDecoder();
    ASSERT_TRUE(video);
    std::vector<Bytes> pictures;
    // Counts the pictures that equal ffmpeg's in every byte. The count is only recorded as a test
    // property; passing depends on the 50 dB limit.
    std::size_t exact = 0;
    Bytes reference = ReadFixture("v_ip.bgra");
    for (const Bytes& f : frames) {
        Decoded d = DecodeOne(video.Get(), f);
        ASSERT_FALSE(d.picture.empty());
        pictures.push_back(d.picture);
    }
    ExpectSameAsFfmpeg(pictures, reference);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        Bytes expected = FlipRows(reference.data() + i * kPictureBytes, kWidth, kHeight);
        if (pictures[i] == expected) ++exact;
    }
    RecordProperty("BitExactPictures", static_cast<int>(exact));
    // StartDecoder sets no size, so the values read here come from the decoded stream.
    LONG width = 0, height = 0;
    video->get_Width(&width);
    video->get_Height(&height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
}

// "DecodeOnly" 1: frames are decoded without handing their pictures over (empty arrays, the frame
// type and size telling of each), and the pictures after it, asked for again, are ffmpeg's: the
// stream was decoded all along. A frame that gives no picture says so as before.
TEST(VideoDecode, DecodeOnlyDecodesWithoutHandingPicturesOver) {
    std::vector<Bytes> frames = SplitMpeg4Frames(ReadFixture("v_ip.m4v"));
    ASSERT_EQ(frames.size(), 50u);
    ComPtr<VideoCodecComponent> video = StartDecoder();
    ASSERT_TRUE(video);
    // A second decoder gets the same frames with "DecodeOnly" left at 0. It supplies the expected
    // type of each frame and the expected picture of those shown.
    ComPtr<VideoCodecComponent> plain = StartDecoder();
    ASSERT_TRUE(plain);
    EXPECT_EQ(GetParameter(video.Get(), OLESTR("DecodeOnly")), 0);
    const Bytes reference = ReadFixture("v_ip.bgra");
    int shown = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Frames 0 to 6 of each ten are decoded unseen and 7 to 9 are shown. Frame 7 can therefore
        // match only if the unseen frames it builds on were really decoded. Fifty frames give 5 *
        // 3 = 15 shown.
        const bool unseen = i % 10 < 7;  // 7 of every 10 frames decoded only
        SetParameter(video.Get(), OLESTR("DecodeOnly"), unseen ? 1 : 0);
        const Decoded d = DecodeOne(video.Get(), frames[i]);
        const Decoded expected = DecodeOne(plain.Get(), frames[i]);
        EXPECT_EQ(d.frameType, expected.frameType) << "frame " << i;
        EXPECT_NE(d.frameType, kFrameTypeNone) << "frame " << i;
        if (unseen) {
            EXPECT_TRUE(d.picture.empty()) << "frame " << i;
            LONG width = 0;
            // The width is known although no picture was handed over.
            video->get_Width(&width);
            EXPECT_EQ(width, kWidth);
        } else {
            ASSERT_EQ(d.picture.size(), kPictureBytes) << "frame " << i;
            EXPECT_EQ(d.picture, expected.picture) << "frame " << i;
            const Bytes ffmpeg = FlipRows(reference.data() + i * kPictureBytes, kWidth, kHeight);
            EXPECT_GE(PicturePsnr(d.picture.data(), ffmpeg.data(), kPictureBytes / 4), 50.0)
                << "frame " << i;
            ++shown;
        }
    }
    EXPECT_EQ(shown, 15);
    // A frame that does not decode: nothing, with or without pictures.
    SetParameter(video.Get(), OLESTR("DecodeOnly"), 1);
    // Sixty-four bytes of 0x55 hold no start code, so there is nothing to decode. The type must
    // then be kFrameTypeNone, which is what tells this case from a frame decoded unseen, whose
    // picture is empty too.
    const Decoded broken = DecodeOne(video.Get(), Bytes(64, 0x55));
    EXPECT_TRUE(broken.picture.empty());
    EXPECT_EQ(broken.frameType, kFrameTypeNone);
    Bstr key(OLESTR("DecodeOnly"));
    Variant two(LONG{2});
    EXPECT_EQ(video->SetParameter(key.Get(), two), E_INVALIDARG);
    EXPECT_EQ(TakeErrorText(), "\"DecodeOnly\" must be 0 or 1, not 2.");
}

// VideoPictureCopy with "DecodeOnly" 1: no arrays, and each frame's picture, copied into the
// caller's memory, is the one Decode would have handed over, so ffmpeg's (in presentation order
// by the frame types). Nothing is written past the picture.
TEST(VideoDecode, PictureCopyGivesEachFramesPictureWithoutArrays) {
    struct Case {
        const char* stream;
        const char* reference;
    };
    for (const Case& c : {Case{"v_ip.m4v", "v_ip.bgra"}, Case{"v_bf.m4v", "v_bf.bgra"}}) {
        SCOPED_TRACE(c.stream);
        std::vector<Bytes> frames = SplitMpeg4Frames(ReadFixture(c.stream));
        ASSERT_EQ(frames.size(), 50u);
        ComPtr<VideoCodecComponent> video = StartDecoder();
        ASSERT_TRUE(video);
        ComPtr<VideoCodecComponent> plain = StartDecoder();
        ASSERT_TRUE(plain);
        // A second interface of the same object, so CopyPicture works on the frame that Decode
        // handled last.
        ComPtr<VideoPictureCopy> copier;
        ASSERT_EQ(video->QueryInterface(IID_VideoPictureCopy, copier.PutVoid()), S_OK);
        SetParameter(video.Get(), OLESTR("DecodeOnly"), 1);
        std::vector<Decoded> copied;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            Decoded d = DecodeOne(video.Get(), frames[i]);
            EXPECT_TRUE(d.picture.empty()) << "frame " << i;
            // The 64 bytes past the picture are filled with a pattern and left out of the size
            // given to CopyPicture. Any change in them means that it wrote too far.
            Bytes memory(kPictureBytes + 64, 0xA5);
            ASSERT_EQ(copier->CopyPicture(memory.data(), static_cast<ULONG>(kPictureBytes)), S_OK)
                << "frame " << i << ": " << TakeErrorText();
            EXPECT_TRUE(std::all_of(memory.begin() + kPictureBytes, memory.end(),
                                    [](std::uint8_t b) { return b == 0xA5; }))
                << "frame " << i;
            memory.resize(kPictureBytes);
            const Decoded expected = DecodeOne(plain.Get(), frames[i]);
            EXPECT_EQ(memory, expected.picture) << "frame " << i;
            // The copied bytes take the place of the empty picture while the frame type stays, so
            // PresentationOrder can sort these entries like ordinary decoded frames.
            d.picture = memory;
            copied.push_back(d);
        }
        ExpectSameAsFfmpeg(PresentationOrder(copied), ReadFixture(c.reference));
    }
}

// CopyPicture refuses what it cannot do: before decoding, a null or short destination, after a
// frame that gave no picture; a "not coded" VOP copies the picture it repeats.
TEST(VideoDecode, PictureCopyRefusals) {
    std::vector<Bytes> frames = SplitMpeg4Frames(ReadFixture("v_ip.m4v"));
    ASSERT_GE(frames.size(), 3u);
    ComPtr<VideoCodecComponent> video = CreateVideo();
    ASSERT_TRUE(video);
    // The interface is obtained before decoding starts, so the same pointer goes through each
    // state: not started, started without a frame, picture available, broken frame and stopped.
    ComPtr<VideoPictureCopy> copier;
    ASSERT_EQ(video->QueryInterface(IID_VideoPictureCopy, copier.PutVoid()), S_OK);
    Bytes memory(kPictureBytes);
    const auto size = static_cast<ULONG>(kPictureBytes);
    EXPECT_EQ(copier->CopyPicture(memory.data(), size), E_UNEXPECTED);
    EXPECT_EQ(TakeErrorText(), "The last frame decoded gave no picture to copy.");
    SetParameter(video.Get(), OLESTR("CodecType"), 2);
    ASSERT_EQ(video->StartDecoding(), S_OK);
    // Starting is not enough: until a frame has been decoded there is no picture to copy.
    EXPECT_EQ(copier->CopyPicture(memory.data(), size), E_UNEXPECTED);
    const Decoded first = DecodeOne(video.Get(), frames[0]);
    EXPECT_EQ(copier->CopyPicture(nullptr, size), E_POINTER);
    // One byte short is the closest size that must be refused: 307199 against 307200.
    EXPECT_EQ(copier->CopyPicture(memory.data(), size - 1), E_INVALIDARG);
    EXPECT_EQ(TakeErrorText(),
              "The destination holds 307199 bytes, fewer than the picture's "
              "307200.");
    // The refused calls before this one leave the picture available, so a correct call still
    // succeeds.
    ASSERT_EQ(copier->CopyPicture(memory.data(), size), S_OK);
    EXPECT_EQ(memory, first.picture);
    // After the start code come the bits 01 (P-VOP), 0 (no whole second passed), 1 (marker), 00001
    // (time increment), 1 (marker) and 0 (not coded). The rest, 01111, is stuffing up to the end
    // of the byte.
    const Decoded repeated = DecodeOne(video.Get(), Bytes{0, 0, 1, 0xB6, 0x50, 0xCF});
    EXPECT_EQ(repeated.picture, first.picture);
    Bytes again(kPictureBytes);
    ASSERT_EQ(copier->CopyPicture(again.data(), size), S_OK);
    EXPECT_EQ(again, first.picture);
    // A frame that fails to decode also withdraws the earlier picture, so a caller cannot take an
    // old picture for that of the broken frame.
    EXPECT_TRUE(DecodeOne(video.Get(), Bytes(64, 0x55)).picture.empty());
    EXPECT_EQ(copier->CopyPicture(memory.data(), size), E_UNEXPECTED);
    // Stopping ends access to the picture as well, although the component and the copier still
    // exist.
    ASSERT_EQ(video->StopDecoding(), S_OK);
    EXPECT_EQ(copier->CopyPicture(memory.data(), size), E_UNEXPECTED);
}

TEST(VideoDecode, BFramesComeInDecodeOrderWithoutLossOrRepeats) {
    std::vector<Bytes> frames = SplitMpeg4Frames(ReadFixture("v_bf.m4v"));
    ASSERT_EQ(frames.size(), 50u);
    ComPtr<VideoCodecComponent> video = StartDecoder();
    ASSERT_TRUE(video);
    std::vector<Decoded> decoded;
    int bFrames = 0;
    for (const Bytes& f : frames) {
        decoded.push_back(DecodeOne(video.Get(), f));
        ASSERT_FALSE(decoded.back().picture.empty()) << "every call gives the picture of its frame";
        if (decoded.back().frameType == kFrameTypeBidirectional) ++bFrames;
    }
    // Makes sure that the fixture really holds B-frames; without them the reordering would not be
    // tested.
    EXPECT_GT(bFrames, 20);
    EXPECT_EQ(decoded[0].frameType, kFrameTypeKey);
    ExpectSameAsFfmpeg(PresentationOrder(decoded), ReadFixture("v_bf.bgra"));
}

// The sample-description extension of the MP4's "mp4v" entry: everything after its 86 bytes.
Bytes Mp4vExtension(const Bytes& mp4) {
    // Starts at 4 because the four bytes in front of the code are the entry's big-endian size. The
    // entry itself thus begins at i - 4.
    for (std::size_t i = 4; i + 4 <= mp4.size(); ++i) {
        if (std::memcmp(mp4.data() + i, "mp4v", 4) != 0) continue;
        std::size_t size =
            (std::size_t(mp4[i - 4]) << 24) | (mp4[i - 3] << 16) | (mp4[i - 2] << 8) | mp4[i - 1];
        // The order matters: the first two conditions keep the entry inside the file and large
        // enough for an atom header after the 86 bytes, so the comparison reads valid memory. That
        // atom starts at i - 4 + 86 and its code four bytes later, at i + 86. Where the letters
        // "mp4v" occur without passing these checks, the search goes on.
        if (size > 86 + 8 && i - 4 + size <= mp4.size() &&
            std::memcmp(mp4.data() + i + 86, "esds", 4) == 0)
            return Bytes(mp4.begin() + static_cast<std::ptrdiff_t>(i - 4 + 86),
                         mp4.begin() + static_cast<std::ptrdiff_t>(i - 4 + size));
    }
    return {};
}

// The frame without its in-band headers: from the VOP start code on.
Bytes VopOnly(const Bytes& frame) {
    // Finds the first VOP start code, 00 00 01 B6. A frame without one is returned whole.
    for (std::size_t i = 0; i + 4 <= frame.size(); ++i)
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1 && frame[i + 3] == 0xB6)
            return Bytes(frame.begin() + static_cast<std::ptrdiff_t>(i), frame.end());
    return frame;
}

TEST(VideoDecode, ConfigurationFromTheSampleDescription) {
    Bytes extension = Mp4vExtension(ReadFixture("v_bf.mp4"));
    // The first eight bytes are the size and code of the esds atom, and its size is read from
    // bytes 2 and 3 below, so the length has to be checked first. Two bytes are enough for an atom
    // under 65536 bytes.
    ASSERT_GT(extension.size(), 20u) << "the MP4 written by ffmpeg has an esds";
    std::vector<Bytes> frames = SplitMpeg4Frames(ReadFixture("v_bf.m4v"));
    ASSERT_EQ(frames.size(), 50u);
    Bytes reference = ReadFixture("v_bf.bgra");
    // The whole extension (atoms), the esds body alone, and bare headers in front of the frame.
    Bytes esdsBody(extension.begin() + 8, extension.begin() + ((extension[2] << 8) | extension[3]));
    // The headers are what is left when the VOP is taken off the end of the first frame: a frame
    // of 1000 bytes with a VOP of 960 leaves 40.
    Bytes bareHeaders(frames[0].begin(),
                      frames[0].end() - static_cast<std::ptrdiff_t>(VopOnly(frames[0]).size()));
    // Each form of the configuration gets a new decoder, so that one form cannot succeed on what
    // an earlier one set up.
    for (const Bytes& prefix : {extension, esdsBody, bareHeaders}) {
        ComPtr<VideoCodecComponent> video = StartDecoder();
        ASSERT_TRUE(video);
        std::vector<Decoded> decoded;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // The in-band headers are removed from every frame, so the prefix on the first one is
            // the only source of the configuration.
            Bytes input = VopOnly(frames[i]);
            if (i == 0) input.insert(input.begin(), prefix.begin(), prefix.end());
            decoded.push_back(DecodeOne(video.Get(), input));
            ASSERT_FALSE(decoded.back().picture.empty())
                << "frame " << i << ", prefix of " << prefix.size();
        }
        ExpectSameAsFfmpeg(PresentationOrder(decoded), reference);
    }
}

TEST(VideoDecode, Mpeg2VideoNamedByTheEsdsObjectType) {
    Bytes extension = Mp4vExtension(ReadFixture("v_m2v.mp4"));
    ASSERT_GT(extension.size(), 20u);
    std::vector<Bytes> frames = SplitMpeg2Frames(ReadFixture("v_m2v.m2v"));
    ASSERT_EQ(frames.size(), 50u);
    // The decoder is started exactly as for MPEG-4, with no parameter naming MPEG-2, so it has to
    // learn the format from the data it is given.
    ComPtr<VideoCodecComponent> video = StartDecoder();
    ASSERT_TRUE(video);
    std::vector<Decoded> decoded;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Bytes input = frames[i];
        // Only the first frame carries the extension; the decoder must keep what it says for the
        // 49 that follow.
        if (i == 0) input.insert(input.begin(), extension.begin(), extension.end());
        decoded.push_back(DecodeOne(video.Get(), input));
        ASSERT_FALSE(decoded.back().picture.empty()) << "frame " << i;
    }
    ExpectSameAsFfmpeg(PresentationOrder(decoded), ReadFixture("v_m2v.bgra"));
}

// The colours of the sample description: its "colr" comes with the configuration in front of the
// first frame and reaches the decoder, and each picture is converted with the matrix and range it
// then declares. MPEG-4 video says nothing of its colours in its stream, so only the "colr" can
// tell them; MPEG-2 video tags them in its stream too.
TEST(VideoDecode, ColoursOfTheSampleDescription) {
    struct Case {
        const char* movie;
        const char* stream;
        const char* reference;  // ffmpeg's decode of the movie
        // Selects the splitter, since the two formats mark their frames with different start
        // codes.
        bool mpeg2;
    };
    const Case cases[] = {
        {"v_colr709.mov", "v_colr709.m4v", "v_colr709.bgra", false},        // "nclc" BT.709
        {"v_nclx_full.mp4", "v_nclx_full.m4v", "v_nclx_full.bgra", false},  // "nclx", full range
        {"v_m2v_709.mp4", "v_m2v_709.m2v", "v_m2v_709.bgra", true},  // in the stream and the "colr"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        Bytes extension = Mp4vExtension(ReadFixture(c.movie));
        ASSERT_GT(extension.size(), 20u);
        Bytes stream = ReadFixture(c.stream);
        std::vector<Bytes> frames = c.mpeg2 ? SplitMpeg2Frames(stream) : SplitMpeg4Frames(stream);
        ASSERT_EQ(frames.size(), 25u);
        Bytes reference = ReadFixture(c.reference);
        ASSERT_EQ(reference.size(), frames.size() * kPictureBytes);
        ComPtr<VideoCodecComponent> video = StartDecoder();
        ASSERT_TRUE(video);
        // Pictures are compared in the order they are decoded, without PresentationOrder, so these
        // streams must not contain B-frames.
        std::vector<Bytes> pictures;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            Bytes input = frames[i];
            if (i == 0) input.insert(input.begin(), extension.begin(), extension.end());
            pictures.push_back(DecodeOne(video.Get(), input).picture);
        }
        // At least 50 dB (a few blocks of the 32-bit build differ from the native ffmpeg); natively
        // every picture is ffmpeg's, byte for byte. Read with the wrong matrix they are 20-25 dB.
        ExpectSameAsFfmpeg(pictures, reference);
        int exact = 0;
        for (std::size_t i = 0; i < pictures.size(); ++i)
            if (pictures[i] == FlipRows(reference.data() + i * kPictureBytes, kWidth, kHeight))
                ++exact;
        RecordProperty(std::string("BitExactPictures_") + c.stream, exact);
    }
}

TEST(VideoDecode, AFrameThatDoesNotDecodeGivesNothingAndTheNextDecodes) {
    std::vector<Bytes> frames = SplitMpeg4Frames(ReadFixture("v_ip.m4v"));
    ASSERT_GE(frames.size(), 3u);
    ComPtr<VideoCodecComponent> video = StartDecoder();
    ASSERT_TRUE(video);
    EXPECT_FALSE(DecodeOne(video.Get(), frames[0]).picture.empty());
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    Bytes garbage(3000);
    for (auto& b : garbage)
        b = static_cast<std::uint8_t>(random());
    // Breaks up each pair of zeros that has a byte after it: 0 0 1 becomes 0 5 1. A pair in the
    // last two bytes may stay, because a start code needs a third byte.
    for (std::size_t i = 0; i + 2 < garbage.size(); ++i)
        if (garbage[i] == 0 && garbage[i + 1] == 0) garbage[i + 1] = 5;  // no start codes
    Decoded bad = DecodeOne(video.Get(), garbage);
    EXPECT_TRUE(bad.picture.empty());
    EXPECT_EQ(bad.frameType, kFrameTypeNone);
    // An empty frame is no error either: DecodeOne still expects S_OK, just without a picture.
    EXPECT_TRUE(DecodeOne(video.Get(), Bytes{}).picture.empty());
    // Compared with ffmpeg's second picture, at offset kPictureBytes, which shows that the two
    // failed calls left the decoder able to go on with the stream.
    Decoded next = DecodeOne(video.Get(), frames[1]);
    ASSERT_EQ(next.picture.size(), kPictureBytes);
    Bytes reference = ReadFixture("v_ip.bgra");
    Bytes expected = FlipRows(reference.data() + kPictureBytes, kWidth, kHeight);
    EXPECT_GE(PicturePsnr(next.picture.data(), expected.data(), kPictureBytes / 4), 50.0);
}

TEST(VideoDecode, ANotCodedVopRepeatsThePreviousPicture) {
    std::vector<Bytes> frames = SplitMpeg4Frames(ReadFixture("v_ip.m4v"));
    ASSERT_GE(frames.size(), 4u);
    ComPtr<VideoCodecComponent> video = StartDecoder();
    ASSERT_TRUE(video);
    // Three frames are decoded first, so the picture to be repeated is the third and not simply
    // the one the stream began with.
    Decoded last;
    for (int i = 0; i < 3; ++i)
        last = DecodeOne(video.Get(), frames[i]);
    ASSERT_EQ(last.picture.size(), kPictureBytes);
    // A P-VOP header with vop_coded 0 (5 time-increment bits for the stream's 25 ticks a second).
    Decoded repeated = DecodeOne(video.Get(), Bytes{0, 0, 1, 0xB6, 0x50, 0xCF});
    EXPECT_EQ(repeated.picture, last.picture);
    // The repeated picture is reported with the type in its own VOP header, which is P.
    EXPECT_EQ(repeated.frameType, kFrameTypePredicted);
    // The stream goes on from the same reference picture.
    Decoded next = DecodeOne(video.Get(), frames[3]);
    Bytes reference = ReadFixture("v_ip.bgra");
    Bytes expected = FlipRows(reference.data() + 3 * kPictureBytes, kWidth, kHeight);
    ASSERT_EQ(next.picture.size(), kPictureBytes);
    EXPECT_GE(PicturePsnr(next.picture.data(), expected.data(), kPictureBytes / 4), 50.0);
}

TEST(VideoDecode, RefusesToDecodeBeforeStart) {
    ComPtr<VideoCodecComponent> video = CreateVideo();
    ASSERT_TRUE(video);
    SafeArrayPtr in = ByteVector(Bytes{0, 0, 1, 0xB6});
    SafeArrayPtr out;
    EXPECT_EQ(video->Decode(in.Get(), out.Put()), E_UNEXPECTED);
    EXPECT_EQ(TakeErrorText(), "Start decoding must be called before decode.");
    // The refused call must leave the output array null.
    EXPECT_FALSE(out);
    // CodecType 1 is encoding, so StartDecoding has to refuse, with a message that names the
    // parameter at fault.
    SetParameter(video.Get(), OLESTR("CodecType"), 1);
    EXPECT_EQ(video->StartDecoding(), E_UNEXPECTED);
    EXPECT_NE(TakeErrorText().find("CodecType"), std::string::npos);
}

// Returns an encoder that is ready for pictures, always with a stream size of kWidth x kHeight, or
// null when the component could not be created. All settings are made before StartEncoding. A test
// that needs another stream size has to set up its own component.
ComPtr<VideoCodecComponent> StartEncoder(LONG quantiser, LONG motion = 4, LONG profileLevel = 244,
                                         double rate = 25) {
    ComPtr<VideoCodecComponent> video = CreateVideo();
    if (!video) return video;
    SetParameter(video.Get(), OLESTR("ProfileLevel"), profileLevel);
    SetParameter(video.Get(), OLESTR("MotionSearchType"), motion);
    SetParameter(video.Get(), OLESTR("CodecType"), 1);
    SetParameter(video.Get(), OLESTR("EncoderQuant"), quantiser);
    EXPECT_EQ(video->put_Height(kHeight), S_OK);
    EXPECT_EQ(video->put_Width(kWidth), S_OK);
    EXPECT_EQ(video->SetFrameRate(rate), S_OK);
    EXPECT_EQ(video->StartEncoding(), S_OK) << TakeErrorText();
    return video;
}

// Takes bottom-up rows, so ffmpeg's pictures must go through FlipRows first. The frame type is
// read directly after Encode because it describes the latest frame.
Bytes EncodeOne(VideoCodecComponent* video, const std::uint8_t* bottomUp, int width, int height,
                LONG& frameType) {
    SafeArrayPtr picture = PictureArray(bottomUp, width, height);
    SafeArrayPtr out;
    EXPECT_EQ(video->Encode(picture.Get(), out.Put()), S_OK) << TakeErrorText();
    frameType = GetParameter(video, OLESTR("FrameType"));
    return ArrayBytes(out.Get());
}

// The length is checked first, so a frame shorter than the prefix gives false and is not read past
// its end.
bool StartsWith(const Bytes& b, std::initializer_list<std::uint8_t> prefix) {
    return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
}

TEST(VideoEncode, RoundTripsPerQuantiserWithKeyFramesEverySecond) {
    Bytes source = ReadFixture("src_320x240.bgra");
    ASSERT_EQ(source.size(), 30 * kPictureBytes);
    // Higher than any quality expected here, so the first quantiser passes the comparison with its
    // predecessor.
    double previousPsnr = 1000;
    for (LONG quantiser : {1, 2, 4, 8, 16, 31}) {
        SCOPED_TRACE("quantiser " + std::to_string(quantiser));
        // The motion search varies too: quantiser 1 uses type 0, quantiser 2 uses type 1 and the
        // others use type 4.
        ComPtr<VideoCodecComponent> encoder =
            StartEncoder(quantiser, quantiser <= 2 ? quantiser - 1 : 4);
        ASSERT_TRUE(encoder);
        ComPtr<VideoCodecComponent> decoder = StartDecoder();
        Bytes stream, types;
        // Holds the lowest PSNR of the 30 pictures, so one bad picture cannot hide behind a good
        // average.
        double worst = 1000;
        int sinceKey = 0;
        for (int i = 0; i < 30; ++i) {
            Bytes picture = FlipRows(source.data() + i * kPictureBytes, kWidth, kHeight);
            LONG type = 0;
            Bytes frame = EncodeOne(encoder.Get(), picture.data(), kWidth, kHeight, type);
            ASSERT_FALSE(frame.empty());
            EXPECT_TRUE(type == kFrameTypeKey || type == kFrameTypePredicted);
            if (i == 0) {
                EXPECT_EQ(type, kFrameTypeKey);
            }
            // Key frames carry the stream headers in-band; other frames are raw VOPs.
            if (type == kFrameTypeKey) {
                // 00 00 01 B0 starts the VOS, and the next byte is the profile and level: 244, the
                // default of StartEncoder.
                EXPECT_TRUE(StartsWith(frame, {0, 0, 1, 0xB0, 244}))
                    << "VOS with the profile and level";
                sinceKey = 0;
            } else {
                EXPECT_TRUE(StartsWith(frame, {0, 0, 1, 0xB6}));
                // Allows at most 24 predicted frames in a row, so key frames are no more than 25
                // frames apart, which is one second at 25 frames a second. With 30 pictures, at
                // least one key frame must follow the first.
                EXPECT_LT(++sinceKey, 25) << "a key frame at least every second";
            }
            stream.insert(stream.end(), frame.begin(), frame.end());
            // Stores the type as one text character for each frame, in the order of the frames in
            // the stream.
            types.push_back(static_cast<std::uint8_t>('0' + type));
            Decoded d = DecodeOne(decoder.Get(), frame);
            ASSERT_EQ(d.picture.size(), kPictureBytes);
            EXPECT_EQ(d.frameType, type);
            worst =
                std::min(worst, PicturePsnr(d.picture.data(), picture.data(), kPictureBytes / 4));
        }
        LONG width = 0, height = 0;
        encoder->get_Width(&width);
        encoder->get_Height(&height);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        // Half a decibel of slack, since a coarser quantiser may do slightly better on a single
        // picture: after a worst value of 34.0, the next may reach 34.5.
        EXPECT_LE(worst, previousPsnr + 0.5) << "quality falls as the quantiser rises";
        const double floor = quantiser == 1    ? 36
                             : quantiser == 2  ? 34
                             : quantiser == 4  ? 32
                             : quantiser == 8  ? 28
                             : quantiser == 16 ? 24
                                               : 21;
        EXPECT_GE(worst, floor);
        previousPsnr = worst;
        // Hundredths of a decibel, because the property is an integer: 36.27 dB is recorded as
        // 3627.
        RecordProperty("PsnrQuantiser" + std::to_string(quantiser), static_cast<int>(worst * 100));
        // The stream and its frame types, for the check with ffmpeg and ffprobe after this test.
        WriteOutput("ours_q" + std::to_string(quantiser) + ".m4v", stream);
        WriteOutput("ours_q" + std::to_string(quantiser) + ".types", types);
        EXPECT_EQ(encoder->StopEncoding(), S_OK);
    }
}

TEST(VideoEncode, ProfileLevelAndOtherSizes) {
    Bytes source = ReadFixture("src_320x240.bgra");
    ASSERT_GE(source.size(), kPictureBytes);
    Bytes picture = FlipRows(source.data(), kWidth, kHeight);
    // Quantiser 3, motion search 0, profile and level 3, and a frame rate that is not a whole
    // number.
    ComPtr<VideoCodecComponent> encoder = StartEncoder(3, 0, 3, 12.5);
    ASSERT_TRUE(encoder);
    LONG type = 0;
    Bytes first = EncodeOne(encoder.Get(), picture.data(), kWidth, kHeight, type);
    EXPECT_TRUE(StartsWith(first, {0, 0, 1, 0xB0, 3}));
    // A picture of another size is scaled to the stream's size.
    Bytes grey(std::size_t(160) * 120 * 4, 128);
    Bytes second = EncodeOne(encoder.Get(), grey.data(), 160, 120, type);
    ComPtr<VideoCodecComponent> decoder = StartDecoder();
    ASSERT_TRUE(decoder);
    // The first frame must be decoded before the second, which may be predicted from it.
    ASSERT_EQ(DecodeOne(decoder.Get(), first).picture.size(), kPictureBytes);
    Decoded scaled = DecodeOne(decoder.Get(), second);
    ASSERT_EQ(scaled.picture.size(), kPictureBytes);
    // The pixel at column 160 of row 120, at byte (120 * 320 + 160) * 4 = 154240. The grey picture
    // is uniform, so scaling cannot change its value; the tolerance of 6 covers the loss from
    // colour conversion and coding.
    std::size_t centre = (std::size_t(kHeight / 2) * kWidth + kWidth / 2) * 4;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(scaled.picture[centre + c], 128, 6);
}

TEST(VideoEncode, SizesThatAreNoMultipleOfSixteenRoundTrip) {
    // Rows of such widths end inside a group of pixels that vector code handles at once.
    const int width = 322, height = 242;
    // The three colours change at different rates along the rows and columns, so shifted rows or
    // mixed-up channels lower the PSNR. The byte conversion wraps, for example x = 300 to 44,
    // which adds hard edges to the gradients.
    Bytes picture(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = picture.data() + (std::size_t(y) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x + y);
            p[3] = 255;
        }
    // StartEncoder would impose 320 x 240, so this component is set up by hand. Both sides are
    // even, as the encoder demands, and leave 2 when divided by 16: 322 = 20 * 16 + 2 and 242 = 15
    // * 16 + 2.
    ComPtr<VideoCodecComponent> encoder = CreateVideo();
    ASSERT_TRUE(encoder);
    SetParameter(encoder.Get(), OLESTR("EncoderQuant"), 2);
    encoder->put_Width(width);
    encoder->put_Height(height);
    encoder->SetFrameRate(25);
    ASSERT_EQ(encoder->StartEncoding(), S_OK) << TakeErrorText();
    ComPtr<VideoCodecComponent> decoder = StartDecoder();
    ASSERT_TRUE(decoder);
    // The same picture is encoded three times, so the frames after the first key frame are covered
    // as well.
    for (int i = 0; i < 3; ++i) {
        LONG type = 0;
        Decoded d =
            DecodeOne(decoder.Get(), EncodeOne(encoder.Get(), picture.data(), width, height, type));
        ASSERT_EQ(d.picture.size(), picture.size());
        EXPECT_GE(PicturePsnr(d.picture.data(), picture.data(), picture.size() / 4), 30.0);
    }
    // The decoder reports the true width, not one rounded up to whole blocks of 16.
    LONG w = 0;
    decoder->get_Width(&w);
    EXPECT_EQ(w, width);
}

TEST(VideoEncode, ParametersAreCheckedAndFrameTypeIsReadOnly) {
    ComPtr<VideoCodecComponent> video = CreateVideo();
    ASSERT_TRUE(video);
    struct Case {
        const OLECHAR* name;
        LONG value;
        const char* message;
    };
    const Case cases[] = {
        {OLESTR("EncoderQuant"), 0, "\"EncoderQuant\" must be 1..31, not 0."},
        {OLESTR("EncoderQuant"), 32, "\"EncoderQuant\" must be 1..31, not 32."},
        {OLESTR("MotionSearchType"), 7, "\"MotionSearchType\" must be 0..6, not 7."},
        {OLESTR("ProfileLevel"), 256, "\"ProfileLevel\" must be 0..255, not 256."},
        {OLESTR("CodecType"), 3, "\"CodecType\" must be 1 (encoding) or 2 (decoding), not 3."},
        {OLESTR("FrameType"), 1, "\"FrameType\" is read-only."},
    };
    // The numeric cases use values just outside the allowed range. The message has to match in
    // full, including the value that was refused.
    for (const Case& c : cases) {
        Bstr key(c.name);
        Variant v(c.value);
        EXPECT_EQ(video->SetParameter(key.Get(), v), E_INVALIDARG);
        EXPECT_EQ(TakeErrorText(), c.message);
    }
    // Parameter names are matched without regard to case.
    SetParameter(video.Get(), OLESTR("encoderquant"), 7);
    EXPECT_EQ(GetParameter(video.Get(), OLESTR("EncoderQuant")), 7);
    Bstr key(OLESTR("EncoderQuant"));
    // A number given as text is converted: "9" is stored as the integer 9, and GetParameter
    // returns it as VT_I4.
    Variant text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(OLESTR("9"));
    EXPECT_EQ(video->SetParameter(key.Get(), text), S_OK);
    EXPECT_EQ(GetParameter(video.Get(), OLESTR("EncoderQuant")), 9);
    // Encoding needs a size and refuses odd ones.
    EXPECT_EQ(video->StartEncoding(), E_INVALIDARG);
    // An odd width is accepted by the setter and refused only by StartEncoding, whose message
    // gives the full size. A width of 0, below, is refused by the setter at once.
    video->put_Width(321);
    video->put_Height(240);
    EXPECT_EQ(video->StartEncoding(), E_INVALIDARG);
    EXPECT_NE(TakeErrorText().find("321 x 240"), std::string::npos);
    EXPECT_EQ(video->SetFrameRate(0), E_INVALIDARG);
    EXPECT_EQ(video->put_Width(0), E_INVALIDARG);
    SafeArrayPtr out;
    // The picture itself is valid, so the refusal can only come from the missing start: both calls
    // of StartEncoding above failed and left the component not encoding.
    Bytes picture(kPictureBytes);
    SafeArrayPtr in = PictureArray(picture.data(), kWidth, kHeight);
    EXPECT_EQ(video->Encode(in.Get(), out.Put()), E_UNEXPECTED);
    EXPECT_EQ(TakeErrorText(), "Start encoding must be called before encode.");
}

}  // namespace
}  // namespace zep::test
