// Writing when the file turns read-only or the disk starts failing in the middle of a movie,
// through the failing file layer (file_faults.h): a write of the movie or its journal fails with
// the error of a write-protected or read-only file, of a failing device, or stores half its bytes
// and finds the disk full; once, or from then on (the header written by CloseFile failing too); at
// the first write of media, halfway, at CloseFile's header, or on the journal only. One table over
// two codings (TIFF pictures with PCM sound, MPEG-4 Video with AAC). The first writing call that
// fails reports "File access error." (0x80040303), and so does every writing call after it; the
// movie closed afterwards, or given its header back from the journal by `zepqt recover` when
// CloseFile could not write it, holds every sample whose bytes reached the file before the fault,
// as ffprobe reads them: the first samples of each track of the same movie written without a fault,
// at the same places, with the same bytes, and nothing else (when no sample reached the file,
// recovering finds nothing and leaves the movie and its journal as they were). Linux only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "file_faults.h"
#include "host_calls.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"
#include "shared_media.h"

namespace zep::test {
namespace {

constexpr HRESULT kFileAccess = static_cast<HRESULT>(0x80040303);
constexpr LONG kWidth = 160, kHeight = 120;
constexpr int kFrames = 60;

std::string Scratch(const std::string& name) {
    const std::string folder = BuildDir() + "/fixtures/writing-faults";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

std::string JournalOf(const std::string& path) {
    return path + ".journal";
}

using Bytes = std::vector<char>;

Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Coding {
    const char* name;
    LONG videoProfile;
    LONG audioProfile;
};

const Coding kCodings[] = {{"tiff_pcm", 1, 1}, {"mpeg4_aac", 3, 9}};

// What the writing calls of one movie returned.
struct Written {
    HRESULT created = E_FAIL;
    std::vector<HRESULT> calls;  // WriteVideo and WriteAudio, alternately
    std::vector<std::string> texts;
    HRESULT closed = E_FAIL;
    std::string closedText;
};

Written WriteMovie(IQuickTimeFile* file, const std::string& path, const Coding& coding) {
    Written w;
    file->put_hasVideo(VARIANT_TRUE);
    file->put_hasAudio(VARIANT_TRUE);
    EXPECT_EQ(file->SetQTVideoFormat(kWidth, kHeight, 25, coding.videoProfile), S_OK);
    EXPECT_EQ(file->SetQTAudioFormat(44100, 2, coding.audioProfile), S_OK);
    Bstr name = Bstr::FromUtf8(path);
    w.created = file->CreateFile(name.Get());
    if (FAILED(w.created)) return w;
    for (int n = 0; n < kFrames; ++n) {
        for (int media = 0; media < 2; ++media) {
            SetErrorInfo(0, nullptr);
            const HRESULT hr =
                media == 0 ? WriteNoisePicture(file, n, kWidth, kHeight) : WriteTonePiece(file, n);
            w.calls.push_back(hr);
            w.texts.push_back(FAILED(hr) ? ErrorText() : "");
        }
    }
    SetErrorInfo(0, nullptr);
    w.closed = file->CloseFile();
    if (FAILED(w.closed)) w.closedText = ErrorText();
    return w;
}

// One sample as ffprobe reads it.
struct Packet {
    int stream = -1;
    std::uint64_t pos = 0, size = 0;
    std::string hash;
    bool operator==(const Packet& o) const {
        return stream == o.stream && pos == o.pos && size == o.size && hash == o.hash;
    }
};

// The samples of every track of the movie at path, in ffprobe's order; none when ffprobe cannot
// read it.
std::optional<std::vector<Packet>> Probe(const std::string& path) {
    const std::string command =
        "ffprobe -v error -show_data_hash MD5 -show_entries "
        "packet=stream_index,pos,size,data_hash -of compact=p=0:nk=1 '" +
        path + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    if (pclose(pipe) != 0) return std::nullopt;
    // A packet with side data has its hash on a line of its own, which begins with "|".
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '|' && !lines.empty())
            lines.back() += line;
        else if (!line.empty())
            lines.push_back(line);
    }
    std::vector<Packet> packets;
    for (const std::string& line : lines) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '|');)
            if (!cell.empty()) fields.push_back(cell);
        if (fields.size() != 4) continue;
        packets.push_back({std::atoi(fields[0].c_str()),
                           std::strtoull(fields[1].c_str(), nullptr, 10),
                           std::strtoull(fields[2].c_str(), nullptr, 10), fields[3]});
    }
    return packets;
}

