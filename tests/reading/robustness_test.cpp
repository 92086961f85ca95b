// Reading every frame and all the sound of every movie we have (ffmpeg-made, cut short, and from
// other writers) ends cleanly: no crash, no hang, no more frames than the track holds. Run under
// the sanitizers this also catches reads and writes out of bounds. And host picture arrays that do
// not describe the host's picture are refused without a byte written.
#include <dirent.h>
#include <algorithm>
#include <cstdio>

#include "container/big_endian.h"
#include "reading_test_support.h"

namespace zep::test {
namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            for (const char* ext : {".mov", ".mp4", ".3gp", ".m4a"}) {
                if (name.size() > 4 && name.ends_with(ext)) files.push_back(folder + "/" + name);
            }
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Reads a movie to its end: all frames at the track size, then from a seek in the middle at another
// size, then all the sound. Returns false when it does not open.
bool ReadToTheEnd(const std::string& path) {
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    EXPECT_TRUE(file);
    if (!file) return false;
    Bstr name = Bstr::FromUtf8(path);
    if (FAILED(file->OpenFile(name.Get()))) return false;
    const LONG frames = Property(file.Get(), &IQuickTimeFile::get_videoFramesCount);
    const LONG width = Property(file.Get(), &IQuickTimeFile::get_videoWidth);
    const LONG height = Property(file.Get(), &IQuickTimeFile::get_videoHeight);
    Bytes picture;
    LONG delivered = 0;
    while (delivered <= frames && ReadFrame(file.Get(), width, height, picture))
        ++delivered;
    EXPECT_LE(delivered, frames) << path;

    file->put_ResizingMode(1);
    EXPECT_EQ(file->SetVideoArrayFormat(81, 47, 12.5), S_OK);
    file->SeekToFrame(frames / 2);
    // At 12.5 frames a second a slower track repeats its pictures, so the walk may take more reads
    // than the track has frames; it must still end.
    int reads = 0;
    while (reads < 200000 && ReadFrame(file.Get(), 81, 47, picture))
        ++reads;
    EXPECT_LT(reads, 200000) << path << ": the pictures do not end";
    SafeArrayPtr array;
    EXPECT_EQ(file->ReadVideo(array.Put()), static_cast<HRESULT>(0x80040303))
        << path << ": no frame after the end";

    file->SeekToSample(0);
    Samples sound;
    for (int guard = 0; guard < 100000; ++guard) {
        SafeArrayPtr piece;
        const HRESULT hr = file->ReadAudio(4096, piece.Put());
        EXPECT_TRUE(piece) << path;
        if (FAILED(hr) || SafeArrayElementCount(piece.Get()) == 0) break;
        EXPECT_LT(guard, 99999) << path << ": the sound does not end";
    }
    EXPECT_EQ(file->CloseFile(), S_OK);
    return true;
}

TEST(Robustness, EveryMovieAndItsTruncatedCopiesReadToTheEnd) {
    std::vector<std::string> movies = FilesIn(BuildDir() + "/fixtures/reading");
    ASSERT_GT(movies.size(), 10u) << "fixtures are made by the reading_fixtures test";
    for (const std::string& extra :
         {BuildDir() + "/fixtures/reading/truncated", BuildDir() + "/fixtures/component",
          SharedDir() + "/media/real"}) {
        const auto more = FilesIn(extra);
        movies.insert(movies.end(), more.begin(), more.end());
    }
    int opened = 0;
    for (const std::string& movie : movies) {
        SCOPED_TRACE(movie);
        if (ReadToTheEnd(movie)) ++opened;
    }
    EXPECT_GT(opened, 20);
    RecordProperty("movies", static_cast<int>(movies.size()));
    RecordProperty("opened", opened);
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

// Sound read packet by packet (ALAC, Opus) from a size table whose entries are damaged: a packet of
// size 0, one reaching past its chunk, one near 4 GiB. Every read stays inside the file and ends
// cleanly; the sound before the first damaged packet is intact.
TEST(Robustness, DamagedPacketSizesReadCleanly) {
    for (const char* name : {"snd_alac.mov", "snd_opus.mp4"}) {
        SCOPED_TRACE(name);
        const Bytes movie = ReadBytes(ReadingFixture(name));
        const Samples reference = ReadSamples(ReadingFixture(BaseName(name) + ".s16"));
        ASSERT_FALSE(movie.empty());
        // The sound track's "stsz" follows its sample description.
        const std::string text(movie.begin(), movie.end());
        const std::size_t description = text.find(name[4] == 'a' ? "alac" : "Opus");
        const std::size_t table = text.find("stsz", description);
        ASSERT_NE(table, std::string::npos);
        const std::size_t entries = table + 4 + 4 + 4 + 4;  // type, version, constant size, count
        struct Damage {
            std::size_t packet;
            std::uint32_t size;  // 1: 3000 bytes more than stated
        };
        for (Damage d :
             {Damage{3, 0}, Damage{3, 1}, Damage{3, 0xFFFFFFF0u}, Damage{0, 0xFFFFFFF0u}}) {
            Bytes damaged = movie;
            std::uint8_t* entry = damaged.data() + entries + 4 * d.packet;
            const std::uint32_t stated = LoadU32(entry);
            StoreU32(entry, d.size == 1 ? stated + 3000 : d.size);
            const std::string path = BuildDir() + "/damaged_packets_" + BaseName(name) + ".mov";
            ASSERT_TRUE(WriteBytes(path, damaged));
            auto file = OpenMovie(path);
            if (!file) continue;  // refusing the movie is clean too
            const Samples ours = ReadAllAudio(file.Get(), 4096);
            EXPECT_LE(ours.size(), reference.size() + 2 * 96000u) << d.packet << " " << d.size;
            if (d.packet > 0 && name[4] == 'a') {
                // The packets before the damaged one.
                ASSERT_GE(ours.size(), 3u * 4096 * 2);
                EXPECT_TRUE(
                    std::equal(ours.begin(), ours.begin() + 3 * 4096 * 2, reference.begin()));
            }
            EXPECT_EQ(file->CloseFile(), S_OK);
            std::remove(path.c_str());
        }
        // One size of a byte for every packet (as QuickTime stores uncompressed sound) tells no
        // packet's length: the sound is refused rather than cut to the first packet of each chunk.
        Bytes constant = movie;
        StoreU32(constant.data() + table + 4 + 4, 1);
        const std::string path = BuildDir() + "/damaged_packets_" + BaseName(name) + ".mov";
        ASSERT_TRUE(WriteBytes(path, constant));
        {
            auto file = OpenMovie(path);
            ASSERT_TRUE(file);
            SafeArrayPtr array;
            EXPECT_EQ(static_cast<unsigned>(file->ReadAudio(1000, array.Put())), 0x80040306u);
        }
        std::remove(path.c_str());
    }
}

// Reading leaves nothing behind when the movie is closed or reopened: hundreds of cycles of
// opening, reading resized frames and sound, seeking and closing (the sanitizer build reports any
// leak).
TEST(Robustness, ReadingCyclesOnOneObject) {
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    ASSERT_TRUE(file);
    const Bstr names[] = {Bstr::FromUtf8(ReadingFixture("mp4v_aac.mov")),
                          Bstr::FromUtf8(ReadingFixture("svq1_s16be.mov"))};
    Bytes picture;
    for (int cycle = 0; cycle < 300; ++cycle) {
        ASSERT_EQ(file->OpenFile(names[cycle % 2].Get()), S_OK) << cycle;
        ASSERT_EQ(file->SetVideoArrayFormat(81, 47, 12.5), S_OK);
        ASSERT_TRUE(ReadFrame(file.Get(), 81, 47, picture));
        SafeArrayPtr sound;
        ASSERT_EQ(file->ReadAudio(3000, sound.Put()), S_OK);
        if (cycle % 3 == 0) {
            ASSERT_EQ(file->SeekToFrame(20), S_OK);
        }
        if (cycle % 5 != 0) {
            ASSERT_EQ(file->CloseFile(), S_OK);
        }
    }
}

// ReadVideoFast takes the host's array descriptor on trust of nothing: wrong dimensions, element
// size, bounds or a missing data pointer give Result 0, and neither the array nor the cursor moves.
TEST(HostileArrays, AreRefusedWithoutWriting) {
    auto file = OpenMovie(ReadingFixture("mjpeg_s16le.mov"));
    ASSERT_TRUE(file);
    const LONG width = 160, height = 120;
    struct Shape {
        const char* what;
        VARTYPE type;
        std::vector<ULONG> bounds;
    };
    const Shape shapes[] = {
        {"two dimensions", VT_UI1, {4, width * height}},
        {"one dimension", VT_UI1, {4 * width * height}},
        {"16-bit elements", VT_I2, {4, width, height}},
        {"one column short", VT_UI1, {4, width - 1, height}},
        {"one row short", VT_UI1, {4, width, height - 1}},
        {"3 bytes a pixel", VT_UI1, {3, width, height}},
        {"width and height exchanged", VT_UI1, {4, height, width}},
        {"four dimensions", VT_UI1, {4, width, height, 1}},
    };
    for (const Shape& shape : shapes) {
        std::vector<SAFEARRAYBOUND> bounds;
        for (ULONG b : shape.bounds)
            bounds.push_back({b, 0});
        SafeArrayPtr array(
            SafeArrayCreate(shape.type, static_cast<UINT>(bounds.size()), bounds.data()));
        ASSERT_TRUE(array) << shape.what;
        const auto bytes =
            static_cast<std::size_t>(SafeArrayElementCount(array.Get()) * array.Get()->cbElements);
        {
            SafeArrayData data(array.Get());
            std::memset(data.Get(), 0xAB, bytes);
        }
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(file->ReadVideoFast(reinterpret_cast<BYTE*>(array.Get()), &result), S_OK)
            << shape.what;
        EXPECT_EQ(result, VARIANT_FALSE) << shape.what;
        SafeArrayData data(array.Get());
        const auto* p = data.As<std::uint8_t>();
        EXPECT_TRUE(std::all_of(p, p + bytes, [](std::uint8_t b) { return b == 0xAB; }))
            << shape.what;
        EXPECT_EQ(CurrentFrame(file.Get()), 0) << shape.what;
    }
    // A null pointer, and a descriptor of the right shape without data.
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(file->ReadVideoFast(nullptr, &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    SafeArrayPtr empty = PictureArray(width, height);
    void* data = empty.Get()->pvData;
    empty.Get()->pvData = nullptr;
    result = VARIANT_TRUE;
    EXPECT_EQ(file->ReadVideoFast(reinterpret_cast<BYTE*>(empty.Get()), &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    empty.Get()->pvData = data;
    EXPECT_EQ(file->ReadVideoFast(reinterpret_cast<BYTE*>(empty.Get()), nullptr), E_POINTER);
    // Bounds from 1, as some hosts make them, are a picture all the same.
    SAFEARRAYBOUND fromOne[3] = {
        {4, 1}, {static_cast<ULONG>(width), 1}, {static_cast<ULONG>(height), 1}};
    SafeArrayPtr basic(SafeArrayCreate(VT_UI1, 3, fromOne));
    EXPECT_EQ(file->ReadVideoFast(reinterpret_cast<BYTE*>(basic.Get()), &result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(CurrentFrame(file.Get()), 1);
}

}  // namespace
}  // namespace zep::test
