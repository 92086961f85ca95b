// Fuzz target for the sample-description and codec-configuration parsers and the decoders they
// set up ("esds", "wave", "SMI ", "avcC", "glbl", colour tables, sound descriptions of every
// version): the input is one sample-description entry and the media of a few chunks, which the
// target wraps in a well-formed one-track movie, so that every mutation reaches the description's
// readers in the container, the codec components and the QuickTime services, and then the decoder
// with the chunks as its samples. The movie is walked through QuickTimeFile like any other.
// The input layout is described in tests/reliability/description_movie.h; seeds are made by
// fuzz/make_description_seeds.py.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "description_movie.h"
#include "pipeline_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zep::fuzz::SetUpPipelineProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> movie;
    if (zep::test::BuildDescriptionMovie(data, size, movie))
        zep::fuzz::WalkMovieBytes(movie.data(), movie.size());
    return 0;
}
