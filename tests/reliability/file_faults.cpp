// The failing file layer: the program's own definitions of the platform layer's file calls, which
// keep the path of every handle opened, count the calls on watched handles and fail the ones the
// armed plan names; everything else goes on to the platform layer's own calls (RTLD_NEXT).
#include "file_faults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace zep::test {
namespace {

template <typename F>
F Next(const char* name) {
    auto next = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    if (!next) {
        std::fprintf(stderr, "file_faults: no %s after the test program's\n", name);
        std::abort();
    }
    return next;
}

struct Seam {
    std::mutex guard;
    std::map<HANDLE, std::string> paths;  // every handle open through the layer
    bool armed = false;
    FaultPlan plan;
    long calls = 0, fired = 0;
    std::vector<FileFaults::Watched> history;
    // A cut file: its path, where it was cut and the bytes taken off.
    std::string cutPath;
    std::uint64_t cutAt = 0;
    std::vector<char> cutBytes;
};

Seam& State() {
    static Seam* seam = new Seam;  // never destroyed: file calls may come during exit
    return *seam;
}

std::atomic<bool> reached{false};

void Track(HANDLE h, const char* name) {
    reached = true;
    if (h == INVALID_HANDLE_VALUE || !name) return;
    Seam& s = State();
    std::lock_guard<std::mutex> lock(s.guard);
    s.paths[h] = name;
}

// Where the next read or write of h goes (the last error kept).
std::uint64_t Position(HANDLE h) {
    static const auto move =
        Next<BOOL (*)(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD)>("SetFilePointerEx");
    const DWORD error = GetLastError();
    LARGE_INTEGER zero{}, at{};
    move(h, zero, &at, FILE_CURRENT);
    SetLastError(error);
    return static_cast<std::uint64_t>(at.QuadPart);
}

// Whether a call of the kind "on" on h is faulty now (counting it when h is watched).
bool Faulty(Seam& s, HANDLE h, FaultOn on) {
    if (!s.armed || s.plan.on != on) return false;
    auto it = s.paths.find(h);
    if (it == s.paths.end() || it->second.compare(0, s.plan.prefix.size(), s.plan.prefix) != 0)
        return false;
    const long n = ++s.calls;
    s.history.push_back({it->second, Position(h), false});
    if (s.plan.kind == FaultKind::kCut) {
        if (n != s.plan.at) return false;
    } else if (n < s.plan.at || n - s.plan.at >= s.plan.lasting) {
        return false;
    }
    ++s.fired;
    s.history.back().failed = true;
    return true;
}

// Whether a write fault covers h now, without counting a call (truncation and flushing).
bool WriteFaultLasts(Seam& s, HANDLE h) {
    if (!s.armed || s.plan.on != FaultOn::kWrites || s.calls < s.plan.at ||
        s.calls - s.plan.at >= s.plan.lasting)
        return false;
    auto it = s.paths.find(h);
    return it != s.paths.end() && it->second.compare(0, s.plan.prefix.size(), s.plan.prefix) == 0;
}

// Cuts the file of h at keep bytes past its position, keeping what was taken off for End().
void Cut(Seam& s, HANDLE h) {
    const std::uint64_t at = Position(h);
    const std::string& path = s.paths[h];
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const std::uint64_t cut = at + s.plan.keep;
    if (size > 0 && static_cast<std::uint64_t>(size) > cut) {
        s.cutBytes.resize(static_cast<std::size_t>(static_cast<std::uint64_t>(size) - cut));
        if (::pread(fd, s.cutBytes.data(), s.cutBytes.size(), static_cast<off_t>(cut)) ==
                static_cast<ssize_t>(s.cutBytes.size()) &&
            ::ftruncate(fd, static_cast<off_t>(cut)) == 0) {
            s.cutPath = path;
            s.cutAt = cut;
        } else {
            s.cutBytes.clear();
        }
    }
    ::close(fd);
}

}  // namespace

FileFaults::FileFaults(FaultPlan plan) {
    Seam& s = State();
    std::lock_guard<std::mutex> lock(s.guard);
    if (s.armed) {
        std::fprintf(stderr, "file_faults: a fault is armed already\n");
        std::abort();
    }
    s.plan = std::move(plan);
    s.calls = s.fired = 0;
    s.history.clear();
    s.armed = true;
}

