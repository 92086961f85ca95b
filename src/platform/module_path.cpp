// The path and folder of the module that holds a given address.
#include <string>

#include "platform/registration.h"

namespace zep::platform {

// Looks up the module containing an address and reports its file path or, cut at the last
// separator, its folder; a failed lookup gives an empty path, which the folder call turns into
// ".".
std::string ModulePathOf(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(address), &module))
        return {};
    char path[4096];
    DWORD n = GetModuleFileNameA(module, path, sizeof path);
    // A result that fills the buffer may be cut short, so it counts as failure.
    if (n == 0 || n >= sizeof path) return {};
    return std::string(path, n);
}

std::string ModuleFolderOf(const void* address) {
    std::string path = ModulePathOf(address);
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace zep::platform