// The movie's samples are the reference's first samples of each track and take in every one
// whose bytes end at or before cutoff.
void ExpectPrefixOfReference(const std::vector<Packet>& got, const std::vector<Packet>& reference,
                             std::uint64_t cutoff) {
    std::map<int, std::vector<Packet>> mine, theirs;
    for (const Packet& p : got)
        mine[p.stream].push_back(p);
    for (const Packet& p : reference)
        theirs[p.stream].push_back(p);
    for (const auto& [stream, packets] : mine) {
        const std::vector<Packet>& full = theirs[stream];
        ASSERT_LE(packets.size(), full.size())
            << "track " << stream << " has samples never written";
        for (std::size_t i = 0; i < packets.size(); ++i)
            ASSERT_TRUE(packets[i] == full[i])
                << "track " << stream << ", sample " << i << " at " << packets[i].pos
                << " is not the sample written there";
    }
    for (const auto& [stream, full] : theirs) {
        std::size_t before = 0;
        while (before < full.size() && full[before].pos + full[before].size <= cutoff)
            ++before;
        EXPECT_GE(mine[stream].size(), before)
            << "track " << stream << " lost samples whose bytes reached the file before the fault"
            << " (cut-off " << cutoff << ")";
    }
}

std::string ZepqtProgram() {
    const char* program = std::getenv("ZEP_ZEPQT");
    return program ? program : "";
}

enum class Moment { kFirstMedia, kHalfway, kAtClose, kJournalHalfway };

struct Case {
    const char* name;
    FaultKind kind;
    DWORD error;
    long lasting;
    Moment moment;
};

constexpr long kForever = FaultPlan::kUntilEnd;

const Case kCases[] = {
    {"write_protected_from_the_first_media", FaultKind::kError, ERROR_WRITE_PROTECT, kForever,
     Moment::kFirstMedia},
    {"write_protected_halfway", FaultKind::kError, ERROR_WRITE_PROTECT, kForever, Moment::kHalfway},
    {"access_denied_halfway", FaultKind::kError, ERROR_ACCESS_DENIED, kForever, Moment::kHalfway},
    {"device_failing_halfway", FaultKind::kError, ERROR_IO_DEVICE, kForever, Moment::kHalfway},
    {"device_failing_at_close", FaultKind::kError, ERROR_IO_DEVICE, kForever, Moment::kAtClose},
    {"disk_full_halfway_half_a_block_stored", FaultKind::kShort, ERROR_DISK_FULL, kForever,
     Moment::kHalfway},
    {"device_error_once_at_the_first_media", FaultKind::kError, ERROR_IO_DEVICE, 1,
     Moment::kFirstMedia},
    {"device_error_once_halfway", FaultKind::kError, ERROR_IO_DEVICE, 1, Moment::kHalfway},
    {"journal_device_error_once", FaultKind::kError, ERROR_IO_DEVICE, 1, Moment::kJournalHalfway},
    {"device_error_once_at_close", FaultKind::kError, ERROR_IO_DEVICE, 1, Moment::kAtClose},
    {"half_a_block_stored_once_halfway", FaultKind::kShort, ERROR_DISK_FULL, 1, Moment::kHalfway},
};

using Param = std::tuple<Coding, Case>;

class WritingFaults : public testing::TestWithParam<Param> {};

