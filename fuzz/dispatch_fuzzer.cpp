// Fuzz target for late binding: the input is a program of a few calls of IDispatch::Invoke and
// GetIDsOfNames on one QuickTimeFile object, which starts closed, reading a movie, or writing one,
// and keeps what each call leaves for the next. Each Invoke names a member (from the member table,
// any dispatch identifier, or one a GetIDsOfNames before it answered) with any flags, any argument
// count, named arguments or none, null pointers where the caller may pass them, and arguments of
// every kind a caller can pass (dispatch_arguments.h). Besides the sanitizers' findings, a call
// must answer as automation requires (an argument error names an argument of the call, an
// exception says what failed), and after the program the object must still open and read a movie.
//
// The program: a byte for the object's start, then calls, each a byte choosing its kind and the
// bytes of its arguments; make_dispatch_seeds.py writes the seeds. The movies are copies of the
// reading fixtures in a folder of the fuzzer's own, which is also the working folder while a program
// runs, so that any name a program makes up stays inside it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/dispatch_members.h"
#include "component/quicktime_file_interface.h"
#include "dispatch_arguments.h"
#include "fuzz_program.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"

#ifndef _WIN32
#include "pipeline_target.h"
#endif

namespace {

using namespace zep;
using zep::fuzz::CallArguments;
using zep::fuzz::Program;

namespace fs = std::filesystem;

constexpr const char* kMovies[] = {"mp4v_aac.mov", "mjpeg_s16le.mov", "svq1_s16be.mov"};

struct Folder {
    fs::path root;                      // the fuzzer's own folder and working folder
    std::vector<fs::path> fixtures;     // the reading fixtures
    std::vector<std::string> movies;    // copies of them in the folder
    std::string checked;                // one more, named by no text: the check after a program
    std::string written;                // where the object writes
    std::vector<std::u16string> texts;  // what strings are made of
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

[[noreturn]] void Fail(const char* what, long detail) {
    std::fprintf(stderr, "dispatch fuzzer: %s (%ld)\n", what, detail);
    std::abort();
}

void SetUpFolder() {
    Folder& folder = TheFolder();
    std::error_code error;
    // The build folder: ZEP_BUILD_DIR, else (on Linux) the one the program was built in.
    const char* build = std::getenv("ZEP_BUILD_DIR");
    fs::path buildDir = build ? fs::path(build) : fs::path(".");
#ifndef _WIN32
    if (!build) buildDir = fs::read_symlink("/proc/self/exe", error).parent_path().parent_path();
#endif
    const fs::path fixtures = buildDir / "fixtures" / "reading";
    folder.root = fs::temp_directory_path(error) /
                  ("zep-fuzz-dispatch-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder.root, error);
    for (const char* name : kMovies) {
        folder.fixtures.push_back(fixtures / name);
        folder.movies.push_back((folder.root / name).string());
    }
    folder.checked =
        (folder.root.parent_path() / (folder.root.filename().string() + ".mov")).string();
    fs::copy_file(folder.fixtures[0], folder.checked, fs::copy_options::overwrite_existing, error);
    if (error) {
        std::fprintf(stderr, "dispatch fuzzer: no %s (ZEP_BUILD_DIR names the build folder)\n",
                     folder.fixtures[0].string().c_str());
        std::exit(2);
    }
    folder.written = (folder.root / "written.mov").string();
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(TheFolder().root, ignored);
        fs::remove(TheFolder().checked, ignored);
    });

