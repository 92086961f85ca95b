/*
 * Loads the modules the walks need and puts the process in a COM apartment once, then runs each
 * input as a movie of its own. SetUpPipelineProcess has to come before the first WalkMovieBytes on
 * the same thread. A walk writes the bytes to the scratch file, reads them back through a newly
 * created object and removes the file, so that no input sees another's movie.
 */
#include "pipeline_target.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "movie_walk.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/win32.h"

namespace zep::fuzz {
namespace {

const std::string& ScratchFile() {
    // Made on the first call and kept, so writing, walking and removing all name the same file;
    // the random number keeps processes that fuzz side by side apart.
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("zep-fuzz-" + std::to_string(std::random_device{}()) + ".mov"))
            .string();
    return path;
}

}  // namespace

void SetUpPipelineProcess() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::error_code error;
    const auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    for (const char* name : {"libZepCodecComponents.so", "ZepQtServices.qts"})
        dlopen((folder / name).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

void WalkMovieBytes(const std::uint8_t* data, std::size_t size) {
    if (std::FILE* out = std::fopen(ScratchFile().c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        // Closing flushes the buffered bytes, so the walk finds the whole input on disk.
        std::fclose(out);
    }
    ComPtr<IQuickTimeFile> file;
    if (SUCCEEDED(CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, file.PutVoid()))) {
        // Inputs of an odd length are read on the movie's timeline, so that the edit lists the
        // fuzzer makes are walked too.
        if (size % 2) {
            VARIANT on;
            on.vt = VT_BOOL;
            on.boolVal = VARIANT_TRUE;
            Bstr name(OLESTR("ApplyEditLists"));
            file->SetAdditionalParam(name.Get(), on);
        }
        const test::WalkResult walk = test::WalkMovie(file.Get(), ScratchFile());
        if (std::getenv("ZEP_FUZZ_TRACE"))
            std::fprintf(stderr, "open 0x%08x, %ld frames, %ld samples\n",
                         static_cast<unsigned>(walk.opened), walk.frames, walk.samples);
    }
    std::remove(ScratchFile().c_str());
}

}  // namespace zep::fuzz
