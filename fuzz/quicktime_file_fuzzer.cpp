// Fuzz target for the whole reading pipeline: the input is written to a file and walked through a
// QuickTimeFile object with the real codec components and QuickTime services (open, every frame at
// two sizes, all the sound, seeks). Any crash, hang, leak or overlarge allocation is a finding.
#include <cstddef>
#include <cstdint>

#include "pipeline_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zep::fuzz::SetUpPipelineProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zep::fuzz::WalkMovieBytes(data, size);
    return 0;
}
