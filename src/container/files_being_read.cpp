// The process's table of files being read, and file identities from the platform.
#include "container/files_being_read.h"

#include <mutex>
#include <vector>

#include "platform/file_handle.h"

namespace zep {
namespace {

// Keeps a reference count per open file, keyed by volume serial number and file index, so two
// paths to one file share an entry. A reader obtains an identity, enters it, and leaves with the
// same identity once done; a would-be writer looks its target up first. One mutex guards the
// entries across threads.
struct Entry {
    FileIdentity identity;
    int count = 0;
};

// A process reads a handful of files at once: a vector is the table.
struct Table {
    std::mutex lock;
    std::vector<Entry> entries;
};

Table& FilesBeingRead() {
    static Table table;
    return table;
}

}  // namespace

bool IdentityOf(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) return false;
    identity.volume = information.dwVolumeSerialNumber;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined; high 1 and low 2
    // give 0x100000002.
    identity.index = (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}

bool IdentityOf(const char* name, FileIdentity& identity) {
    if (!name || !*name) return false;
    // Access 0 asks only for metadata, and full sharing keeps this brief handle from blocking
    // other openers.
    FileHandle file(CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid() && IdentityOf(file.Get(), identity);
}

void EnterFileBeingRead(const FileIdentity& identity) {
    Table& table = FilesBeingRead();
    std::lock_guard<std::mutex> hold(table.lock);
    for (Entry& e : table.entries) {
        if (e.identity == identity) {
            ++e.count;
            return;
        }
    }
    table.entries.push_back(Entry{identity, 1});
}

void LeaveFileBeingRead(const FileIdentity& identity) {
    Table& table = FilesBeingRead();
    std::lock_guard<std::mutex> hold(table.lock);
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        if (table.entries[i].identity == identity) {
            // Two enters need two leaves: the count goes 2, 1, 0, and only then is the entry
            // erased.
            if (--table.entries[i].count == 0) table.entries.erase(table.entries.begin() + i);
            return;
        }
    }
}

bool IsFileBeingRead(const FileIdentity& identity) {
    Table& table = FilesBeingRead();
    std::lock_guard<std::mutex> hold(table.lock);
    for (const Entry& e : table.entries)
        if (e.identity == identity) return true;
    return false;
}

}  // namespace zep
