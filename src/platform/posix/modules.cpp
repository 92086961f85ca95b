// Run-time module loading over the dynamic loader.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "handles.h"

namespace {

// Converts in two passes, first asking for the size and then filling the buffer. A failed
// conversion yields an empty string, which LoadLibraryA refuses as an invalid parameter.
std::string Narrow(LPCWSTR name) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow.data(), bytes, nullptr, nullptr);
    // The length of -1 made the converter count the NUL: "ab" needs 3 bytes and is trimmed to 2
    // here.
    narrow.resize(static_cast<std::size_t>(bytes - 1));
    return narrow;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // RTLD_NOW resolves symbols at load, so an unresolved function fails here and not at its first
    // call. RTLD_LOCAL keeps the module's symbols out of the lookups of modules loaded later.
    void* module = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // A file that exists but will not load is not a module; anything else was not found.
        struct stat st;
        // Only a name with a slash is used as a path. A bare name is searched for by the loader,
        // so a stat in the current directory would say nothing about it.
        bool exists = std::strchr(name, '/') && ::stat(name, &st) == 0;
        SetLastError(exists ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    }
    return module;
}

HMODULE LoadLibraryW(LPCWSTR name) {
    if (!name) return LoadLibraryA(nullptr);
    // The temporary string lives until the full expression ends, so the pointer stays valid for
    // the whole call.
    return LoadLibraryA(Narrow(name).c_str());
}

BOOL FreeLibrary(HMODULE module) {
    if (!module || ::dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module || !name) {
        // A null module takes precedence: if both arguments are null the error is
        // ERROR_INVALID_HANDLE.
        SetLastError(module ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = ::dlsym(module, name);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL GetModuleHandleExA(DWORD flags, LPCSTR nameOrAddress, HMODULE* module) {
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    void* handle = nullptr;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        Dl_info info;
        if (!nameOrAddress || !::dladdr(nameOrAddress, &info) || !info.dli_fname) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        // RTLD_NOLOAD gives a handle only for a module already loaded, but still takes a reference
        // on it.
        handle = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        if (!handle) handle = ::dlopen(nullptr, RTLD_NOW);  // the program itself
    } else {
        handle = nameOrAddress ? ::dlopen(nameOrAddress, RTLD_NOW | RTLD_NOLOAD)
                               : ::dlopen(nullptr, RTLD_NOW);
    }
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    // The module is loaded already, so dropping the reference we just took leaves it in place.
    if (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) ::dlclose(handle);
    *module = handle;
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    std::string path;
    link_map* map = nullptr;
    // The main program has an empty l_name, so it takes the /proc/self/exe path just as a null
    // module does.
    if (module && ::dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
        *map->l_name) {
        path = map->l_name;
    } else {
        char buffer[4096];
        ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n < 0) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        // readlink does not terminate its result, so the length has to come from n.
        path.assign(buffer, static_cast<std::size_t>(n));
    }
    if (size == 0 || !fileName) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A path of 10 characters with size 10 needs 11, so 9 characters and a NUL are written and 10
    // is returned. A complete copy returns less than size, which tells the two apart.
    if (path.size() + 1 > size) {  // truncated and terminated, as on Windows
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}
