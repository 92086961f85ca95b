// What the fuzz targets found, each reduced to the input that showed it: the description target's
// inputs are made into their one-track movie (description_movie.h), the movie target's are movies
// as they stand. Each must open or fail with an error and then read to its end; under the
// sanitizers (where the findings showed) nothing may be reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "description_movie.h"
#include "movie_walk.h"
#include "platform/com_ptr.h"
#include "shared_media.h"

namespace zep::test {
namespace {

enum class Target { kDescription, kMovie };

struct Finding {
    const char* what;
    Target target;
    const char* input;  // hex
    bool opens;         // whether the movie opens once the fault is mended
};

const Finding kFindings[] = {
    // The MPEG-4 decoder copies the stream's colour description into the frame unchecked: a
    // matrix code of 120 is no value of the colour-space enumeration, and using it as one was
    // undefined behaviour in the picture conversion.
    {"mp4v stream with colour matrix 120", Target::kDescription,
     "000000001e00007374636f000000000080000000737473739b6d7034760000000000007372635f765f6368725f70"
     "6f730000000000001f060102007374737a0001b61003098c0000000000000000c0000000000000468c73b6000000"
     "0000f3000001b50ee03fcf0000010000000120008440fa282fa0f0a21f84000001b603098c73b600000000000065"
     "003c",
     true},
};

std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(FuzzFindings, EachOpensOrFailsAndReadsToItsEnd) {
    const std::string path = BuildDir() + "/fuzz-finding.mov";
    for (const Finding& finding : kFindings) {
        SCOPED_TRACE(finding.what);
        const std::vector<std::uint8_t> input = FromHex(finding.input);
        std::vector<std::uint8_t> movie = input;
        if (finding.target == Target::kDescription) {
            ASSERT_TRUE(BuildDescriptionMovie(input.data(), input.size(), movie));
        }
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(movie.data(), 1, movie.size(), out);
        std::fclose(out);

        ComPtr<IQuickTimeFile> file;
        ASSERT_EQ(CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, file.PutVoid()), S_OK);
        const WalkResult walk = WalkMovie(file.Get(), path);
        EXPECT_EQ(SUCCEEDED(walk.opened), finding.opens) << std::hex << walk.opened;
        EXPECT_TRUE(walk.ended);
        EXPECT_LE(walk.trackFrames, walk.framesCount);
    }
    std::remove(path.c_str());
}

}  // namespace
}  // namespace zep::test
