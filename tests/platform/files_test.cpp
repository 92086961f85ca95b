// Files and temporary files with the errors Windows reports; the file layer turns these into the
// component's HRESULTs.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_handle.h"
#include "platform/win32.h"

namespace {

// Drives the Win32 file calls against real files and checks both their results and the codes left
// in GetLastError. Most tests create a TempFile, open it through Open or CreateFileA and hold the
// handle in a zep::FileHandle, which is declared after the TempFile so that it closes before the
// file is deleted. GetLastError is one value per thread that later calls may overwrite, so it is
// read straight after the call under test. The folder name returned here ends in a separator,
// which lets callers append a file name directly.
std::string TempFolder() {
    char path[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, path);
    EXPECT_GT(n, 0u);
    return std::string(path, n);
}

// A new unique file in the temporary folder, removed at the end of the test.
class TempFile {
  public:
    // With 0 as its number, GetTempFileNameA picks a free name and also creates the file, so an
    // empty file exists from here on.
    TempFile() {
        char name[MAX_PATH];
        EXPECT_NE(GetTempFileNameA(TempFolder().c_str(), "zpt", 0, name), 0u);
        path_ = name;
    }
    // Windows refuses to delete a file while a handle without FILE_SHARE_DELETE is open, so
    // handles to it must be closed by now.
    ~TempFile() { DeleteFileA(path_.c_str()); }
    const char* Path() const { return path_.c_str(); }

  private:
    std::string path_;
};

// Shares both reading and writing, so that one test can hold several handles to the same file. The
// caller owns the raw handle, or INVALID_HANDLE_VALUE on failure.
HANDLE Open(const char* path, DWORD access, DWORD disposition) {
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

TEST(Files, WriteSeekReadAndSize) {
    TempFile temp;
    zep::FileHandle f(Open(temp.Path(), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS));
    ASSERT_TRUE(f.Valid()) << GetLastError();
    const char data[] = "0123456789";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f.Get(), data, 10, &written, nullptr));
    EXPECT_EQ(written, 10u);
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(f.Get(), &size));
    EXPECT_EQ(size.QuadPart, 10);
    LARGE_INTEGER to, at;
    to.QuadPart = 3;
    ASSERT_TRUE(SetFilePointerEx(f.Get(), to, &at, FILE_BEGIN));
    EXPECT_EQ(at.QuadPart, 3);
    char buffer[4] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(f.Get(), buffer, 4, &read, nullptr));
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    // The read left the position at 3 + 4 = 7, but FILE_END counts from the size: 10 - 2 = 8. One
    // step on from there, relative to the current position, gives 9.
    to.QuadPart = -2;
    ASSERT_TRUE(SetFilePointerEx(f.Get(), to, &at, FILE_END));
    EXPECT_EQ(at.QuadPart, 8);
    EXPECT_EQ(SetFilePointer(f.Get(), 1, nullptr, FILE_CURRENT), 9u);
}

TEST(Files, ReadingAtTheEndSucceedsWithAShortCount) {
    TempFile temp;
    zep::FileHandle f(Open(temp.Path(), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS));
    ASSERT_TRUE(f.Valid());
    DWORD n;
    ASSERT_TRUE(WriteFile(f.Get(), "abc", 3, &n, nullptr));
    LARGE_INTEGER start{};
    ASSERT_TRUE(SetFilePointerEx(f.Get(), start, nullptr, FILE_BEGIN));
    char buffer[8];
    DWORD read = 99;
    // The end of the file is no error: asking for 8 bytes of a 3-byte file succeeds with 3, and
    // asking again succeeds with 0. A read loop must therefore stop on the count, not on a failed
    // call.
    EXPECT_TRUE(ReadFile(f.Get(), buffer, 8, &read, nullptr));
    EXPECT_EQ(read, 3u);
    EXPECT_TRUE(ReadFile(f.Get(), buffer, 8, &read, nullptr));
    EXPECT_EQ(read, 0u);
}

