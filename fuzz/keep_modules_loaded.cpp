/*
 * Resolves the running executable's folder through /proc/self/exe and opens two shared libraries
 * there with RTLD_NODELETE, so a later dlclose leaves them mapped.
 */
#include "keep_modules_loaded.h"

#include <dlfcn.h>

#include <filesystem>

namespace zep::fuzz {

void KeepModulesLoaded() {
    std::error_code error;
    const auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    for (const char* name : {"libZepCodecComponents.so", "ZepQtServices.qts"})
        dlopen((folder / name).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

}  // namespace zep::fuzz
