/*
 * Has Windows create an empty file under a unique name and stores that name only on success, so an
 * empty name leaves the destructor nothing to delete.
 */
#include "temporary_file.h"

#include "platform/win32.h"

namespace zep {

TemporaryFile::TemporaryFile(const char* prefix) {
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder) return;
    char name[MAX_PATH + 1] = {};
    if (GetTempFileNameA(folder, prefix, 0, name) == 0) return;
    name_ = name;
}

TemporaryFile::~TemporaryFile() {
    if (!name_.empty()) DeleteFileA(name_.c_str());
}

}  // namespace zep
