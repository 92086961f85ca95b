// What the whole-pipeline fuzz targets share: the process set up once (a single-threaded apartment,
// and the codec components and QuickTime services loaded for the life of the process, before
// libFuzzer counts the modules it steers by, so that their coverage counts too and unloading them
// between inputs costs nothing), and a movie's bytes walked through a new QuickTimeFile object
// from a scratch file. ZEP_FUZZ_TRACE in the environment prints each walk's outcome.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zep::fuzz {

void SetUpPipelineProcess();

void WalkMovieBytes(const std::uint8_t* data, std::size_t size);

}  // namespace zep::fuzz
