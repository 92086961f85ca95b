// Registration of in-process COM servers, and the path of the module that holds some code.
// On Windows these write and remove the class's registry keys; here a class is served by any module
// in the caller's folder (see CoGetClassObject), so registering has nothing to record.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace zep::platform {

struct ClassRegistration {
    CLSID clsid;
    const char* description;               // the class key's default value
    const char* progId;                    // "Vendor.Class.1", or null
    const char* versionIndependentProgId;  // "Vendor.Class", or null
    const char* threadingModel;            // "Apartment", "Both", ...
};

// Writes CLSID\{clsid} with InprocServer32 = modulePath and its ThreadingModel, and the ProgID
// keys, under HKEY_CLASSES_ROOT, or HKEY_CURRENT_USER\Software\Classes when perUser is set.
HRESULT RegisterInprocServer(const ClassRegistration& registration, const std::string& modulePath,
                             bool perUser);
// Removes what RegisterInprocServer wrote. S_OK also when nothing was registered. While the other
// bitness's view still registers the class (see ClassRegisteredInOtherView), only this view's
// class key goes: the ProgID keys are shared by both views.
HRESULT UnregisterInprocServer(const ClassRegistration& registration, bool perUser);

// On 64-bit Windows each bitness has its own view of CLSID (64-bit programs see one, 32-bit
// programs another), while ProgIDs, AppIDs and TypeLib are one for both. Whether the other
// bitness's view (the 32-bit one for a 64-bit module, the 64-bit one for a 32-bit module under
// WOW64) registers an in-process server for clsid, under HKEY_CLASSES_ROOT or, with perUser,
// HKEY_CURRENT_USER\Software\Classes. False where there is one view (32-bit Windows, here).
bool ClassRegisteredInOtherView(REFCLSID clsid, bool perUser);
// Removes CLSID\{clsid} from this bitness's view (S_OK when it is not there).
HRESULT RemoveClassKey(REFCLSID clsid, bool perUser);

// A module that registers itself from registry scripts held as its own resources ("REGISTRY", by
// number) and a type library (resource TYPELIB 1). On Windows the scripts are run by the system's
// registrar (the Registrar object of atl.dll, ProgID "ATL.Registrar"), which interprets the
// registrar syntax (NoRemove, ForceRemove, val, s) under the replacements given; here, where class
// activation needs no registry, these record nothing and answer S_OK.
using OleString = std::basic_string<OLECHAR>;
struct ScriptReplacement {
    OleString name;   // the script's %name%, without the percent signs
    OleString value;  // its text, already quoted as the script syntax needs
};
HRESULT RunRegistryScript(const OleString& modulePath, int resourceId, bool registering,
                          const std::vector<ScriptReplacement>& replacements);
// Registers the type library of the module at modulePath, with helpFolder as its help folder, or
// removes that registration (S_OK when it was not registered); with perUser for the current user
// only (RegisterTypeLibForUser, UnRegisterTypeLibForUser).
HRESULT RegisterModuleTypeLibrary(const OleString& modulePath, const OleString& helpFolder,
                                  bool perUser = false);
HRESULT UnregisterModuleTypeLibrary(const OleString& modulePath, bool perUser = false);

// While it lives, HKEY_CLASSES_ROOT means HKEY_CURRENT_USER\Software\Classes to this process
// (RegOverridePredefKey), so that the registrar's scripts write and remove their keys for the
// current user only. Status() is S_OK once the override holds. Nothing happens here, where there
// is no registry.
class PerUserClassesRoot {
  public:
    PerUserClassesRoot();
    ~PerUserClassesRoot();
    PerUserClassesRoot(const PerUserClassesRoot&) = delete;
    PerUserClassesRoot& operator=(const PerUserClassesRoot&) = delete;
    HRESULT Status() const { return status_; }

  private:
    [[maybe_unused]] void* key_ = nullptr;  // HKEY_CURRENT_USER\Software\Classes, opened (Windows)
    HRESULT status_ = S_OK;
};

// The command line of DllInstall (regsvr32 /i:LINE): whether it asks for the current user only
// ("user", in any case), for every user (empty or null), or neither (false from the function).
bool ParseInstallScope(LPCWSTR commandLine, bool* perUser);
// The type information of guid in the type library of the module that contains address (its
// TYPELIB resource). TYPE_E_CANTLOADLIBRARY where the module carries none, and here, where there
// are no type libraries.
HRESULT LoadModuleTypeInfo(const void* address, REFGUID guid, ITypeInfo** info);
// The full path of the module that contains address, in UTF-16; empty when it cannot be told.
OleString ModuleWidePathOf(const void* address);

// The full path of the module (DLL, shared library or program) that contains address.
std::string ModulePathOf(const void* address);
// The folder of that module, without a trailing separator.
std::string ModuleFolderOf(const void* address);

}  // namespace zep::platform
