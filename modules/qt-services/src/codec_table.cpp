#include "codec_table.h"

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zep::qt {
namespace {

// Decoders by codec code. "avc1" streams are decoded without frame reordering (one sample, one
// picture), which serves streams without B-frames.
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
    {MakeFourCc("avc1"), AV_CODEC_ID_H264, "H.264", false},
};

constexpr CodecEntry kEncoders[] = {
    {MakeFourCc("h263"), AV_CODEC_ID_H263, "H.263", false},
    {MakeFourCc("SVQ1"), AV_CODEC_ID_SVQ1, "Sorenson Video", false},
    {MakeFourCc("tiff"), AV_CODEC_ID_TIFF, "TIFF", true},
    {MakeFourCc("jpeg"), AV_CODEC_ID_MJPEG, "Photo - JPEG", false},
    {MakeFourCc("png "), AV_CODEC_ID_PNG, "PNG", true},
};

std::vector<ComponentRecord> BuildComponents() {
    std::vector<ComponentRecord> records;
    for (const CodecEntry& entry : kDecoders)
        if (avcodec_find_decoder(entry.codecId))
            records.push_back({kDecompressorType, entry.code, &entry});
    for (const CodecEntry& entry : kEncoders)
        if (avcodec_find_encoder(entry.codecId))
            records.push_back({kCompressorType, entry.code, &entry});
    records.push_back({kStandardCompressionType, kStandardCompressionSubtype, nullptr});
    return records;
}

}  // namespace

std::span<ComponentRecord> Components() {
    static std::vector<ComponentRecord> records = BuildComponents();
    return records;
}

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
        if (!record) return nullptr;
        start = static_cast<std::size_t>(record - all.data()) + 1;
    }
    bool anyManufacturer =
        looking.componentManufacturer == 0 || looking.componentManufacturer == kVendorZep;
    for (std::size_t i = start; i < all.size(); ++i) {
        const ComponentRecord& r = all[i];
        if (looking.componentType && r.type != looking.componentType) continue;
        if (looking.componentSubType && r.subType != looking.componentSubType) continue;
        if (!anyManufacturer) continue;
        return &all[i];
    }
    return nullptr;
}

}  // namespace zep::qt
