// Registration of in-process COM servers, and the path of the module that holds some code.
// On Windows these write and remove the class's registry keys; here a class is served by any module
// in the caller's folder (see CoGetClassObject), so registering has nothing to record.
#pragma once

#include <string>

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
// Removes what RegisterInprocServer wrote. S_OK also when nothing was registered.
HRESULT UnregisterInprocServer(const ClassRegistration& registration, bool perUser);

// The full path of the module (DLL, shared library or program) that contains address.
std::string ModulePathOf(const void* address);
// The folder of that module, without a trailing separator.
std::string ModuleFolderOf(const void* address);

}  // namespace zep::platform
