// A small reader of movie files for tests: per track its handler, first sample description and
// the bytes of each chunk and sample, from the sample tables (stsd, stsz, stsc, stco/co64). It
// checks every size against the file and stops at anything malformed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec_test_support.h"

namespace zep::test {

struct MovieTrack {
    std::string handler;  // "vide", "soun", ...
    Bytes description;    // the first sample description entry (size, codec code, ...)
    std::vector<Bytes> samples;
    std::vector<Bytes> chunks;
    std::string Codec() const {
        return description.size() >= 8
                   ? std::string(description.begin() + 4, description.begin() + 8)
                   : "";
    }
};

std::vector<MovieTrack> ReadMovieTracks(const Bytes& file);

}  // namespace zep::test