void FileFaults::End() {
    Seam& s = State();
    std::lock_guard<std::mutex> lock(s.guard);
    s.armed = false;
    if (!s.cutPath.empty()) {
        const int fd = ::open(s.cutPath.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 ||
            ::pwrite(fd, s.cutBytes.data(), s.cutBytes.size(), static_cast<off_t>(s.cutAt)) !=
                static_cast<ssize_t>(s.cutBytes.size())) {
            std::fprintf(stderr, "file_faults: %s could not be given its bytes back\n",
                         s.cutPath.c_str());
            std::abort();
        }
        ::close(fd);
        s.cutPath.clear();
        s.cutBytes.clear();
    }
}

long FileFaults::Calls() {
    Seam& s = State();
    std::lock_guard<std::mutex> lock(s.guard);
    return s.calls;
}

long FileFaults::Fired() {
    Seam& s = State();
    std::lock_guard<std::mutex> lock(s.guard);
    return s.fired;
}

std::vector<FileFaults::Watched> FileFaults::History() {
    Seam& s = State();
    std::lock_guard<std::mutex> lock(s.guard);
    return s.history;
}

bool FileFaults::Reached() {
    return reached;
}

}  // namespace zep::test

using zep::test::FaultKind;
using zep::test::FaultOn;
using zep::test::Next;
using zep::test::State;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile) {
    static const auto next = Next<decltype(&CreateFileA)>("CreateFileA");
    HANDLE h = next(name, access, share, security, disposition, flags, templateFile);
    zep::test::Track(h, name);
    return h;
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile) {
    static const auto next = Next<decltype(&CreateFileW)>("CreateFileW");
    HANDLE h = next(name, access, share, security, disposition, flags, templateFile);
    if (h != INVALID_HANDLE_VALUE && name) {
        const DWORD error = GetLastError();
        char narrow[4096];
        if (WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow, sizeof narrow, nullptr, nullptr) > 0)
            zep::test::Track(h, narrow);
        SetLastError(error);
    }
    return h;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    static const auto next = Next<decltype(&ReadFile)>("ReadFile");
    auto& s = State();
    std::unique_lock<std::mutex> lock(s.guard);
    if (!zep::test::Faulty(s, file, FaultOn::kReads)) {
        lock.unlock();
        return next(file, buffer, toRead, read, overlapped);
    }
    switch (s.plan.kind) {
        case FaultKind::kError:
            if (read) *read = 0;
            SetLastError(s.plan.error);
            return FALSE;
        case FaultKind::kShort:
            lock.unlock();
            return next(file, buffer, toRead / 2, read, overlapped);
        case FaultKind::kCut:
            zep::test::Cut(s, file);
            lock.unlock();
            return next(file, buffer, toRead, read, overlapped);
    }
    return FALSE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               LPOVERLAPPED overlapped) {
    static const auto next = Next<decltype(&WriteFile)>("WriteFile");
    auto& s = State();
    std::unique_lock<std::mutex> lock(s.guard);
    if (!zep::test::Faulty(s, file, FaultOn::kWrites)) {
        lock.unlock();
        return next(file, buffer, toWrite, written, overlapped);
    }
    // A short write: the first faulty call stores half of its bytes; the ones after it, as on a
    // disk that has filled, store nothing.
    if (s.plan.kind == FaultKind::kShort && s.calls == s.plan.at) {
        lock.unlock();
        DWORD part = 0;
        next(file, buffer, toWrite / 2, &part, overlapped);
        if (written) *written = part;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    if (written) *written = 0;
    SetLastError(s.plan.kind == FaultKind::kShort ? ERROR_DISK_FULL : s.plan.error);
    return FALSE;
}

namespace zep::test {
namespace {

// A call that changes a file without adding bytes: refused while a write fault lasts on it.
template <typename Call>
BOOL UnlessWriteFault(HANDLE file, Call next) {
    auto& s = State();
    {
        std::lock_guard<std::mutex> lock(s.guard);
        if (WriteFaultLasts(s, file)) {
            SetLastError(s.plan.error);
            return FALSE;
        }
    }
    return next(file);
}

}  // namespace
}  // namespace zep::test

BOOL SetEndOfFile(HANDLE file) {
    static const auto next = Next<decltype(&SetEndOfFile)>("SetEndOfFile");
    return zep::test::UnlessWriteFault(file, next);
}

BOOL FlushFileBuffers(HANDLE file) {
    static const auto next = Next<decltype(&FlushFileBuffers)>("FlushFileBuffers");
    return zep::test::UnlessWriteFault(file, next);
}

BOOL CloseHandle(HANDLE object) {
    static const auto next = Next<decltype(&CloseHandle)>("CloseHandle");
    {
        auto& s = State();
        std::lock_guard<std::mutex> lock(s.guard);
        s.paths.erase(object);
    }
    return next(object);
}
