// Movies written from recorded sample streams (video and sound packets of ffmpeg- and
// GStreamer-made movies), read back by our reader byte for byte. Each movie is left in the build
// folder with what it must hold (NAME.expect.json), for the reference readers (ffprobe, GStreamer,
// libquicktime) that check_written.py runs over them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "container/colour_description.h"
#include "container/four_cc.h"
#include "recorded_streams.h"
#include "writer_test_support.h"

namespace zep::test {
namespace {

enum class Feed { kPackets, kAdtsRuns, kRuns };  // how the sound packets reach AddSample

struct SoundSource {
    const char* movie;
    int stream;
    WaveFormat format;  // extra of AAC: taken from the source movie
    Feed feed;
    bool packetised;  // ffprobe lists one packet per coded frame
};

// How a movie is laid out: the header last, or first in space kept for it (headerReserve bytes).
struct Layout {
    const char* extension = ".mov";
    bool headerFirst = false;
    std::uint32_t headerReserve = 0;
    bool colour = false;           // the video tagged as coded from RGB with BT.601 at studio range
    const char* sameAs = nullptr;  // the movie of the same samples written with the header last
};

struct ReferenceCase {
    const char* name;
    const char* videoMovie;
    int videoStream;
    SoundSource sound;
    Layout layout = {};
};

std::vector<ReferenceCase> Cases() {
    return {
        {"w_mp4v_aac",
         "ff_mov_mp4v_aac.mov",
         0,
         {"ff_mov_mp4v_aac.mov", 1, Wave(0xA106, 2, 44100, 16), Feed::kAdtsRuns, true}},
        {"w_mp4v_aac_frames",
         "ff_mp4_mp4v_aac.mp4",
         0,
         {"ff_mp4_mp4v_aac.mp4", 1, Wave(0xA106, 2, 44100, 16), Feed::kPackets, true}},
        {"w_h263_amr",
         "ff_3gp_h263_aac.3gp",
         0,
         {"gst_s263_amr.3gp", 1, Wave(0x136, 1, 8000, 16, {7, 0}), Feed::kRuns, true}},
        {"w_svq1_ulaw",
         "ff_mov_svq1_twos.mov",
         0,
         {"ff_mov_mp4v_ulaw.mov", 1, Wave(7, 1, 44100, 8), Feed::kPackets, false}},
        {"w_jpeg_sowt",
         "ff_mov_mjpeg_sowt.mov",
         0,
         {"ff_mov_mjpeg_sowt.mov", 1, Wave(1, 2, 44100, 16), Feed::kPackets, false}},
        {"w_tiff_alaw",
         "writer_tiff.mov",
         0,
         {"ff_mov_mp4v_alaw.mov", 1, Wave(6, 1, 44100, 8), Feed::kPackets, false}},
        {"w_mp4v_ima4",
         "ff_mov_mp4v_ima4.mov",
         0,
         {"ff_mov_mp4v_ima4.mov", 1, Wave(0x0BC9, 2, 44100, 4, {65, 0}), Feed::kPackets, false}},
        {"w_mp4v_mp3",
         "ff_mov_mp4v_mp3.mov",
         0,
         {"ff_mov_mp4v_mp3.mov", 1, Wave(0x55, 1, 44100, 16), Feed::kRuns, true}},
        // The header first: in the space kept for it, and after one move of the media (a space too
        // small); an MPEG-4 file, brand and colour tag in its form.
        {"w_mp4v_aac_first_fits",
         "ff_mov_mp4v_aac.mov",
         0,
         {"ff_mov_mp4v_aac.mov", 1, Wave(0xA106, 2, 44100, 16), Feed::kAdtsRuns, true},
         {.headerFirst = true, .headerReserve = 65536, .sameAs = "w_mp4v_aac.mov"}},
        {"w_mp4v_aac_first_moved",
         "ff_mov_mp4v_aac.mov",
         0,
         {"ff_mov_mp4v_aac.mov", 1, Wave(0xA106, 2, 44100, 16), Feed::kAdtsRuns, true},
         {.headerFirst = true, .headerReserve = 16, .sameAs = "w_mp4v_aac.mov"}},
        {"w_mp4v_aac_mp4",
         "ff_mp4_mp4v_aac.mp4",
         0,
         {"ff_mp4_mp4v_aac.mp4", 1, Wave(0xA106, 2, 44100, 16), Feed::kPackets, true},
         {.extension = ".mp4",
          .headerFirst = true,
          .headerReserve = 16,
          .colour = true,
          .sameAs = "w_mp4v_aac_frames.mov"}},
        {"w_h263_amr_3gp",
         "ff_3gp_h263_aac.3gp",
         0,
         {"gst_s263_amr.3gp", 1, Wave(0x136, 1, 8000, 16, {7, 0}), Feed::kRuns, true},
         {.extension = ".3gp", .colour = true, .sameAs = "w_h263_amr.mov"}},
        {"w_svq1_ulaw_colour",
         "ff_mov_svq1_twos.mov",
         0,
         {"ff_mov_mp4v_ulaw.mov", 1, Wave(7, 1, 44100, 8), Feed::kPackets, false},
         {.colour = true, .sameAs = "w_svq1_ulaw.mov"}},
    };
}

std::string SourceDir(const std::string& movie) {
    return movie.rfind("writer_", 0) == 0 ? WriterDir() : FixtureDir();
}

Bytes Adts(const Bytes& unit) {
    Bytes f = AdtsFrame(unit.size(), 0);
    std::copy(unit.begin(), unit.end(), f.begin() + 7);
    return f;
}

// The frames of AMR storage packets, by the frame type of each header byte.
std::vector<std::uint32_t> AmrFrameSizes(const std::vector<Bytes>& packets) {
    static constexpr std::uint32_t kBytes[16] = {13, 14, 16, 18, 20, 21, 27, 32,
                                                 6,  1,  1,  1,  1,  1,  1,  1};
    std::vector<std::uint32_t> sizes;
    for (const Bytes& p : packets) {
        for (std::size_t pos = 0; pos < p.size();) {
            const std::uint32_t n = kBytes[(p[pos] >> 3) & 15];
            sizes.push_back(n);
            pos += n;
        }
    }
    return sizes;
}

std::string Json(const std::string& s) {
    std::ostringstream out;
    out << '"' << s << '"';
    return out.str();
}

std::string JsonList(const std::vector<std::uint32_t>& v) {
    std::ostringstream out;
    out << '[';
    for (std::size_t i = 0; i < v.size(); ++i)
        out << (i ? "," : "") << v[i];
    out << ']';
    return out.str();
}

class WriterReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(WriterReference, WrittenFromRecordedStreamsReadsBack) {
    const ReferenceCase c = GetParam();
    const RecordedStream video =
        LoadRecordedStream(SourceDir(c.videoMovie), c.videoMovie, c.videoStream);
    const RecordedStream sound =
        LoadRecordedStream(SourceDir(c.sound.movie), c.sound.movie, c.sound.stream);
    ASSERT_TRUE(video.ok) << "missing fixture " << c.videoMovie;
    ASSERT_TRUE(sound.ok) << "missing fixture " << c.sound.movie;

