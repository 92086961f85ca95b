// Fuzz target for the whole reading pipeline: the input is written to a file and walked through a
// QuickTimeFile object with the real codec components and QuickTime services (open, every frame at
// two sizes, all the sound, seeks). Any crash, hang, leak or overlarge allocation is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "component/create_quicktime_file.h"
#include "keep_modules_loaded.h"
#include "movie_walk.h"
#include "platform/com_ptr.h"
#include "platform/win32.h"

namespace {

const std::string& ScratchFile() {
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("zep-fuzz-" + std::to_string(std::random_device{}()) + ".mov"))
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
    if (std::FILE* out = std::fopen(ScratchFile().c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    zep::ComPtr<zep::IQuickTimeFile> file;
    if (SUCCEEDED(zep::CreateQuickTimeFile(nullptr, zep::kIidIQuickTimeFile, file.PutVoid()))) {
        const zep::test::WalkResult walk = zep::test::WalkMovie(file.Get(), ScratchFile());
        if (std::getenv("ZEP_FUZZ_TRACE"))
            std::fprintf(stderr, "open 0x%08x, %ld frames, %ld samples\n",
                         static_cast<unsigned>(walk.opened), walk.frames, walk.samples);
    }
    std::remove(ScratchFile().c_str());
    return 0;
}