TEST_P(WritingFaults, TheFailingCallSaysFileAccessErrorAndTheMovieKeepsWhatReachedTheFile) {
    const Coding& coding = std::get<0>(GetParam());
    const Case& c = std::get<1>(GetParam());
    const std::string tag = std::string(coding.name) + "-" + c.name;
    const std::string reference = Scratch(tag + "-reference.mov");
    const std::string path = Scratch(tag + ".mov");
    for (const std::string& p : {reference, path, JournalOf(path), JournalOf(reference)})
        std::remove(p.c_str());

    // The same movie without a fault, its writes counted.
    std::vector<FileFaults::Watched> writes;
    {
        ComPtr<IQuickTimeFile> file = NewFile();
        ASSERT_TRUE(file);
        FileFaults counting({.prefix = reference, .on = FaultOn::kWrites, .at = kForever});
        Written w = WriteMovie(file.Get(), reference, coding);
        ASSERT_EQ(w.created, S_OK);
        ASSERT_EQ(w.closed, S_OK);
        writes = FileFaults::History();
        ASSERT_TRUE(FileFaults::Reached()) << "the program's file calls do not reach the layer";
    }
    const std::vector<Packet> clean = Probe(reference).value_or(std::vector<Packet>());
    ASSERT_FALSE(clean.empty()) << "ffprobe cannot read the movie written without a fault";
    std::size_t movieWrites = 0;
    for (const auto& w : writes)
        movieWrites += w.path == reference;
    ASSERT_GT(movieWrites, 4u);
    // A .mov's media follow its "ftyp" (20 bytes), "wide" and the header of "mdat".
    constexpr std::uint64_t kMovMediaStart = 36;
    long at = 0;
    switch (c.moment) {
        case Moment::kFirstMedia:
            // The movie's first write of media.
            for (std::size_t i = 0; i < writes.size() && at == 0; ++i)
                if (writes[i].path == reference && writes[i].at >= kMovMediaStart)
                    at = static_cast<long>(i) + 1;
            break;
        case Moment::kHalfway: {
            // The movie's write of the block that holds the middle of the file.
            const std::uint64_t middle = std::filesystem::file_size(reference) / 2;
            for (std::size_t i = 0; i < writes.size(); ++i)
                if (writes[i].path == reference && writes[i].at >= kMovMediaStart &&
                    writes[i].at <= middle)
                    at = static_cast<long>(i) + 1;
            break;
        }
        case Moment::kJournalHalfway:
            // The journal's first write after half of the writes.
            for (std::size_t i = writes.size() / 2; i < writes.size() && at == 0; ++i)
                if (writes[i].path == JournalOf(reference)) at = static_cast<long>(i) + 1;
            break;
        case Moment::kAtClose: {
            // The movie header, CloseFile's write past all media: the write at the highest place.
            std::uint64_t highest = 0;
            for (std::size_t i = 0; i < writes.size(); ++i)
                if (writes[i].path == reference && writes[i].at >= highest) {
                    highest = writes[i].at;
                    at = static_cast<long>(i) + 1;
                }
            break;
        }
    }

    // The movie with the fault.
    ComPtr<IQuickTimeFile> file = NewFile();
    ASSERT_TRUE(file);
    Written w;
    std::vector<FileFaults::Watched> history;
    {
        FaultPlan plan;
        plan.prefix = path;
        plan.on = FaultOn::kWrites;
        plan.kind = c.kind;
        plan.error = c.error;
        plan.lasting = c.lasting;
        plan.at = at;
        FileFaults fault(plan);
        w = WriteMovie(file.Get(), path, coding);
        history = FileFaults::History();
        ASSERT_GT(FileFaults::Fired(), 0) << "the fault never came";
    }
    ASSERT_EQ(w.created, S_OK);
    bool recovered = false;
    // Where the movie's own media stopped reaching the file.
    std::uint64_t cutoff = UINT64_MAX;
    for (const auto& h : history)
        if (h.failed && h.path == path) {
            cutoff = h.at;
            break;
        }

    // The first writing call that failed says "File access error.", and every call after it.
    std::size_t first = w.calls.size();
    for (std::size_t i = 0; i < w.calls.size(); ++i)
        if (FAILED(w.calls[i])) {
            first = i;
            break;
        }
    for (std::size_t i = first; i < w.calls.size(); ++i) {
        EXPECT_EQ(w.calls[i], kFileAccess) << "writing call " << i;
        EXPECT_EQ(w.texts[i], "File access error.") << "writing call " << i;
    }
    if (first < w.calls.size() || c.lasting == kForever) {
        // The movie failed: CloseFile reports it too unless the header could still be written.
        if (FAILED(w.closed)) {
            EXPECT_EQ(w.closed, kFileAccess);
            EXPECT_EQ(w.closedText, "File access error.");
        }
    }
    if (c.lasting == kForever) {
        EXPECT_EQ(w.closed, kFileAccess) << "CloseFile wrote a header on a file that refused it";
    }
    if (cutoff != UINT64_MAX && c.moment != Moment::kAtClose) {
        EXPECT_LT(first, w.calls.size()) << "no writing call reported the failed write";
    }
    if (cutoff == UINT64_MAX) {
        // Only the journal failed: the movie lost nothing.
        EXPECT_EQ(first, w.calls.size()) << "a failed write of the journal failed a writing call";
        EXPECT_EQ(w.closed, S_OK);
    }

    std::optional<std::vector<Packet>> kept = Probe(path);
    if (!kept) {
        // No header: the journal gives the movie back.
        EXPECT_TRUE(FAILED(w.closed)) << "CloseFile succeeded and left a movie that does not read";
        ASSERT_TRUE(std::filesystem::exists(JournalOf(path))) << "the journal is gone";
        ASSERT_FALSE(ZepqtProgram().empty()) << "ZEP_ZEPQT names no zepqt";
        const std::string command =
            "'" + ZepqtProgram() + "' recover '" + path + "' >/dev/null 2>&1";
        bool anyBefore = false;
        for (const Packet& p : clean)
            anyBefore |= p.pos + p.size <= cutoff;
        if (!anyBefore) {
            // No sample reached the file: nothing to recover, and the movie and its journal stay
            // as they were.
            const Bytes movie = FileBytes(path), journal = FileBytes(JournalOf(path));
            EXPECT_NE(std::system(command.c_str()), 0)
                << command << " recovered a movie of nothing";
            EXPECT_EQ(FileBytes(path), movie);
            EXPECT_EQ(FileBytes(JournalOf(path)), journal);
            recovered = true;
            kept = std::vector<Packet>();
        } else {
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            kept = Probe(path);
            recovered = true;
        }
    }
    ASSERT_TRUE(kept) << "ffprobe cannot read the movie";
    ExpectPrefixOfReference(*kept, clean, cutoff);
    if (c.lasting == kForever) {
        EXPECT_TRUE(recovered) << "a movie whose header could not be written reads";
    }

    // The object writes the next movie as a fresh one does.
    const std::string again = Scratch(tag + "-again.mov");
    EXPECT_EQ(WriteMovie(file.Get(), again, coding).closed, S_OK);
    const std::vector<Packet> next = Probe(again).value_or(std::vector<Packet>());
    EXPECT_EQ(next.size(), clean.size()) << "the next movie differs from one a fresh object writes";
    for (std::size_t i = 0; i < std::min(next.size(), clean.size()); ++i)
        if (!(next[i] == clean[i])) {
            ADD_FAILURE() << "the next movie's sample " << i << " (track " << next[i].stream << ", "
                          << next[i].size << " bytes at " << next[i].pos << ") differs from "
                          << clean[i].size << " bytes at " << clean[i].pos;
            break;
        }
    for (const std::string& p : {reference, path, again, JournalOf(path)})
        std::remove(p.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, WritingFaults,
                         testing::Combine(testing::ValuesIn(kCodings), testing::ValuesIn(kCases)),
                         [](const testing::TestParamInfo<Param>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace zep::test
