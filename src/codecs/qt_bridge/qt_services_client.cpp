/*
 * Publishes one table of entry points through an atomic pointer, which refers either to stubs that
 * fail or to the functions resolved from the loaded module. Initialize and Terminate change the
 * module handle, the count and that pointer under the named mutex, while Entries reads the pointer
 * without it. A caller therefore needs an outstanding Initialize for as long as it uses an entry,
 * because the last Terminate frees the code behind it.
 */
#include "codecs/qt_services_client.h"

#include <atomic>
#include <cstdio>
#include <type_traits>

#include "platform/registration.h"
#include "platform/win32.h"

namespace zep {
namespace {

// An entry point that answers as the services do while they are not loaded.
template <typename F>
struct NotLoaded;
// Matching on the function pointer type gives each stub the signature of its entry point; the
// arguments are ignored.
template <typename R, typename... A>
struct NotLoaded<R (*)(A...)> {
    static R Call(A...) {
        if constexpr (std::is_void_v<R>) {
            return;
        } else if constexpr (std::is_pointer_v<R>) {
            return nullptr;
        } else {
            return static_cast<R>(qt::kServicesNotLoaded);
        }
    }
};

const QtServicesTable kNotLoadedTable = {
#define ZEP_QT_NOT_LOADED(name) &NotLoaded<qt::name##Proc>::Call,
    ZEP_QT_ENTRY_POINTS(ZEP_QT_NOT_LOADED)
#undef ZEP_QT_NOT_LOADED
};

// Guarded by the named mutex.
HMODULE loadedModule = nullptr;
int useCount = 0;
QtServicesTable loadedTable;
std::atomic<const QtServicesTable*> current{&kNotLoadedTable};

// Holds the per-process named mutex that serialises initialisation and termination.
class InitTermLock {
  public:
    // Process 4660 uses the name QTMLInitTermMutex1234, with its id in hexadecimal.
    InitTermLock() {
        char name[64];
        std::snprintf(name, sizeof name, "QTMLInitTermMutex%lx",
                      static_cast<unsigned long>(GetCurrentProcessId()));
        mutex_ = CreateMutexA(nullptr, FALSE, name);
        owned_ = mutex_ && WaitForSingleObject(mutex_, INFINITE) == WAIT_OBJECT_0;
    }
    ~InitTermLock() {
        if (owned_) ReleaseMutex(mutex_);
        if (mutex_) CloseHandle(mutex_);
    }
    InitTermLock(const InitTermLock&) = delete;
    InitTermLock& operator=(const InitTermLock&) = delete;

  private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
};

// Resolves into a local table and copies it out only when every entry point was found, so an
// incomplete module changes no shared state.
qt::Result Load() {
    std::string path = QtServicesClient::ModulePath();
    if (path.empty()) return qt::kServicesNotFound;
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return qt::kServicesNotFound;
    QtServicesTable table{};
    bool complete = true;
#define ZEP_QT_RESOLVE(name)                                                                      \
    table.name =                                                                                  \
        reinterpret_cast<qt::name##Proc>(reinterpret_cast<void*>(GetProcAddress(module, #name))); \
    complete = complete && table.name != nullptr;
    ZEP_QT_ENTRY_POINTS(ZEP_QT_RESOLVE)
#undef ZEP_QT_RESOLVE
    if (!complete) {
        FreeLibrary(module);
        return qt::kEntryPointMissing;
    }
    loadedModule = module;
    loadedTable = table;
    return qt::kNoError;
}

void Unload() {
    // The pointer goes back to the stubs before the library is freed, so later lookups do not lead
    // into unmapped code.
    current.store(&kNotLoadedTable);
    if (loadedModule) FreeLibrary(loadedModule);
    loadedModule = nullptr;
}

}  // namespace

std::string QtServicesClient::ModulePath() {
    std::string folder =
        platform::ModuleFolderOf(reinterpret_cast<const void*>(&QtServicesClient::ModulePath));
    // Only a known folder: never the current folder or a drive's root by accident.
    if (folder.empty() || folder == ".") return {};
    // Join with the separator the folder itself uses.
    char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
    return folder + separator + qt::kServicesFileName;
}

qt::Result QtServicesClient::Initialize(std::int32_t flags) {
    try {
        InitTermLock lock;
        if (useCount == 0) {
            qt::Result loaded = Load();
            if (loaded != qt::kNoError) return loaded;
        }
        // Called through loadedTable, because during the first initialisation the published table
        // is still the stubs.
        qt::Result result = loadedTable.InitializeQTML(flags);
        if (result != qt::kNoError) {
            // Only a failed first initialisation undoes its load; with others outstanding the
            // module has to stay.
            if (useCount == 0) Unload();
            return result;
        }
        ++useCount;
        current.store(&loadedTable);
        return qt::kNoError;
    } catch (...) {
        return qt::kOutOfMemory;
    }
}

void QtServicesClient::Terminate() {
    InitTermLock lock;
    if (useCount == 0) return;
    loadedTable.TerminateQTML();
    // Two initialisations need two terminations: the first leaves the count at 1 and the module
    // loaded.
    if (--useCount == 0) Unload();
}

const QtServicesTable& QtServicesClient::Entries() {
    return *current.load();
}

int QtServicesClient::UseCount() {
    InitTermLock lock;
    return useCount;
}

}  // namespace zep