    // The formats as the component hands them over: the source's video description fields, and
    // the sound coding's wave format (with the AAC configuration of the source).
    MovieFile source;
    ASSERT_EQ(source.Open((SourceDir(c.videoMovie) + "/" + c.videoMovie).c_str()), S_OK);
    VideoFormat vf = source.Tracks().at(static_cast<std::size_t>(c.videoStream)).videoFormat;
    vf.frameRate = std::round(vf.frameRate * 1000) / 1000;
    if (vf.codecCode == FourCC("s263")) vf.codecCode = FourCC("h263");
    WaveFormat wf = c.sound.format;
    wf.samplesPerSec = static_cast<std::uint32_t>(std::stoul(sound.stream.at("sample_rate")));
    wf.channels = static_cast<std::uint16_t>(std::stoul(sound.stream.at("channels")));
    if (wf.formatTag == 0xA106) {
        MovieFile s;
        ASSERT_EQ(s.Open((SourceDir(c.sound.movie) + "/" + c.sound.movie).c_str()), S_OK);
        wf.extra = s.Tracks().at(static_cast<std::size_t>(c.sound.stream)).waveFormat.extra;
        ASSERT_GT(wf.extra.size(), 2u);
    }
    if (wf.formatTag == 0x136)
        wf.extra = {static_cast<std::uint8_t>((sound.packets[0][0] >> 3) & 7), 0};

