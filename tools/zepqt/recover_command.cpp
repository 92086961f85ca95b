// zepqt recover MOVIE: gives a movie whose writer died its header back, from the journal the
// writer kept beside it and the media data in the file.
#include <cinttypes>
#include <cstdio>

#include "command.h"
#include "container/movie_writer.h"

namespace zep::tool {

// Turns the outcome of MovieWriter::Recover into a message and an exit code. The specific results
// are tested before the general FAILED check, which would otherwise take E_FAIL and lose its
// message.
int RunRecover(const std::vector<std::string>& args) {
    // The empty test comes before the look at the first character. A leading dash is refused so
    // that a mistyped option is not taken for a movie; a file with such a name can be given as
    // ./-name.
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        std::fputs("usage: zepqt recover MOVIE\n", stderr);
        return kExitUsage;
    }
    const char* movie = args[0].c_str();
    MovieWriter writer;
    MovieWriter::Recovery result;
    const HRESULT hr = writer.Recover(movie, &result);
    if (hr == MovieWriter::kNoJournal) {
        std::fprintf(stderr,
                     "zepqt: %s has no journal (%s): it was not written by this component or "
                     "was finished; nothing recovered, the file is unchanged\n",
                     movie, MovieWriter::JournalName(movie).c_str());
        return kExitFailed;
    }
    // The result is read on this path too: no sample was kept, so samplesDropped is printed as the
    // number listed.
    if (hr == MovieWriter::kNothingRecovered) {
        std::fprintf(stderr,
                     "zepqt: nothing could be recovered from %s: no sample its journal lists "
                     "reached the file (%" PRIu64 " listed); the file is unchanged\n",
                     movie, result.samplesDropped);
        return kExitFailed;
    }
    if (hr == E_FAIL) {
        std::fprintf(stderr,
                     "zepqt: %s or its journal is not one this component writes; the file is "
                     "unchanged\n",
                     movie);
        return kExitFailed;
    }
    // Unlike the messages above, this one does not say the file is unchanged; it gives the raw
    // code instead.
    if (FAILED(hr)) {
        std::fprintf(stderr, "zepqt: recovering %s failed (0x%08lX)\n", movie,
                     static_cast<unsigned long>(hr));
        return kExitFailed;
    }
    std::printf("%s: recovered %" PRIu64 " samples (%" PRIu64 " bytes of media); %" PRIu64
                " listed samples had not reached the file\n",
                movie, result.samplesKept, result.mediaBytes, result.samplesDropped);
    return kExitOk;
}

}  // namespace zep::tool
