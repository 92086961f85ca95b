// Movies whose header is compressed with zlib open with the same tracks as their uncompressed twins
// and leave no temporary file behind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <set>

#include "container/movie_file.h"
#include "container_test_support.h"

namespace zep::test {
namespace {

// The names of the reader's temporary files ("mov*") in the system's temporary folder.
std::set<std::string> TemporaryMovieFiles() {
    char folder[MAX_PATH + 1] = {};
    GetTempPathA(sizeof folder, folder);
    std::set<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty range and so an empty
    // set, where the other overload would throw.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Other programs may keep files with such names here, so the tests compare the names from
        // before and after and do not expect an empty set.
        if (name.size() >= 3 && (name.compare(0, 3, "mov") == 0 || name.compare(0, 3, "MOV") == 0))
            names.insert(name);
    }
    return names;
}

void ExpectSameTracks(const MovieFile& a, const MovieFile& b, bool sameMediaData = true) {
    // The loop below indexes both movies with the first one's count, so a difference has to end
    // the helper here. The assertion leaves just this function, and the calling test goes on.
    ASSERT_EQ(a.TrackCount(), b.TrackCount());
    for (std::size_t i = 0; i < a.TrackCount(); ++i) {
        SCOPED_TRACE("track " + std::to_string(i));
        const TrackInfo& x = a.Tracks()[i];
        const TrackInfo& y = b.Tracks()[i];
        EXPECT_EQ(x.mediaKind, y.mediaKind);
        EXPECT_EQ(x.CodecCode(), y.CodecCode());
        EXPECT_EQ(x.mediaTimeScale, y.mediaTimeScale);
        EXPECT_EQ(x.sampleTotal, y.sampleTotal);
        EXPECT_EQ(x.durationMs, y.durationMs);
        EXPECT_EQ(x.sampleCount, y.sampleCount);
        EXPECT_EQ(x.constantSampleSize, y.constantSampleSize);
        EXPECT_EQ(x.sampleSizes, y.sampleSizes);
        EXPECT_EQ(x.syncSamples, y.syncSamples);
        EXPECT_EQ(x.videoFormat.width, y.videoFormat.width);
        EXPECT_EQ(x.videoFormat.frameRate, y.videoFormat.frameRate);
        EXPECT_EQ(x.waveFormat.Serialize(), y.waveFormat.Serialize());
        // Both loops over chunks use the first map's size to index the second map.
        ASSERT_EQ(x.chunkMap.size(), y.chunkMap.size());
        for (std::size_t c = 0; c < x.chunkMap.size(); ++c)
            EXPECT_EQ(x.chunkMap[c].offset, y.chunkMap[c].offset);
        if (!sameMediaData)
            continue;  // chunk sizes of constant-size sound reach to the media's end
        EXPECT_EQ(x.totalMediaBytes, y.totalMediaBytes);
        for (std::size_t c = 0; c < x.chunkMap.size(); ++c)
            EXPECT_EQ(x.chunkMap[c].size, y.chunkMap[c].size);
    }
}

// The movie with its trailing "moov" replaced by moov/cmov/dcom "zlib"/cmvd.
Bytes CompressHeader(const Bytes& movie) {
    std::size_t pos = 0;
    std::size_t moov = std::string::npos;
    // Walks the atoms at the top level by their big-endian sizes. A header takes 8 bytes, so a
    // shorter rest ends the walk.
    while (pos + 8 <= movie.size()) {
        const std::uint32_t size =
            (movie[pos] << 24) | (movie[pos + 1] << 16) | (movie[pos + 2] << 8) | movie[pos + 3];
        if (std::string(movie.begin() + pos + 4, movie.begin() + pos + 8) == "moov") moov = pos;
        // Sizes 0 and 1 are special forms without a usable length here, and a size of 0 would keep
        // the loop in place for ever. The type is looked at first, so a "moov" with such a size is
        // still noted.
        if (size < 8) break;
        pos += size;
    }
    EXPECT_NE(moov, std::string::npos);
    // Takes everything from "moov" to the end of the file, its own 8-byte header included. Atoms
    // behind it would be packed as well, so "moov" has to come last.
    const Bytes header(movie.begin() + static_cast<std::ptrdiff_t>(moov), movie.end());
    // compress2 takes the room available in length and writes back the bytes used, so the buffer
    // starts at the worst case and is cut afterwards.
    uLongf length = compressBound(static_cast<uLong>(header.size()));
    Bytes packed(length);
    EXPECT_EQ(
        compress2(packed.data(), &length, header.data(), static_cast<uLong>(header.size()), 9),
        Z_OK);
    packed.resize(length);
    AtomBuilder cmvd;
    // The unpacked length goes ahead of the zlib stream.
    cmvd.U32(static_cast<std::uint32_t>(header.size())).Append(packed);
    AtomBuilder dcom;
    dcom.Text("zlib");
    const Bytes compressed = Container(
        "moov", {Container("cmov", {Atom("dcom", dcom.bytes), Atom("cmvd", cmvd.bytes)})});
    // The bytes before "moov" stay where they were, so the chunk offsets inside the packed header
    // still point at the same media.
    return Concat(
        {Bytes(movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(moov)), compressed});
}

TEST(CompressedHeader, OpensLikeItsUncompressedTwin) {
    for (const char* name :
         {"ff_mov_mp4v_aac.mov", "ff_mov_svq1_twos.mov", "ff_mov_h263_raw.mov"}) {
        SCOPED_TRACE(name);
        const Bytes plain = ReadFileBytes(FixturePath(name));
        ASSERT_FALSE(plain.empty()) << "fixture missing: run container_fixtures";
        const std::string twin = ScratchPath(std::string("cmov-") + name);
        WriteFileBytes(twin, CompressHeader(plain));
        const auto before = TemporaryMovieFiles();
        MovieFile a;
        MovieFile b;
        ASSERT_EQ(a.Open(FixturePath(name).c_str()), S_OK);
        ASSERT_EQ(b.Open(twin.c_str()), S_OK);
        ASSERT_GE(b.TrackCount(), 1u);
        ExpectSameTracks(a, b);
        // Samples read from the compressed twin are those of the original.
        Bytes x(a.NextReadSize(0, 0));
        Bytes y(b.NextReadSize(0, 0));
        // The comparison covers the first read of track 0, and both buffers must have the same
        // size for it.
        ASSERT_EQ(x.size(), y.size());
        a.Read(0, x, 0);
        b.Read(0, y, 0);
        EXPECT_EQ(x, y);
        // Both movies are still open here, so a temporary file must be gone before Close or the
        // destructor runs.
        const auto after = TemporaryMovieFiles();
        for (const std::string& left : after)
            EXPECT_TRUE(before.count(left)) << "temporary file left: " << left;
    }
}

TEST(CompressedHeader, QuickTime3MovieMatchesItsDecompressedHeader) {
    // rw10 is rw02's header decompressed (with damaged handler names), so both have the same
    // tracks.
    MovieFile compressed;
    MovieFile plain;
    ASSERT_EQ(compressed.Open(RealMovie("rw02_quicktime3_cmov_smc_twos8bit.mov").c_str()), S_OK);
    ASSERT_EQ(plain.Open(RealMovie("rw10_mangled_pascal_strings_moov_only.mov").c_str()), S_OK);
    ASSERT_EQ(compressed.TrackCount(), 2u);
    // With false, offsets and sample tables are still compared, but chunk sizes and the media
    // total are not, as they can depend on where each file's media ends.
    ExpectSameTracks(compressed, plain, false);
}

TEST(CompressedHeader, RepeatedOpensLeaveNothingBehind) {
    const auto before = TemporaryMovieFiles();
    for (int i = 0; i < 500; ++i) {
        MovieFile movie;
        ASSERT_EQ(movie.Open(RealMovie("rw02_quicktime3_cmov_smc_twos8bit.mov").c_str()), S_OK);
        ASSERT_EQ(movie.TrackCount(), 2u);
        // Odd turns close the movie themselves and even turns leave it to the destructor, so both
        // ways out are covered 250 times.
        if (i % 2) movie.Close();
    }
    const auto after = TemporaryMovieFiles();
    for (const std::string& left : after)
        EXPECT_TRUE(before.count(left)) << "temporary file left: " << left;
}

TEST(MovieFile, OpenAndCloseCyclesOnOneObject) {
    MovieFile movie;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(
            movie.Open(FixturePath(i % 2 ? "ff_mp4_mp4v_aac.mp4" : "ff_mov_mp4v_ima4.mov").c_str()),
            S_OK);
        // The count must stay at 2. Tracks kept from the movie before would raise it.
        ASSERT_EQ(movie.TrackCount(), 2u);
        ASSERT_TRUE(movie.IsOpen());
        // Two of three turns leave the movie open, so the next Open has to replace it. The file
        // changes every second turn, so both files meet both cases.
        if (i % 3 == 0) movie.Close();
    }
    // The last turn is 1999, which is not a multiple of 3, so a movie is still open here and this
    // call has something to close.
    movie.Close();
    EXPECT_EQ(movie.TrackCount(), 0u);
    EXPECT_FALSE(movie.File().IsOpen());
}

}  // namespace
}  // namespace zep::test