TEST(Files, OpenErrorsMatchWindows) {
    std::string folder = TempFolder();
    std::string missingFile = folder + "zep-no-such-file.mov";
    std::string missingFolder = folder + "zep-no-such-folder/x.mov";
    // When just the last component is missing, the error is ERROR_FILE_NOT_FOUND; when a folder
    // above it is missing, it is ERROR_PATH_NOT_FOUND. That holds for CREATE_ALWAYS as well, since
    // it creates files but no folders.
    struct Case {
        std::string path;
        DWORD access, disposition, error;
    } cases[] = {
        {missingFile, GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {missingFolder, GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {missingFolder, GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {folder, GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},  // a folder is not a file
    };
    for (const Case& c : cases) {
        // Cleared so that a code left by the previous row cannot satisfy the check.
        SetLastError(0);
        HANDLE h = Open(c.path.c_str(), c.access, c.disposition);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
}

TEST(Files, CreatingDispositionsReportWhatExisted) {
    TempFile temp;  // exists, empty
    HANDLE h = Open(temp.Path(), GENERIC_WRITE, CREATE_NEW);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    zep::FileHandle f(Open(temp.Path(), GENERIC_WRITE, CREATE_ALWAYS));
    ASSERT_TRUE(f.Valid());
    // CREATE_ALWAYS succeeds on an existing file and still sets a last error, so a nonzero code
    // alone does not mean that the open failed; the handle decides.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST(Files, WrongAccessAndBadHandlesFail) {
    TempFile temp;
    zep::FileHandle f(Open(temp.Path(), GENERIC_READ, OPEN_EXISTING));
    ASSERT_TRUE(f.Valid());
    DWORD n = 0;
    EXPECT_FALSE(WriteFile(f.Get(), "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    LARGE_INTEGER back;
    // An absolute target before the start of the file is refused. The -2 from FILE_END in the test
    // above is fine because its target, 8, is not negative.
    back.QuadPart = -1;
    EXPECT_FALSE(SetFilePointerEx(f.Get(), back, nullptr, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    // The value is kept because Reset closes the handle. Nothing may be opened between Reset and
    // the checks, as Windows can give a closed handle's value to a new one.
    HANDLE raw = f.Get();
    f.Reset();
    char buffer[1];
    EXPECT_FALSE(ReadFile(raw, buffer, 1, &n, nullptr)) << "a closed handle is refused";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(raw)) << "closed once";
}

TEST(Files, AFullDiskIsReported) {
    // /dev/full accepts opening and refuses every write with "no space".
    zep::FileHandle f(Open("/dev/full", GENERIC_WRITE, OPEN_EXISTING));
    ASSERT_TRUE(f.Valid()) << GetLastError();
    char block[4096] = {};
    DWORD n = 0;
    EXPECT_FALSE(WriteFile(f.Get(), block, sizeof block, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    // HRESULT_FROM_WIN32 sets the failure bit and facility 7 (0x8007) above the code:
    // ERROR_DISK_FULL is 112, which is 0x70.
    EXPECT_EQ(static_cast<unsigned>(HRESULT_FROM_WIN32(GetLastError())), 0x80070070u);
}

// What sharing a writer allows others, on both targets as Windows decides it: an open for
// writing that shares only reading keeps every other writer out (and its truncation with it),
// while readers come in; once it is closed, the next writer may.
TEST(Files, AWriterThatSharesOnlyReadingKeepsOtherWritersOut) {
    TempFile f;
    auto openForWriting = [&](DWORD share, DWORD disposition) {
        return CreateFileA(f.Path(), GENERIC_READ | GENERIC_WRITE, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    zep::FileHandle writer(openForWriting(FILE_SHARE_READ, CREATE_ALWAYS));
    ASSERT_TRUE(writer.Valid());
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(writer.Get(), "movie", 5, &n, nullptr));

    struct Attempt {
        const char* what;
        DWORD share;
        DWORD disposition;
    };
    // Sharing is checked both ways. Two of these dispositions would empty the file and all the
    // attempts ask for write access, so each must be refused before the content is touched,
    // however much the newcomer itself is willing to share. The size of 5 checked afterwards shows
    // that no refused attempt truncated it.
    for (const Attempt& a :
         {Attempt{"create, sharing reading", FILE_SHARE_READ, CREATE_ALWAYS},
          Attempt{"create, sharing both", FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS},
          Attempt{"open, sharing both", FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING},
          Attempt{"truncate", FILE_SHARE_READ | FILE_SHARE_WRITE, TRUNCATE_EXISTING}}) {
        SCOPED_TRACE(a.what);
        SetLastError(0);
        zep::FileHandle second(openForWriting(a.share, a.disposition));
        EXPECT_FALSE(second.Valid());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(writer.Get(), &size));
    EXPECT_EQ(size.QuadPart, 5) << "a refused writer changed the file";

    // Open shares writing, and has to: a reader that shared only reading would conflict with the
    // write access the first handle already holds, and would be refused.
    zep::FileHandle reader(Open(f.Path(), GENERIC_READ, OPEN_EXISTING));
    ASSERT_TRUE(reader.Valid()) << "a file being written stays readable";
    char got[5] = {};
    ASSERT_TRUE(ReadFile(reader.Get(), got, 5, &n, nullptr));
    EXPECT_EQ(std::string(got, n), "movie");

    // The reader stays open across this step. It does not block the next writer, because it shares
    // writing and the next writer shares reading.
    writer.Reset();
    zep::FileHandle next(openForWriting(FILE_SHARE_READ, CREATE_ALWAYS));
    EXPECT_TRUE(next.Valid()) << "the writer's close ends its hold";
}

// Every name of a file gives the handle the same volume and index; another file differs.
TEST(Files, InformationByHandleNamesTheFile) {
    TempFile f, other;
    zep::FileHandle a(Open(f.Path(), GENERIC_READ, OPEN_EXISTING));
    zep::FileHandle b(Open(f.Path(), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
    zep::FileHandle c(Open(other.Path(), GENERIC_READ, OPEN_EXISTING));
    ASSERT_TRUE(a.Valid() && b.Valid() && c.Valid());
    DWORD n = 0;
    // Written through b and later measured through a: the size belongs to the file, not to the
    // handle, so a reports 3 bytes as well.
    ASSERT_TRUE(WriteFile(b.Get(), "abc", 3, &n, nullptr));
    BY_HANDLE_FILE_INFORMATION ia{}, ib{}, ic{};
    ASSERT_TRUE(GetFileInformationByHandle(a.Get(), &ia));
    ASSERT_TRUE(GetFileInformationByHandle(b.Get(), &ib));
    ASSERT_TRUE(GetFileInformationByHandle(c.Get(), &ic));
    EXPECT_EQ(ia.dwVolumeSerialNumber, ib.dwVolumeSerialNumber);
    EXPECT_EQ(ia.nFileIndexHigh, ib.nFileIndexHigh);
    EXPECT_EQ(ia.nFileIndexLow, ib.nFileIndexLow);
    // The index is one 64-bit number in two halves, and two files differ if either half does, so
    // the halves are compared together. One half alone may well be equal.
    EXPECT_FALSE(ia.nFileIndexLow == ic.nFileIndexLow && ia.nFileIndexHigh == ic.nFileIndexHigh);
    EXPECT_EQ(ia.nFileSizeLow, 3u);
    EXPECT_EQ(ia.nFileSizeHigh, 0u);
    EXPECT_FALSE(GetFileInformationByHandle(INVALID_HANDLE_VALUE, &ia));
}

TEST(Files, DeleteRemovesAndReportsMissing) {
    char name[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(TempFolder().c_str(), "zpt", 0, name), 0u);
    EXPECT_NE(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteFileA(name));
    // Reading the attributes serves as a test of existence: it succeeded before the deletion and
    // must fail now.
    EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFileA(name));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(TempFiles, NamesAreNewFilesAndNeverRepeat) {
    std::string folder = TempFolder();
    ASSERT_FALSE(folder.empty());
    char last = folder.back();
    EXPECT_TRUE(last == '/' || last == '\\') << folder;
    // Several threads at once: every name is distinct and was created empty by the call.
    constexpr int kThreads = 4, kEach = 40;
    // Sized before the threads start, and each thread appends only to its own list, so no lock is
    // needed. The lists are read after every thread has been joined.
    std::vector<std::vector<std::string>> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                char name[MAX_PATH];
                // A failed call adds nothing, so it shows up later as a total below 160.
                if (GetTempFileNameA(folder.c_str(), "zpt", 0, name)) names[t].push_back(name);
            }
        });
    for (auto& t : threads)
        t.join();
    std::set<std::string> all;
    for (auto& list : names)
        for (auto& n : list) {
            // The set drops duplicates, so a name given out twice would also leave fewer than 4 *
            // 40 = 160 entries.
            all.insert(n);
            zep::FileHandle f(Open(n.c_str(), GENERIC_READ, OPEN_EXISTING));
            EXPECT_TRUE(f.Valid()) << n;
            LARGE_INTEGER size{};
            EXPECT_TRUE(GetFileSizeEx(f.Get(), &size));
            EXPECT_EQ(size.QuadPart, 0);
        }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    for (auto& n : all)
        DeleteFileA(n.c_str());
}

TEST(TempFiles, AGivenNumberNamesWithoutCreating) {
    std::string folder = TempFolder();
    char name[MAX_PATH];
    // A nonzero number is used as given, without a search for a free name or a file being created.
    // Only the first three characters of the prefix count, followed by the number in hexadecimal:
    // "zeppelin" and 0x1A2B give zep1a2b.tmp.
    EXPECT_EQ(GetTempFileNameA(folder.c_str(), "zeppelin", 0x1A2B, name), 0x1A2Bu);
    std::string n = name;
    // Lower-cased because the case of the hexadecimal digits is not what is tested. The cast to
    // unsigned char is needed since std::tolower is undefined for negative values other than EOF.
    for (char& c : n)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(n.find("zep1a2b.tmp"), std::string::npos) << name;
    EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
