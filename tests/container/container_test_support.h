// Helpers shared by the container tests: file bytes, fixture paths, ffprobe's readings and a small
// atom builder for synthetic movies.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shared_media.h"

namespace zep::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& path) {
    return std::ifstream(path, std::ios::binary).good();
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The folder of movies made at test time by the container_fixtures test.
inline std::string FixtureDir() {
    return BuildDir() + "/fixtures/container";
}
inline std::string FixturePath(const std::string& name) {
    return FixtureDir() + "/" + name;
}

// A scratch file in the build folder, for synthetic movies.
inline std::string ScratchPath(const std::string& name) {
    return BuildDir() + "/fixtures/container-scratch-" + name;
}

// The movie names listed by the fixture script; fails the calling test when they are missing.
inline std::vector<std::string> FixtureList() {
    std::ifstream in(FixturePath("list"));
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) names.push_back(line);
    }
    return names;
}

using ProbeRecord = std::map<std::string, std::string>;

// What ffprobe -show_streams -show_packets -of compact read from a movie.
struct Probe {
    std::vector<ProbeRecord> streams;
    std::map<int, std::vector<ProbeRecord>> packets;  // by stream index, in file order of reading

    long long Int(const ProbeRecord& r, const std::string& key) const {
        auto it = r.find(key);
        if (it == r.end() || it->second.empty() ||
            !(std::isdigit(static_cast<unsigned char>(it->second[0])) || it->second[0] == '-'))
            return -1;
        return std::stoll(it->second);
    }
};

inline Probe LoadProbe(const std::string& path) {
    Probe probe;
    std::ifstream in(path);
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

// Atom builder: big-endian fields and atoms made of them.
struct AtomBuilder {
    Bytes bytes;
    AtomBuilder& U8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    AtomBuilder& U16(std::uint16_t v) {
        return U8(static_cast<std::uint8_t>(v >> 8)).U8(static_cast<std::uint8_t>(v));
    }
    AtomBuilder& U32(std::uint32_t v) {
        return U16(static_cast<std::uint16_t>(v >> 16)).U16(static_cast<std::uint16_t>(v));
    }
    AtomBuilder& U64(std::uint64_t v) {
        return U32(static_cast<std::uint32_t>(v >> 32)).U32(static_cast<std::uint32_t>(v));
    }
    AtomBuilder& Text(const char* s) {
        while (*s)
            U8(static_cast<std::uint8_t>(*s++));
        return *this;
    }
    AtomBuilder& Zeros(std::size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    AtomBuilder& Append(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

// An atom of the given type holding body.
inline Bytes Atom(const char* type, const Bytes& body) {
    AtomBuilder b;
    b.U32(static_cast<std::uint32_t>(body.size() + 8)).Text(type).Append(body);
    return b.bytes;
}

// An atom whose children are concatenated.
inline Bytes Container(const char* type, std::initializer_list<Bytes> children) {
    Bytes body;
    for (const Bytes& c : children)
        body.insert(body.end(), c.begin(), c.end());
    return Atom(type, body);
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace zep::test
