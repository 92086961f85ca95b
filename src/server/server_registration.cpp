/*
 * Registers the module by running two scripts from its own resources and then its type library;
 * unregistering goes backwards, from the class script through the type library to the AppID
 * script. Both directions first look up the module's path, because scripts, replacements and type
 * library are all found through it. For a single user, a PerUserClassesRoot held in an optional
 * points HKEY_CLASSES_ROOT of the whole process at the user's classes until the function returns,
 * so the same scripts serve both scopes.
 */
#include "server_registration.h"

#include <optional>
#include <vector>

#include "component/quicktime_file_interface.h"

namespace zep::server {
namespace {

using platform::OleString;
using platform::ScriptReplacement;

constexpr int kAppIdScript = 101;
constexpr int kClassScript = 102;

// A GUID in registry form: braces, upper-case hexadecimal.
OleString GuidText(REFGUID guid) {
    OLECHAR text[40] = {};
    const int n = StringFromGUID2(guid, text, 40);
    // The count includes the terminating null: a GUID gives 39, of which 38 characters are kept.
    // Zero means the buffer was too small and yields an empty string.
    return n > 1 ? OleString(text, static_cast<std::size_t>(n - 1)) : OleString();
}

// Widens one char at a time without a code page, so it is right for ASCII only.
OleString Name(const char* ascii) {
    OleString name;
    for (; *ascii; ++ascii)
        name += static_cast<OLECHAR>(*ascii);
    return name;
}

// The class script's replacements: the module, and the identifiers the scripts take from
// quicktime_file_interface.h rather than writing them out again.
std::vector<ScriptReplacement> ClassReplacements(const OleString& modulePath,
                                                 const OleString& appId) {
    return {ScriptReplacement{Name("MODULE"), QuotedForScript(modulePath)},
            ScriptReplacement{Name("APPID"), appId},
            ScriptReplacement{Name("CLSID"), GuidText(kClsidQuickTimeFile)},
            ScriptReplacement{Name("LIBID"), GuidText(kLibidZepQuickTimeFileLib)}};
}

struct ModuleFile {
    OleString path;
    OleString folder;
};

ModuleFile ThisModule() {
    ModuleFile module;
    // An address inside this module selects the DLL's own path rather than that of the host
    // process, such as regsvr32.
    module.path = platform::ModuleWidePathOf(reinterpret_cast<const void*>(&RegisterServer));
    const std::size_t slash = module.path.find_last_of(Name("/\\"));
    module.folder = slash == OleString::npos ? OleString() : module.path.substr(0, slash);
    return module;
}

}  // namespace

OleString QuotedForScript(const OleString& text) {
    OleString quoted;
    // For example, C:\Bob's\z.dll becomes C:\Bob''s\z.dll; a single quote left alone would end the
    // quoted script string early.
    for (OLECHAR c : text) {
        quoted += c;
        if (c == OLECHAR('\'')) quoted += c;
    }
    return quoted;
}

HRESULT RegisterServer(bool perUser) {
    const ModuleFile module = ThisModule();
    if (module.path.empty()) return SELFREG_E_CLASS;
    const OleString appId = GuidText(kAppidZepQuickTimeFile);
    // Declared at function scope so that the redirection covers both scripts and the type library,
    // and ends on every return path.
    std::optional<platform::PerUserClassesRoot> userRoot;
    if (perUser && FAILED(userRoot.emplace().Status())) return userRoot->Status();
    HRESULT hr = platform::RunRegistryScript(module.path, kAppIdScript, true,
                                             {ScriptReplacement{Name("APPID"), appId}});
    if (FAILED(hr)) return hr;
    hr = platform::RunRegistryScript(module.path, kClassScript, true,
                                     ClassReplacements(module.path, appId));
    if (FAILED(hr)) return hr;
    return platform::RegisterModuleTypeLibrary(module.path, module.folder, perUser);
}

HRESULT UnregisterServer(bool perUser) {
    const ModuleFile module = ThisModule();
    if (module.path.empty()) return SELFREG_E_CLASS;
    if (platform::ClassRegisteredInOtherView(kClsidQuickTimeFile, perUser)) {
        // The server of the other bitness stays registered: only this bitness's class key and its
        // entry of the type library go; the ProgIDs and the AppID, one for both, stay for it.
        const HRESULT hr = platform::RemoveClassKey(kClsidQuickTimeFile, perUser);
        if (FAILED(hr)) return hr;
        std::optional<platform::PerUserClassesRoot> userRoot;
        if (perUser && FAILED(userRoot.emplace().Status())) return userRoot->Status();
        return platform::UnregisterModuleTypeLibrary(module.path, perUser);
    }
    const OleString appId = GuidText(kAppidZepQuickTimeFile);
    std::optional<platform::PerUserClassesRoot> userRoot;
    if (perUser && FAILED(userRoot.emplace().Status())) return userRoot->Status();
    HRESULT hr = platform::RunRegistryScript(module.path, kClassScript, false,
                                             ClassReplacements(module.path, appId));
    if (FAILED(hr)) return hr;
    // The AppID goes last, so a failure here leaves it in place.
    if (FAILED(hr = platform::UnregisterModuleTypeLibrary(module.path, perUser))) return hr;
    return platform::RunRegistryScript(module.path, kAppIdScript, false,
                                       {ScriptReplacement{Name("APPID"), appId}});
}

}  // namespace zep::server