    auto& texts = folder.texts;
    for (const std::string& movie : folder.movies)
        texts.push_back(Wide(movie));
    texts.push_back(Wide(folder.written));
    texts.push_back(Wide(folder.root.string()));
    texts.push_back(Wide((folder.root / "no-such-folder" / "movie.mov").string()));
    texts.push_back(u"movie.mov");
    texts.push_back(u"length");
    for (const DispatchMember& member : DispatchMembers())
        texts.push_back(Wide(member.name));
    for (const char* name : {"DecoderThreads", "WriteJournal", "SoundOnly", "VideoRotation",
                             "PixelAspectRatio", "StartTimecode", "writejournal"})
        texts.push_back(Wide(name));
    for (const char* name : {"fileName", "Width", "Height", "frameRate", "Profile", "nSamples",
                             "framePos", "timePos", "newVal", "ParamName", "ParamValue"})
        texts.push_back(Wide(name));
    for (const char* number : {"0", "1", "-1", "12", " 3.5 ", "1e400", "2147483648", "-0", "0x10",
                               "NaN", "Infinity", "25", "29.97", "4", "True", "\xe9"})
        texts.push_back(Wide(number));
}

// Removes what a program left in the folder, and copies the movies again where a program wrote
// over one (CreateFile of its name), so that every program starts alike.
void Tidy() {
    Folder& folder = TheFolder();
    std::error_code error;
    std::vector<fs::path> extra;
    for (const auto& entry : fs::directory_iterator(folder.root, error)) {
        bool movie = false;
        for (const std::string& m : folder.movies)
            movie = movie || entry.path() == fs::path(m);
        if (!movie) extra.push_back(entry.path());
    }
    for (const fs::path& p : extra)
        fs::remove_all(p, error);
    static std::vector<fs::file_time_type> copied(folder.movies.size());
    for (std::size_t i = 0; i < folder.movies.size(); ++i) {
        const fs::file_time_type now = fs::last_write_time(folder.movies[i], error);
        if (!error && now == copied[i]) continue;
        fs::copy_file(folder.fixtures[i], folder.movies[i], fs::copy_options::overwrite_existing,
                      error);
        copied[i] = fs::last_write_time(folder.movies[i], error);
    }
}

HRESULT Open(IQuickTimeFile* file, const std::string& path) {
    Bstr name = Bstr::FromUtf8(path);
    return file->OpenFile(name.Get());
}

// The object's start: closed, reading a movie (at its start or three frames in), or writing one.
void Start(IQuickTimeFile* file, std::uint8_t how) {
    const Folder& folder = TheFolder();
    switch (how % 6) {
        case 0:
            break;
        case 1:
        case 2:
        case 3:
            Open(file, folder.movies[how % 6 - 1]);
            break;
        case 4: {
            Open(file, folder.movies[0]);
            for (int i = 0; i < 3; ++i) {
                SafeArrayPtr picture;
                file->ReadVideo(picture.Put());
            }
            break;
        }
        default: {
            file->put_hasVideo(VARIANT_TRUE);
            file->put_hasAudio(VARIANT_TRUE);
            file->SetQTVideoFormat(96, 64, 25, 3);
            file->SetQTAudioFormat(22050, 1, 9);
            Bstr name = Bstr::FromUtf8(folder.written);
            file->CreateFile(name.Get());
            break;
        }
    }
}

// The picture size and channel count the object works at now (the writing format's when nothing
// is open for reading).
fuzz::ArgumentContext Context(IQuickTimeFile* file) {
    fuzz::ArgumentContext context;
    context.file = file;
    context.texts = &TheFolder().texts;
    file->get_videoWidth(&context.width);
    file->get_videoHeight(&context.height);
    if (context.width <= 0 || context.height <= 0) {
        context.width = 96;
        context.height = 64;
    }
    file->get_audioChannels(&context.channels);
    if (context.channels <= 0 || context.channels > 8) context.channels = 1;
    return context;
}

constexpr WORD kFlags[] = {DISPATCH_METHOD,
                           DISPATCH_PROPERTYGET,
                           DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                           DISPATCH_PROPERTYPUT,
                           DISPATCH_PROPERTYPUTREF,
                           DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF,
                           0};

// One Invoke of id; member is the table's entry when the program chose one.
void Invoke(IQuickTimeFile* file, Program& program, DISPID id, const DispatchMember* member) {
    const std::uint8_t f = program.Byte();
    const WORD flags = f < 0xF0 ? kFlags[f % std::size(kFlags)] : program.Word();
    const std::uint8_t form = program.Byte();
    UINT count = form & 7;
    if ((form & 8) && member) {
        count = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) ? 1
                : member->kind == MemberKind::kMethod                      ? member->arguments
                                                                           : 0;
    }
    const std::uint8_t outs = program.Byte();

    // The values outlive the arguments, which release them.
    std::vector<VARIANT> values(count);
    CallArguments arguments(program, Context(file));
    arguments.Hold(values);
    // The caller's first argument is the last in DISPPARAMS.
    for (UINT i = 0; i < count; ++i)
        values[count - 1 - i] = arguments.Argument();
    std::vector<DISPID> names;
    DISPPARAMS params{count ? values.data() : nullptr, nullptr, count, 0};
    switch (form >> 4 & 3) {
        case 1:
            names.push_back(DISPID_PROPERTYPUT);
            break;
        case 2:
            for (int n = 1 + program.Byte() % 3; n > 0; --n)
                names.push_back(program.Byte() < 0xC0 ? program.Byte() % 4
                                                      : static_cast<DISPID>(program.Long()));
            break;
        case 3:
            params.cNamedArgs = 1 + program.Byte() % 3;  // and no identifiers
            break;
        default:
            break;
    }
    if (!names.empty()) {
        params.rgdispidNamedArgs = names.data();
        params.cNamedArgs = static_cast<UINT>(names.size());
    }
    if ((form & 0x40) && count) params.rgvarg = nullptr;
    const IID& riid = form & 0x80 ? IID_IDispatch : IID_NULL;

    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    UINT argError = 0xFFFFFFFFu;
    const HRESULT hr = file->Invoke(
        id, riid, 0, flags, (outs & 8) ? nullptr : &params, (outs & 1) ? nullptr : &result,
        (outs & 2) ? nullptr : &exception, (outs & 4) ? nullptr : &argError);
    if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTOPTIONAL) && !(outs & 4) &&
        argError >= count && !(outs & 8))
        Fail("an argument error names no argument of the call", static_cast<long>(argError));
    if (hr == DISP_E_EXCEPTION && !(outs & 2) && exception.scode == 0 && exception.wCode == 0)
        Fail("an exception that says nothing", hr);
    VariantClear(&result);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

