// Recorded sample streams: the packets of one stream of an ffmpeg-made fixture movie, as ffprobe
// lists them (sizes, key flags) with the bytes ffmpeg copies out of it.
#pragma once

#include <string>
#include <vector>

#include "container_test_support.h"

namespace zep::test {

struct RecordedStream {
    std::vector<Bytes> packets;
    std::vector<bool> keys;
    ProbeRecord stream;  // ffprobe's stream record
    bool ok = false;
};

// Stream index of the fixture movie in dir (NAME.probe and NAME.sN.bin beside it).
inline RecordedStream LoadRecordedStream(const std::string& dir, const std::string& movie,
                                         int index) {
    RecordedStream r;
    const std::string base = dir + "/" + movie.substr(0, movie.rfind('.'));
    const Probe probe = LoadProbe(base + ".probe");
    const Bytes data = ReadFileBytes(base + ".s" + std::to_string(index) + ".bin");
    if (static_cast<std::size_t>(index) >= probe.streams.size()) return r;
    r.stream = probe.streams[static_cast<std::size_t>(index)];
    auto found = probe.packets.find(index);
    if (found == probe.packets.end()) return r;
    std::size_t pos = 0;
    for (const ProbeRecord& p : found->second) {
        const long long size = probe.Int(p, "size");
        if (size < 0 || pos + static_cast<std::size_t>(size) > data.size()) return r;
        r.packets.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(pos),
                               data.begin() + static_cast<std::ptrdiff_t>(pos + size));
        const auto flags = p.find("flags");
        r.keys.push_back(flags != p.end() && flags->second.find('K') != std::string::npos);
        pos += static_cast<std::size_t>(size);
    }
    r.ok = pos == data.size() && !r.packets.empty();
    return r;
}

}  // namespace zep::test
