// Fuzz target for the movie reader: the input is written to a file, opened as a movie, and every
// track is sought and read to its end. Any crash, hang, leak or overlarge allocation is a finding.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "container/movie_file.h"

namespace {

const std::string& ScratchFile() {
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("zep-fuzz-" + std::to_string(std::random_device{}()) + ".mov"))
            .string();
    return path;
}

void ReadTrack(zep::MovieFile& movie, int index) {
    const zep::TrackInfo& t = *movie.Track(index);
    if (t.IsVideo()) {
        movie.SeekFrame(index, static_cast<std::int64_t>(t.sampleTotal / 3));
    } else {
        movie.SeekSample(index, static_cast<std::int64_t>(t.sampleTotal / 3));
    }
    std::vector<std::uint8_t> buffer;
    for (std::uint64_t step = 0; step < t.sampleTotal + t.chunkMap.size() + 2 && step < 100000;
         ++step) {
        const std::uint32_t n = movie.NextReadSize(index, 4096);
        if (n == 0) break;
        buffer.resize(n);
        if (movie.Read(index, buffer, n) == 0) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    zep::MovieFile movie;
    if (movie.Open(ScratchFile().c_str()) == S_OK) {
        for (std::size_t i = 0; i < movie.TrackCount(); ++i)
            ReadTrack(movie, static_cast<int>(i));
    }
    movie.Close();
    std::error_code ignored;
    std::filesystem::remove(ScratchFile(), ignored);
    return 0;
}
