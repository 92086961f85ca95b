// Fuzz target for the sample-description and codec-configuration parsers and the decoders they
// set up ("esds", "wave", "SMI ", "avcC", "glbl", colour tables, sound descriptions of every
// version): the input is one sample-description entry and the media of a few chunks, which the
// target wraps in a well-formed one-track movie, so that every mutation reaches the description's
// readers in the container, the codec components and the QuickTime services, and then the decoder
// with the chunks as its samples. The movie is walked through QuickTimeFile like any other.
// The input layout is described in tests/reliability/description_movie.h; seeds are made by
// fuzz/make_description_seeds.py.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "component/create_quicktime_file.h"
#include "description_movie.h"
#include "keep_modules_loaded.h"
#include "movie_walk.h"
#include "platform/com_ptr.h"
#include "platform/win32.h"

namespace {

const std::string& ScratchFile() {
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("zep-fuzz-description-" + std::to_string(std::random_device{}()) + ".mov"))
            .string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    zep::fuzz::KeepModulesLoaded();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> movie;
    if (!zep::test::BuildDescriptionMovie(data, size, movie)) return 0;
    if (std::FILE* out = std::fopen(ScratchFile().c_str(), "wb")) {
        std::fwrite(movie.data(), 1, movie.size(), out);
        std::fclose(out);
    }
    zep::ComPtr<zep::IQuickTimeFile> file;
    if (SUCCEEDED(zep::CreateQuickTimeFile(nullptr, zep::kIidIQuickTimeFile, file.PutVoid())))
        zep::test::WalkMovie(file.Get(), ScratchFile());
    std::remove(ScratchFile().c_str());
    return 0;
}
