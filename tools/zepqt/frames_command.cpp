// zepqt frames: the frames the component delivers, as PNG pictures, upright, one file a frame in
// the order delivered, with the component's current frame after each read on standard output.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "command.h"
#include "frame_reader.h"
#include "movie_host.h"
#include "options.h"
#include "png_writer.h"
#include "progress.h"

namespace zep::tool {

// Works in a fixed order: options, folder, movie, picture format, start position, and only then
// the picture array and the loop. The format must be settled before the array is made, since both
// use the same width and height.
int RunFrames(const std::vector<std::string>& args) {
    Options options(args, {"out", "size", "rate", "start-frame", "start-ms", "count"},
                    {"bilinear", "as-shown"});
    long width = 0, height = 0;
    options.Size("size", width, height);
    const auto rate = options.Positive("rate", 0);
    const auto startFrame = options.Integer("start-frame", 0, 0, 0x7FFFFFFF);
    const auto startMs = options.Integer("start-ms", 0, 0, 0x7FFFFFFF);
    // The default -1 lies outside the accepted range, so it can only mean that no limit was given.
    // --count 0 is valid and writes no picture.
    const auto count = options.Integer("count", -1, 0, 0x7FFFFFFF);
    std::string error = options.Error();
    if (error.empty() && options.Positional().size() != 1) error = "give one movie file";
    if (error.empty() && options.Text("out").empty())
        error = "give the output folder with --out DIR";
    if (error.empty() && options.Has("start-frame") && options.Has("start-ms"))
        error = "give --start-frame or --start-ms, not both";
    if (!error.empty()) {
        std::fprintf(stderr, "zepqt frames: %s\n", error.c_str());
        return kExitUsage;
    }
    const std::string movie = options.Positional().front();
    const std::filesystem::path folder(options.Text("out"));
    std::error_code made;
    // With an error code the call does not throw, and a folder that already exists is no error.
    std::filesystem::create_directories(folder, made);
    if (made || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "zepqt frames: cannot make the folder %s\n", folder.string().c_str());
        return kExitFailed;
    }

    MovieHost host;
    if (!host.Open(movie, options.Has("as-shown"))) {
        std::fprintf(stderr, "zepqt frames: %s: %s\n", movie.c_str(), host.Error().c_str());
        return kExitFailed;
    }
    IQuickTimeFile* file = host.File();
    if (!options.Has("size")) {
        width = LongProperty(file, &IQuickTimeFile::get_videoWidth);
        height = LongProperty(file, &IQuickTimeFile::get_videoHeight);
    }
    const double hostRate = options.Has("rate") ? *rate : FrameRate(file);
    // The call takes size and rate together, so whatever was not given is filled from the movie:
    // --rate 10 on a 640x480 movie passes 640, 480 and 10.
    if ((options.Has("size") || options.Has("rate")) &&
        FAILED(file->SetVideoArrayFormat(width, height, hostRate))) {
        std::fprintf(stderr,
                     "zepqt frames: the component refuses %ldx%ld at %g frames per second\n", width,
                     height, hostRate);
        return kExitFailed;
    }
    if (options.Has("bilinear")) file->put_ResizingMode(1);
    // Stays S_OK when no start was given. At most one of the two seeks runs, because giving both
    // was refused above.
    HRESULT sought = S_OK;
    if (options.Has("start-frame")) sought = file->SeekToFrame(static_cast<LONG>(*startFrame));
    if (options.Has("start-ms")) sought = file->Seek(static_cast<LONG>(*startMs));
    if (FAILED(sought)) {
        std::fprintf(stderr, "zepqt frames: %s: cannot seek there\n", movie.c_str());
        return kExitFailed;
    }

    FrameReader reader(file, width, height);
    if (!reader.Valid()) {
        std::fprintf(stderr, "zepqt frames: no memory for a %ldx%ld picture\n", width, height);
        return kExitFailed;
    }
    // Used only to show progress; the loop itself ends at the count or when no frame comes.
    const long long total =
        *count >= 0 ? *count : LongProperty(file, &IQuickTimeFile::get_videoFramesCount);
    Progress progress("frames");
    long long written = 0;
    // The count is tested before Next, so --count 3 reads exactly three frames and not a fourth
    // that would be thrown away.
    while ((*count < 0 || written < *count) && reader.Next()) {
        char name[32];
        // Files are numbered from 0 in the order written, not by their place in the movie: after
        // --start-frame 100 the first is still frame-000000.png. Numbers above 999999 simply take
        // more digits, and even the largest fits in name.
        std::snprintf(name, sizeof name, "frame-%06lld.png", written);
        const std::filesystem::path path = folder / name;
        // The array has its bottom row first, so the rows are turned over before the PNG is
        // written.
        if (!WritePng(path.string(), UprightFromBottomUp(reader.Pixels(), width, height))) {
            progress.Finish();
            std::fprintf(stderr, "zepqt frames: cannot write %s\n", path.string().c_str());
            return kExitFailed;
        }
        ++written;
        // Pairs the file name with the component's own frame position, asked for right after the
        // read.
        std::printf("%s %ld\n", name, LongProperty(file, &IQuickTimeFile::get_videoCurrentFrame));
        progress.Update(written, total);
    }
    progress.Finish();
    std::fflush(stdout);
    // --count 0 asked for nothing, so writing nothing is then a success.
    if (written == 0 && *count != 0) {
        // A movie that opens but delivers no picture is a failure, not an empty success.
        std::fprintf(stderr, "zepqt frames: %s: no picture could be read\n", movie.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace zep::tool
