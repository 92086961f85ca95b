// The process-wide client of the QuickTime services module. The first initialisation in the process
// loads the module by full path from the folder of the module this code is linked into and resolves
// every entry point; initialisations and terminations are counted under a per-process named mutex,
// and the last termination unloads the module. While it is not loaded, every entry point answers
// kServicesNotLoaded (or a null object).
#pragma once

#include <cstdint>
#include <string>

#include "qt_services_api.h"

namespace zep {

struct QtServicesTable {
#define ZEP_QT_TABLE_FIELD(name) qt::name##Proc name;
    ZEP_QT_ENTRY_POINTS(ZEP_QT_TABLE_FIELD)
#undef ZEP_QT_TABLE_FIELD
};

class QtServicesClient {
  public:
    // Loads the module when this is the first initialisation and initialises it. 0 when the
    // services are ready (balance with one Terminate); kServicesNotFound when the module is
    // missing, kEntryPointMissing when it lacks an entry point, or the module's own failure.
    static qt::Result Initialize(std::int32_t flags);
    // Balances one successful Initialize.
    static void Terminate();
    // The entry points: the module's while it is loaded, otherwise ones that fail.
    static const QtServicesTable& Entries();
    // Where the module is looked for: the folder of the module holding this code and the file name;
    // empty when that folder is unknown (then nothing is loaded).
    static std::string ModulePath();
    // How many initialisations are outstanding in this process.
    static int UseCount();
};

}  // namespace zep
