/*
 * Holds the fixed tables of decoders and encoders and turns them, once, into the list of
 * components that callers search. The list is built on first use from the entries whose codec
 * libavcodec can supply, followed by the standard compression component. A component handle is the
 * address of a record in that list, so the list must never grow, shrink or be reordered
 * afterwards. Searches walk it in table order and resume after the handle they are given, which is
 * how a caller enumerates several matches.
 */
#include "codec_table.h"

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zep::qt {
namespace {

// Decoders by codec code. Codings with B-frames reorder: their pictures come out in presentation
// order, a few samples late.
constexpr bool kLossy = false;
// Names for the positional flags of CodecEntry, in the order lossless, reorders, threaded. A row
// with kLossy, false, kThreaded is therefore lossy, keeps its picture order and decodes on several
// threads.
constexpr bool kReorders = true;
constexpr bool kThreaded = true;
// The MPEG-2 video family: one decoder under the codes of its many recorders.
constexpr CodecEntry Mpeg2(const char (&code)[5], const char* name) {
    // The array reference of five takes exactly four characters and the terminating null, so a
    // code of another length does not compile. The fields left out keep their defaults: not
    // threaded, and found by codec id.
    return {MakeFourCc(code), AV_CODEC_ID_MPEG2VIDEO, name, kLossy, kReorders};
}

// Row order is the order in which FindComponent offers the decompressors. Codes are matched
// exactly, hence separate rows for "h261" and "H261". Several rows may share one codec id: the raw
// video codes all name the same decoder, so only the code tells their pixel layouts apart.
constexpr CodecEntry kDecoders[] = {
    {MakeFourCc("h263"), AV_CODEC_ID_H263, "H.263", false},
    {MakeFourCc("s263"), AV_CODEC_ID_H263, "H.263", false},
    {MakeFourCc("SVQ1"), AV_CODEC_ID_SVQ1, "Sorenson Video", false},
    {MakeFourCc("SVQ3"), AV_CODEC_ID_SVQ3, "Sorenson Video 3", false},
    {MakeFourCc("tiff"), AV_CODEC_ID_TIFF, "TIFF", true},
    {MakeFourCc("jpeg"), AV_CODEC_ID_MJPEG, "Photo - JPEG", false},
    {MakeFourCc("mjpa"), AV_CODEC_ID_MJPEG, "Motion JPEG A", false},
    {MakeFourCc("mjpb"), AV_CODEC_ID_MJPEGB, "Motion JPEG B", false},
    {MakeFourCc("rle "), AV_CODEC_ID_QTRLE, "Animation", true},
    {MakeFourCc("rpza"), AV_CODEC_ID_RPZA, "Video", false},
    {MakeFourCc("cvid"), AV_CODEC_ID_CINEPAK, "Cinepak", false},
    {MakeFourCc("smc "), AV_CODEC_ID_SMC, "Graphics", false},
    {MakeFourCc("raw "), AV_CODEC_ID_RAWVIDEO, "None", true},
    {MakeFourCc("png "), AV_CODEC_ID_PNG, "PNG", true},
    {MakeFourCc("avc1"), AV_CODEC_ID_H264, "H.264", kLossy, kReorders, kThreaded},
    {MakeFourCc("avc3"), AV_CODEC_ID_H264, "H.264", kLossy, kReorders, kThreaded},
    {MakeFourCc("hvc1"), AV_CODEC_ID_HEVC, "HEVC", kLossy, kReorders, kThreaded},
    {MakeFourCc("hev1"), AV_CODEC_ID_HEVC, "HEVC", kLossy, kReorders, kThreaded},
    {MakeFourCc("apch"), AV_CODEC_ID_PRORES, "Apple ProRes 422 HQ", kLossy, false, kThreaded},
    {MakeFourCc("apcn"), AV_CODEC_ID_PRORES, "Apple ProRes 422", kLossy, false, kThreaded},
    {MakeFourCc("apcs"), AV_CODEC_ID_PRORES, "Apple ProRes 422 LT", kLossy, false, kThreaded},
    {MakeFourCc("apco"), AV_CODEC_ID_PRORES, "Apple ProRes 422 Proxy", kLossy, false, kThreaded},
    {MakeFourCc("ap4h"), AV_CODEC_ID_PRORES, "Apple ProRes 4444", kLossy, false, kThreaded},
    {MakeFourCc("ap4x"), AV_CODEC_ID_PRORES, "Apple ProRes 4444 XQ", kLossy, false, kThreaded},
    {MakeFourCc("dvc "), AV_CODEC_ID_DVVIDEO, "DV - NTSC", false},
    {MakeFourCc("dvcp"), AV_CODEC_ID_DVVIDEO, "DV - PAL", false},
    {MakeFourCc("dvpp"), AV_CODEC_ID_DVVIDEO, "DVCPRO - PAL", false},
    {MakeFourCc("dv5n"), AV_CODEC_ID_DVVIDEO, "DVCPRO50 - NTSC", false},
    {MakeFourCc("dv5p"), AV_CODEC_ID_DVVIDEO, "DVCPRO50 - PAL", false},
    {MakeFourCc("dvh2"), AV_CODEC_ID_DVVIDEO, "DVCPRO HD", false},
    {MakeFourCc("dvh3"), AV_CODEC_ID_DVVIDEO, "DVCPRO HD", false},
    {MakeFourCc("dvh5"), AV_CODEC_ID_DVVIDEO, "DVCPRO HD", false},
    {MakeFourCc("dvh6"), AV_CODEC_ID_DVVIDEO, "DVCPRO HD", false},
    {MakeFourCc("dvhp"), AV_CODEC_ID_DVVIDEO, "DVCPRO HD", false},
    {MakeFourCc("dvhq"), AV_CODEC_ID_DVVIDEO, "DVCPRO HD", false},
    {MakeFourCc("AVdv"), AV_CODEC_ID_DVVIDEO, "DV", false},
    {MakeFourCc("AVd1"), AV_CODEC_ID_DVVIDEO, "DV", false},
    {MakeFourCc("vp09"), AV_CODEC_ID_VP9, "VP9", kLossy, false, kThreaded},
    {MakeFourCc("av01"), AV_CODEC_ID_AV1, "AV1", kLossy, false, kThreaded, "libdav1d"},
    {MakeFourCc("yuv2"), AV_CODEC_ID_RAWVIDEO, "Component Video", true},
    {MakeFourCc("2vuy"), AV_CODEC_ID_RAWVIDEO, "Component Y'CbCr 8-bit 4:2:2", true},
    {MakeFourCc("yuvs"), AV_CODEC_ID_RAWVIDEO, "Component Y'CbCr 8-bit 4:2:2", true},
    {MakeFourCc("v210"), AV_CODEC_ID_V210, "Component Y'CbCr 10-bit 4:2:2", true},
    {MakeFourCc("8BPS"), AV_CODEC_ID_8BPS, "Planar RGB", true},
    {MakeFourCc("tga "), AV_CODEC_ID_TARGA, "TGA", true},
    {MakeFourCc("h261"), AV_CODEC_ID_H261, "H.261", false},
    {MakeFourCc("H261"), AV_CODEC_ID_H261, "H.261", false},
    {MakeFourCc("H263"), AV_CODEC_ID_H263, "H.263", false},
    {MakeFourCc("mjp2"), AV_CODEC_ID_JPEG2000, "JPEG 2000", false},
    {MakeFourCc("icod"), AV_CODEC_ID_AIC, "Apple Intermediate Codec", false},
    Mpeg2("mpg2", "MPEG-2 Video"),
    Mpeg2("m2v1", "MPEG-2 Video"),
    Mpeg2("mp2v", "MPEG-2 Video"),
    // XDCAM (EX, HD, HD422)
    Mpeg2("xdv1", "XDCAM EX"),
    Mpeg2("xdv2", "XDCAM HD"),
    Mpeg2("xdv3", "XDCAM HD"),
    Mpeg2("xdv4", "XDCAM EX"),
    Mpeg2("xdv5", "XDCAM EX"),
    Mpeg2("xdv6", "XDCAM HD"),
    Mpeg2("xdv7", "XDCAM EX"),
    Mpeg2("xdv8", "XDCAM HD"),
    Mpeg2("xdv9", "XDCAM HD"),
    Mpeg2("xdva", "XDCAM EX"),
    Mpeg2("xdvb", "XDCAM EX"),
    Mpeg2("xdvc", "XDCAM HD"),
    Mpeg2("xdvd", "XDCAM HD"),
    Mpeg2("xdve", "XDCAM EX"),
    Mpeg2("xdvf", "XDCAM EX"),
    Mpeg2("xdhd", "XDCAM HD"),
    Mpeg2("xdh2", "XDCAM HD"),
    Mpeg2("xd54", "XDCAM HD422"),
    Mpeg2("xd55", "XDCAM HD422"),
    Mpeg2("xd59", "XDCAM HD422"),
    Mpeg2("xd5a", "XDCAM HD422"),
    Mpeg2("xd5b", "XDCAM HD422"),
    Mpeg2("xd5c", "XDCAM HD422"),
    Mpeg2("xd5d", "XDCAM HD422"),
    Mpeg2("xd5e", "XDCAM HD422"),
    Mpeg2("xd5f", "XDCAM HD422"),
    // HDV
    Mpeg2("hdv1", "HDV"),
    Mpeg2("hdv2", "HDV"),
    Mpeg2("hdv3", "HDV"),
    Mpeg2("hdv4", "HDV"),
    Mpeg2("hdv5", "HDV"),
    Mpeg2("hdv6", "HDV"),
    Mpeg2("hdv7", "HDV"),
    Mpeg2("hdv8", "HDV"),
    Mpeg2("hdv9", "HDV"),
    Mpeg2("hdva", "HDV"),
    // IMX (D-10), intra-only
    Mpeg2("mx3n", "IMX 30"),
    Mpeg2("mx4n", "IMX 40"),
    Mpeg2("mx5n", "IMX 50"),
    Mpeg2("mx3p", "IMX 30"),
    Mpeg2("mx4p", "IMX 40"),
    Mpeg2("mx5p", "IMX 50"),
};

// Rows with a profile give nullptr for the decoder name to reach the encoder fields behind it. The
// profile also makes CompressionSequence::Create leave the data rate to the encoder, where other
// rows get a quantiser from the spatial quality. The final true on "ap4h" makes it choose a pixel
// format with alpha.
constexpr CodecEntry kEncoders[] = {
    {MakeFourCc("h263"), AV_CODEC_ID_H263, "H.263", false},
    {MakeFourCc("SVQ1"), AV_CODEC_ID_SVQ1, "Sorenson Video", false},
    {MakeFourCc("tiff"), AV_CODEC_ID_TIFF, "TIFF", true},
    {MakeFourCc("jpeg"), AV_CODEC_ID_MJPEG, "Photo - JPEG", false},
    {MakeFourCc("png "), AV_CODEC_ID_PNG, "PNG", true},
    // ProRes at the data rate of its profile, 10-bit 4:2:2, and 4:4:4 with 16-bit alpha.
    {MakeFourCc("apcn"), AV_CODEC_ID_PRORES, "Apple ProRes 422", false, false, kThreaded, nullptr,
     "prores_ks", "standard"},
    {MakeFourCc("ap4h"), AV_CODEC_ID_PRORES, "Apple ProRes 4444", false, false, kThreaded, nullptr,
     "prores_ks", "4444", true},
};

// A codec the libavcodec build lacks gets no record, so a search never offers it. Codes in both
// tables, such as "png ", can give two records that differ in type.
std::vector<ComponentRecord> BuildComponents() {
    std::vector<ComponentRecord> records;
    // The loop variable must stay a reference: the record stores its address, which is valid for
    // good only because it points into the static table and not at a copy.
    for (const CodecEntry& entry : kDecoders)
        if (FindDecoder(entry)) records.push_back({kDecompressorType, entry.code, &entry});
    for (const CodecEntry& entry : kEncoders)
        if (FindEncoder(entry)) records.push_back({kCompressorType, entry.code, &entry});
    // Added without a check because it has no codec of its own; code that uses a record must
    // expect a null codec here.
    records.push_back({kStandardCompressionType, kStandardCompressionSubtype, nullptr});
    return records;
}

}  // namespace

// A name takes precedence and has no fallback: "av01" asks for libdav1d and gets null without it,
// even if the build has another AV1 decoder.
const AVCodec* FindDecoder(const CodecEntry& entry) {
    if (entry.decoderName) return avcodec_find_decoder_by_name(entry.decoderName);
    return avcodec_find_decoder(entry.codecId);
}

// The same rule for encoders. CompressionSequence::Create calls it again when a sequence starts,
// except for H.263 sizes that need the H.263 version 2 encoder, which it looks up by id.
const AVCodec* FindEncoder(const CodecEntry& entry) {
    if (entry.encoderName) return avcodec_find_encoder_by_name(entry.encoderName);
    return avcodec_find_encoder(entry.codecId);
}

std::span<ComponentRecord> Components() {
    // Built on the first call, and C++ makes that initialisation happen once even with several
    // threads calling. The span lets callers change records but not resize the vector, so handles
    // stay valid.
    static std::vector<ComponentRecord> records = BuildComponents();
    return records;
}

// Compares addresses and does not read through the handle, so a null or foreign pointer simply
// matches nothing and gives null.
ComponentRecord* FindComponentRecord(Component component) {
    std::span<ComponentRecord> all = Components();
    for (ComponentRecord& record : all)
        if (&record == component) return &record;
    return nullptr;
}

Component FindComponent(Component previous, const ComponentDescription& looking) {
    std::span<ComponentRecord> all = Components();
    std::size_t start = 0;
    if (previous) {
        ComponentRecord* record = FindComponentRecord(previous);
        // An unknown handle ends the search. Starting over from the first record instead could
        // keep a caller's enumeration loop running forever.
        if (!record) return nullptr;
        // The search resumes just behind the previous match: after record 4 it starts at 5. After
        // the last record start equals the size, the loop does not run and the result is null.
        start = static_cast<std::size_t>(record - all.data()) + 1;
    }
    // Records carry no manufacturer, so the request is judged once for all of them: 0 or
    // kVendorZep accepts every record, and any other value makes the loop skip them all and return
    // null.
    bool anyManufacturer =
        looking.componentManufacturer == 0 || looking.componentManufacturer == kVendorZep;
    for (std::size_t i = start; i < all.size(); ++i) {
        const ComponentRecord& r = all[i];
        // A zero type or subtype matches anything. Asking for kCompressorType with subtype 0 walks
        // through the available encoders in table order, one per call, as long as each result is
        // passed back as previous.
        if (looking.componentType && r.type != looking.componentType) continue;
        if (looking.componentSubType && r.subType != looking.componentSubType) continue;
        if (!anyManufacturer) continue;
        return &all[i];
    }
    return nullptr;
}

}  // namespace zep::qt