    if (c.layout.colour) vf.colour = ColourDescription{1, 1, 6, ColourDescription::Range::kLimited};
    const std::string file = std::string(c.name) + c.layout.extension;
    const std::string path = WrittenPath(file);
    MovieWriter writer;
    ASSERT_EQ(writer.Create(path.c_str(), {.headerFirst = c.layout.headerFirst,
                                           .headerReserve = c.layout.headerReserve}),
              S_OK);
    ASSERT_EQ(writer.DefineTrack(0, vf), S_OK);
    ASSERT_EQ(writer.DefineTrack(1, MediaKind::kSound), S_OK);
    ASSERT_EQ(writer.DefineTrack(1, wf), S_OK);

    // Sound packets by the writes they reach the writer in.
    std::vector<Bytes> writes;
    const std::size_t run = c.sound.feed == Feed::kPackets ? 1 : 3;
    for (std::size_t i = 0; i < sound.packets.size(); i += run) {
        Bytes w;
        for (std::size_t j = i; j < std::min(i + run, sound.packets.size()); ++j) {
            const Bytes p =
                c.sound.feed == Feed::kAdtsRuns ? Adts(sound.packets[j]) : sound.packets[j];
            w.insert(w.end(), p.begin(), p.end());
        }
        writes.push_back(std::move(w));
    }
    // Interleaved by time: after each frame, the sound up to its end.
    const double soundPerWrite = static_cast<double>(writes.size()) / video.packets.size();
    std::size_t nextWrite = 0;
    for (std::size_t f = 0; f < video.packets.size(); ++f) {
        const Bytes& p = video.packets[f];
        ASSERT_EQ(
            writer.AddSample(0, p.data(), static_cast<std::uint32_t>(p.size()), 1, video.keys[f]),
            S_OK);
        for (; nextWrite < writes.size() && nextWrite < (f + 1) * soundPerWrite; ++nextWrite) {
            const Bytes& w = writes[nextWrite];
            ASSERT_EQ(writer.AddSample(1, w.data(), static_cast<std::uint32_t>(w.size()), 0, false),
                      S_OK);
        }
    }
    for (; nextWrite < writes.size(); ++nextWrite) {
        const Bytes& w = writes[nextWrite];
        ASSERT_EQ(writer.AddSample(1, w.data(), static_cast<std::uint32_t>(w.size()), 0, false),
                  S_OK);
    }
    ASSERT_EQ(writer.Finish(), S_OK);

    // Our reader: the same tracks, sample counts, key frames and bytes.
    MovieFile movie;
    ASSERT_EQ(movie.Open(path.c_str()), S_OK);
    ASSERT_EQ(movie.TrackCount(), 2u);
    const TrackInfo& vt = movie.Tracks()[0];
    const TrackInfo& st = movie.Tracks()[1];
    ASSERT_TRUE(vt.finished && st.finished);
    EXPECT_EQ(vt.sampleTotal, video.packets.size());
    EXPECT_EQ(vt.videoFormat.width, vf.width);
    EXPECT_EQ(vt.videoFormat.codecCode, vf.codecCode);
    std::vector<std::uint32_t> keys;
    for (std::size_t f = 0; f < video.keys.size(); ++f)
        if (video.keys[f]) keys.push_back(static_cast<std::uint32_t>(f + 1));
    EXPECT_EQ(vt.syncSamples, keys);
    movie.SeekFrame(0, 0);
    for (std::size_t f = 0; f < video.packets.size(); ++f) {
        Bytes frame(movie.NextReadSize(0, 0));
        ASSERT_EQ(movie.Read(0, frame, static_cast<std::uint32_t>(frame.size())), frame.size());
        ASSERT_EQ(frame, video.packets[f]) << "frame " << f;
    }
    Bytes soundBytes;
    for (const Bytes& p : sound.packets)
        soundBytes.insert(soundBytes.end(), p.begin(), p.end());
    const Bytes delivered = ReadAllMedia(movie, 1);
    EXPECT_EQ(delivered.size(), soundBytes.size());
    EXPECT_TRUE(delivered == soundBytes);
    const TableCounts counts = CountTables(st);
    EXPECT_EQ(counts.sttsSamples, counts.stszSamples);
    EXPECT_EQ(counts.stscSamples, counts.stszSamples);
    EXPECT_EQ(st.waveFormat.samplesPerSec, wf.samplesPerSec);
    EXPECT_EQ(st.waveFormat.channels, wf.channels);
    // The tags read back: the colour as written, and square pixels.
    const SampleDescription& described = vt.sampleDescriptions.at(0);
    const std::optional<ColourDescription> colour =
        FindColourDescription(described.extension.data(), described.extension.size());
    EXPECT_EQ(colour.has_value(), c.layout.colour);
    if (colour) {
        EXPECT_EQ(colour->matrix, 6);
        EXPECT_EQ(colour->primaries, 1);
        EXPECT_EQ(colour->transfer, 1);
        // Only MPEG-4's form carries the range.
        const bool iso = std::string(c.layout.extension) != ".mov";
        EXPECT_EQ(colour->range, iso ? ColourDescription::Range::kLimited
                                     : ColourDescription::Range::kUnspecified);
    }
    EXPECT_EQ(FindAtoms(described.extension, "pasp").size(), 1u);

