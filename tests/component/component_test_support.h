// Helpers shared by the component tests: fixture paths, ffprobe's readings of a movie, objects made
// through the creation function, and the error object a failing call left behind.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "shared_media.h"

namespace zep::test {

// Movies made at test time by the component_fixtures test (ffmpeg, on the Linux side).
inline std::string FixtureDir() {
    return BuildDir() + "/fixtures/component";
}
inline std::string FixturePath(const std::string& name) {
    return FixtureDir() + "/" + name;
}
inline bool FileExists(const std::string& path) {
    return std::ifstream(path, std::ios::binary).good();
}

using ProbeRecord = std::map<std::string, std::string>;

// What ffprobe -show_streams -show_packets -of compact read from a movie.
struct Probe {
    bool loaded = false;
    std::vector<ProbeRecord> streams;
    std::map<int, std::vector<ProbeRecord>> packets;  // by stream index, in reading order

    static long long Int(const ProbeRecord& r, const std::string& key) {
        auto it = r.find(key);
        if (it == r.end() || it->second.empty() || it->second == "N/A") return -1;
        return std::stoll(it->second);
    }
    static std::string Text(const ProbeRecord& r, const std::string& key) {
        auto it = r.find(key);
        return it == r.end() ? std::string() : it->second;
    }
    // Indices of the streams of one type ("video", "audio"), in file order.
    std::vector<int> StreamsOf(const std::string& type) const {
        std::vector<int> found;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            if (Text(streams[i], "codec_type") == type)
                found.push_back(static_cast<int>(Int(streams[i], "index")));
        }
        return found;
    }
    const ProbeRecord& Stream(int index) const {
        for (const ProbeRecord& s : streams) {
            if (Int(s, "index") == index) return s;
        }
        static const ProbeRecord kNone;
        return kNone;
    }
    const std::vector<ProbeRecord>& PacketsOf(int index) const {
        static const std::vector<ProbeRecord> kNone;
        auto it = packets.find(index);
        return it == packets.end() ? kNone : it->second;
    }
    long long TotalBytes(int index) const {
        long long total = 0;
        for (const ProbeRecord& p : PacketsOf(index))
            total += Int(p, "size");
        return total;
    }
    // 1-based numbers of the packets flagged as key frames.
    std::vector<long long> KeyFrames(int index) const {
        std::vector<long long> keys;
        const auto& list = PacketsOf(index);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (Text(list[i], "flags").find('K') != std::string::npos)
                keys.push_back(static_cast<long long>(i + 1));
        }
        return keys;
    }
    // The denominator of the stream's time base "1/N".
    static long long TimeScale(const ProbeRecord& s) {
        const std::string base = Text(s, "time_base");
        const auto slash = base.find('/');
        return slash == std::string::npos ? 0 : std::stoll(base.substr(slash + 1));
    }
    // The sum of the packets' durations in the stream's time base: what the movie's time-to-sample
    // table adds up to (ffprobe's stream duration leaves out what an edit list skips).
    long long DurationUnits(int index) const {
        long long total = 0;
        for (const ProbeRecord& p : PacketsOf(index))
            total += Int(p, "duration");
        return total;
    }
    // That duration in milliseconds, truncating.
    long long DurationMs(int index) const {
        const long long scale = TimeScale(Stream(index));
        return scale > 0 ? DurationUnits(index) * 1000 / scale : 0;
    }
};

inline Probe LoadProbe(const std::string& path) {
    Probe probe;
    std::ifstream in(path);
    probe.loaded = in.good();
    for (std::string line; std::getline(in, line);) {
        std::stringstream fields(line);
        std::string kind;
        std::getline(fields, kind, '|');
        ProbeRecord r;
        for (std::string field; std::getline(fields, field, '|');) {
            const auto eq = field.find('=');
            if (eq != std::string::npos) r.emplace(field.substr(0, eq), field.substr(eq + 1));
        }
        if (kind == "stream") probe.streams.push_back(r);
        if (kind == "packet") probe.packets[std::stoi(r["stream_index"])].push_back(r);
    }
    return probe;
}

// A new stand-alone object through the creation function; null when that fails.
inline ComPtr<IQuickTimeFile> NewQuickTimeFile() {
    ComPtr<IQuickTimeFile> file;
    if (FAILED(CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, file.PutVoid()))) file.Reset();
    return file;
}

inline Bstr Text(const std::string& utf8) {
    return Bstr::FromUtf8(utf8);
}

inline std::string Utf8(BSTR s) {
    return Utf8FromUtf16(s, SysStringLen(s));
}

// The thread's error object as a failing call left it (and cleared).
struct ErrorReport {
    bool present = false;
    std::string source;
    std::string description;
    GUID interfaceId{};
};

inline ErrorReport TakeError() {
    ErrorReport report;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return report;
    report.present = true;
    Bstr source, description;
    info->GetSource(source.Put());
    info->GetDescription(description.Put());
    info->GetGUID(&report.interfaceId);
    report.source = source.ToUtf8();
    report.description = description.ToUtf8();
    return report;
}

// Expects the component's error: the HRESULT, the text, its ProgID as source and IQuickTimeFile as
// the interface.
inline void ExpectComponentError(HRESULT hr, HRESULT expected, const std::string& text) {
    EXPECT_EQ(static_cast<unsigned>(hr), static_cast<unsigned>(expected));
    const ErrorReport error = TakeError();
    ASSERT_TRUE(error.present) << "no error object for " << text;
    EXPECT_EQ(error.description, text);
    EXPECT_EQ(error.source, kQuickTimeFileProgId);
    EXPECT_TRUE(IsEqualGUID(error.interfaceId, kIidIQuickTimeFile));
}

}  // namespace zep::test
