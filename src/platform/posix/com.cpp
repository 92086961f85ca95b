// Apartments, in-process class activation and task memory.
//
// Activation stands in for the registry: the modules that can serve classes are the shared
// libraries in the folder of the calling module that export DllGetClassObject. A module
// whose file is gone no longer serves (as an unregistered server would not); loaded modules stay
// loaded for the life of the process.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

thread_local int apartmentCount = 0;
thread_local DWORD apartmentModel = 0;

struct Server {
    std::string path;
    void* module;
    LPFNGETCLASSOBJECT getClassObject;
};

std::mutex serversLock;
std::vector<Server>& Servers() {
    static auto* servers = new std::vector<Server>;
    return *servers;
}
std::vector<std::string>& NotServers() {
    static auto* paths = new std::vector<std::string>;
    return *paths;
}

// The folder of the module that holds the code at address.
std::string FolderOf(const void* address) {
    Dl_info info;
    if (!::dladdr(address, &info) || !info.dli_fname) return ".";
    // The program's own path may be relative (as it was started); compare folders canonically.
    char* real = ::realpath(info.dli_fname, nullptr);
    std::string path = real ? real : info.dli_fname;
    std::free(real);
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> SharedLibrariesIn(const std::string& folder) {
    std::vector<std::string> paths;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
                paths.push_back(folder + "/" + name);
        }
        ::closedir(dir);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Loads every library of the folder not tried before and remembers those that serve classes.
void DiscoverServers(const std::string& folder) {
    auto& servers = Servers();
    auto& notServers = NotServers();
    for (const std::string& path : SharedLibrariesIn(folder)) {
        auto known = [&](const Server& s) { return s.path == path; };
        if (std::any_of(servers.begin(), servers.end(), known) ||
            std::find(notServers.begin(), notServers.end(), path) != notServers.end())
            continue;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        void* entry = module ? ::dlsym(module, "DllGetClassObject") : nullptr;
        if (!entry) {
            if (module) ::dlclose(module);
            notServers.push_back(path);
            continue;
        }
        servers.push_back({path, module, reinterpret_cast<LPFNGETCLASSOBJECT>(entry)});
    }
}

}  // namespace

HRESULT CoInitializeEx(LPVOID /*reserved*/, DWORD coInit) {
    if (apartmentCount > 0) {
        if (apartmentModel != coInit) return RPC_E_CHANGED_MODE;
        ++apartmentCount;
        return S_FALSE;
    }
    apartmentModel = coInit;
    apartmentCount = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    if (apartmentCount > 0) --apartmentCount;
}

namespace {

// Finds the class among the servers in the caller's folder (servers met before in other folders
// count only when they sit in that folder too).
HRESULT GetClassObjectFor(const void* caller, REFCLSID clsid, DWORD context, REFIID riid,
                          LPVOID* object) {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (apartmentCount == 0) return CO_E_NOTINITIALIZED;
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    std::string folder = FolderOf(caller);
    std::lock_guard guard(serversLock);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) DiscoverServers(folder);
        for (const Server& server : Servers()) {
            if (FolderOf(reinterpret_cast<const void*>(server.getClassObject)) != folder ||
                !FileExists(server.path))
                continue;
            HRESULT hr = server.getClassObject(clsid, riid, object);
            if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
        }
    }
    return REGDB_E_CLASSNOTREG;
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID /*serverInfo*/, REFIID riid,
                         LPVOID* object) {
    return GetClassObjectFor(__builtin_return_address(0), clsid, context, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = GetClassObjectFor(__builtin_return_address(0), clsid, context, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(outer, riid, object);
    factory->Release();
    return hr;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (!progId || !clsid) return E_INVALIDARG;
    *clsid = CLSID{};
    return CO_E_CLASSSTRING;
}

LPVOID CoTaskMemAlloc(SIZE_T bytes) {
    return std::malloc(bytes ? bytes : 1);
}
LPVOID CoTaskMemRealloc(LPVOID memory, SIZE_T bytes) {
    return std::realloc(memory, bytes ? bytes : 1);
}
void CoTaskMemFree(LPVOID memory) {
    std::free(memory);
}