    // What the reference readers must find.
    std::vector<std::uint32_t> videoSizes, videoKeys, soundSizes;
    for (std::size_t f = 0; f < video.packets.size(); ++f) {
        videoSizes.push_back(static_cast<std::uint32_t>(video.packets[f].size()));
        videoKeys.push_back(video.keys[f] ? 1 : 0);
    }
    if (wf.formatTag == 0x136) {
        soundSizes = AmrFrameSizes(sound.packets);
    } else if (c.sound.packetised) {
        for (const Bytes& p : sound.packets)
            soundSizes.push_back(static_cast<std::uint32_t>(p.size()));
    }
    std::uint64_t soundDuration = 0;
    for (const auto& e : st.timeToSample)
        soundDuration += static_cast<std::uint64_t>(e.sampleCount) * e.sampleDelta;
    std::ostringstream timeBase;
    timeBase << "1/" << vt.mediaTimeScale;
    std::ostringstream soundTimeBase;
    soundTimeBase << "1/" << st.mediaTimeScale;
    std::ofstream expect(WrittenPath(std::string(c.name) + ".expect.json"));
    const char* brand = std::string(c.layout.extension) == ".mp4"   ? "mp42"
                        : std::string(c.layout.extension) == ".3gp" ? "3gp4"
                                                                    : "qt  ";
    expect << "{\"file\":\"" << file << "\",\"brand\":\"" << brand
           << "\",\"header_first\":" << (c.layout.headerFirst ? "true" : "false")
           << ",\"colour\":" << (c.layout.colour ? "true" : "false")
           << ",\"same_as\":" << (c.layout.sameAs ? Json(c.layout.sameAs) : "null")
           << ",\"streams\":[{"
           << "\"codec_type\":\"video\",\"codec_name\":" << Json(video.stream.at("codec_name"))
           << ",\"width\":" << vf.width << ",\"height\":" << vf.height
           << ",\"time_base\":" << Json(timeBase.str()) << ",\"duration_ts\":" << vt.durationUnits
           << ",\"sizes\":" << JsonList(videoSizes) << ",\"keys\":" << JsonList(videoKeys) << "},{"
           << "\"codec_type\":\"audio\",\"codec_name\":" << Json(sound.stream.at("codec_name"))
           << ",\"sample_rate\":" << wf.samplesPerSec << ",\"channels\":" << wf.channels
           << ",\"time_base\":" << Json(soundTimeBase.str()) << ",\"duration_ts\":" << soundDuration
           << ",\"bytes\":" << soundBytes.size()
           << ",\"sizes\":" << (soundSizes.empty() ? "null" : JsonList(soundSizes)) << "}]}\n";
}

INSTANTIATE_TEST_SUITE_P(Movies, WriterReference, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zep::test
