// What the fuzz targets found, each reduced to the input that showed it: the description target's
// inputs are made into their one-track movie (description_movie.h), the movie target's are movies
// as they stand. Each must open or fail with an error and then read to its end; under the
// sanitizers (where the findings showed) nothing may be reported, and no allocation may reach the
// cap the sanitizer build runs the test under (256 MB). The dispatch target's inputs are programs
// of late-bound calls, run as the target runs them (fuzz/dispatch_fuzzer.cpp, linked in), which
// aborts on a call answered wrongly or an object left unusable.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "description_movie.h"
#include "movie_walk.h"
#include "platform/com_ptr.h"
#include "shared_media.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace zep::test {
namespace {

enum class Target { kDescription, kMovie, kDispatch };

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
    // The QuickTime bridge held a picture of the declared size (width x height x 8 bytes then)
    // before the decoder had seen a sample: 1 to 2 GB for a description of a few hundred bytes.
    // Pictures beyond 4096 x 4096 now need a stream that justifies them; these fail to open.
    {"s263 description declaring a 9211x28792 picture over a few hundred bytes",
     Target::kDescription,
     "00000003e800000130000000000000000000000065000000657332363300000000000000010000000000000000e0"
     "ff19078081c51e23fb7078b817c1f03fc3000000000078d2316389d264c335cfb6609246019c013c9b4054000400"
     "00000000193ec2b17c9fd023f2882ee9666a53cc00000000000000000000000000000000000000000000000e6014"
     "73751baf42a3cd8e38073008",
     false},
    {"s263 description declaring a 24378x7833 picture over a few hundred bytes",
     Target::kDescription,
     "00000003e800000130000000000000000000000065000000657332363300000000000000010000006b0b03ee7008"
     "4d47526012b4b45f3a1e993148044168deafc47a88a9d6b2464cada06c5c0f500b9a509a61a8a1f6f73e87b87252"
     "f4f8aa68430800c3fd785fa23d232f081202847d55888aca2c17aa1d82847979e55d2f48a3e2f1c76794da27640c"
     "1932bdb279c2f57bbf6e919a7addb8c2dd235b2242be951e1a3a6900666a53cc3a56991a359c6877598177000065"
     "73323633d15202003060000042a3cd8e38073028",
     false},
    {"s263 description declaring a 12854x13056 picture over a few hundred bytes",
     Target::kDescription,
     "00000003e800000130000000aaffff7f00000000650000005c7332363300000000000130000000aaffff7f000000"
     "00650000005c733236330000000000000001000000000000000000000000002b0000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000b00090ffffffffffffffffffffffffffffffffffffffffffffffffffff7f0ba9f46120347e25"
     "5960920c381fcb3dfb066248fa01c12f80a4170da0c04601a708877f95a29f000520000001b0f3000001b50ee040"
     "c0cf00000100000001ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff00000000000000"
     "0000000000000000000900000000000000000000000000feffffffffffffff000000000000000000000000000000"
     "0000000000000000000001000000000000000000000000002b000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00b00090ffffffffffffffffffffffffffffffffffffffffffffffffffff7f0ba9f46120347e255960920c381fcb"
     "3dfb066248fa01c12f80a4170da0c04601a708877f95a29f000520000001b0f3000001b50ee040c0cf0000010000"
     "0001ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff0000000000000000000000000000"
     "00000900000000000000000000000000feffffffffffffff00000000000000000000000000000000000000000000"
     "000000000000000000000000000000004f000000000000dfc6dc8e38073008",
     false},
    // A constant-size sample table claiming 637534416 pictures in each of two chunks of 32 bytes:
    // the edit timeline listed every picture's presentation time (8 bytes each, 10 GB) when the
    // movie was opened. It now keeps the decode-time runs of a track without composition offsets.
    {"jpeg track whose sample table claims 1275068832 pictures in 64 bytes", Target::kDescription,
     "0000003c00000002b2260000d06000000000000070000000706a70656700000000000000010000000046464d5000"
     "00020000000200004000300048000000480000000000000001134c61766335392e33372e313030206d6a70656700"
     "00000000000000000000000018ffff0000000a6669656c01000000001070617370000000010000000100000020ff"
     "d8ffe000104a46494600010200000100010000fffe00104c61766335392e33000000209ef4d70af1501452c90c81"
     "2466519c648c0c1b13021794424b0d127bd35bd3af",
     true},
    // WriteVideo of a script array claiming 2^26 elements (the most a picture can have): the
    // component allocated VARIANTs for all of them (1.5 GB in a 64-bit process) before it read the
    // first. The array now grows with what the object hands over.
    {"WriteVideo of a script array whose length claims 2^26 elements", Target::kDispatch,
     "0500070008000982f7080b0d34db0b013b6400837f1f0100", false},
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
        if (finding.target == Target::kDispatch) continue;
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

TEST(FuzzFindings, EachProgramOfLateBoundCallsRuns) {
    static const int initialised = LLVMFuzzerInitialize(nullptr, nullptr);
    (void)initialised;
    for (const Finding& finding : kFindings) {
        if (finding.target != Target::kDispatch) continue;
        SCOPED_TRACE(finding.what);
        const std::vector<std::uint8_t> input = FromHex(finding.input);
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
    }
}

}  // namespace
}  // namespace zep::test