void GetIdsOfNames(IQuickTimeFile* file, Program& program, std::vector<DISPID>& answered) {
    const std::uint8_t form = program.Byte();
    const UINT count = form & 7;
    CallArguments arguments(program, Context(file));
    std::vector<Bstr> texts;
    std::vector<LPOLESTR> names(count + 1, nullptr);
    const auto members = DispatchMembers();
    for (UINT i = 0; i < count; ++i) {
        const std::uint8_t kind = program.Byte();
        if (kind % 4 == 0) {
            // A member's name, its letters' case changed by the program's bits.
            std::string name = members[program.Byte() % members.size()].name;
            const std::uint32_t flips = program.Long();
            for (std::size_t c = 0; c < name.size(); ++c)
                if (flips >> (c % 32) & 1) name[c] = static_cast<char>(name[c] ^ 0x20);
            texts.push_back(Bstr::FromUtf8(name));
        } else if (kind % 4 == 1) {
            continue;  // a null name
        } else {
            texts.push_back(Bstr::Adopt(arguments.Text()));
            if (!texts.back().Get()) texts.back() = Bstr::FromUtf8("");
        }
        names[i] = texts.back().Get();
    }
    std::vector<DISPID> ids(count + 1, 12345);
    const IID& riid = form & 0x20 ? IID_IDispatch : IID_NULL;
    const HRESULT hr = file->GetIDsOfNames(riid, (form & 8) ? nullptr : names.data(), count, 0,
                                           (form & 16) ? nullptr : ids.data());
    if (ids[count] != 12345) Fail("GetIDsOfNames wrote past the identifiers", count);
    if (SUCCEEDED(hr) && !(form & 16))
        for (UINT i = 0; i < count; ++i)
            if (ids[i] == DISPID_UNKNOWN) Fail("GetIDsOfNames succeeded with an unknown name", i);
    if (!(form & 16))
        for (UINT i = 0; i < count && answered.size() < 8; ++i)
            answered.push_back(ids[i]);
}

// After any program, the object closes, opens a movie and reads a picture of it.
void CheckUsable(IQuickTimeFile* file) {
    file->CloseFile();
    const HRESULT opened = Open(file, TheFolder().checked);
    if (opened != S_OK) Fail("the object no longer opens a movie", opened);
    LONG frames = 0;
    file->get_videoFramesCount(&frames);
    if (frames <= 0) Fail("the object opens a movie of no frames", frames);
    SafeArrayPtr picture;
    const HRESULT read = file->ReadVideo(picture.Put());
    if (read != S_OK || !picture) Fail("the object no longer reads a picture", read);
    file->CloseFile();
}

void Run(IQuickTimeFile* file, Program& program) {
    Start(file, program.Byte());
    std::vector<DISPID> answered;
    const auto members = DispatchMembers();
    for (int calls = 0; program.More() && calls < 8; ++calls) {
        const std::uint8_t kind = program.Byte();
        switch (kind % 4) {
            case 0: {
                const DispatchMember& member = members[program.Byte() % members.size()];
                Invoke(file, program, member.id, &member);
                break;
            }
            case 1:
                Invoke(file, program, static_cast<DISPID>(program.Long()), nullptr);
                break;
            case 2:
                GetIdsOfNames(file, program, answered);
                break;
            default: {
                const DISPID id =
                    answered.empty() ? DISPID_UNKNOWN : answered[program.Byte() % answered.size()];
                Invoke(file, program, id, FindDispatchMember(id));
                break;
            }
        }
    }
    CheckUsable(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#ifdef _WIN32
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#else
    zep::fuzz::SetUpPipelineProcess();
#endif
    SetUpFolder();
    Tidy();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The program runs in the fuzzer's folder; the fuzzer's own files go where it was started.
    std::error_code error;
    const fs::path started = fs::current_path(error);
    fs::current_path(TheFolder().root, error);
    {
        ComPtr<IQuickTimeFile> file;
        if (FAILED(CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, file.PutVoid()))) return 0;
        Program program(data, size);
        Run(file.Get(), program);
    }
    SetErrorInfo(0, nullptr);
    Tidy();
    fs::current_path(started, error);
    return 0;
}
