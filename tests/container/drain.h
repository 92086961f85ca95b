// Reads every track of an open movie from its start and from its middle to the end, as a host
// would, checking what must hold for any file: no next read size beyond what the file holds, reads
// that never exceed the size asked for, and an end that is reached.
#pragma once

#include <gtest/gtest.h>

#include "container/movie_file.h"
#include "container_test_support.h"

namespace zep::test {

inline void DrainFrom(MovieFile& movie, int index, bool middle) {
    const TrackInfo& t = *movie.Track(index);
    const std::uint64_t fileSize = movie.File().Size();
    if (t.IsVideo()) {
        movie.SeekFrame(index, middle ? static_cast<std::int64_t>(t.sampleTotal / 2) : 0);
    } else {
        movie.SeekSample(index, middle ? static_cast<std::int64_t>(t.sampleTotal / 2) : 0);
    }
    Bytes buffer;
    const std::uint64_t limit = t.sampleTotal + t.chunkMap.size() + 4;
    std::uint64_t steps = 0;
    for (; steps < limit; ++steps) {
        const std::uint32_t n = movie.NextReadSize(index, t.IsSound() ? 1024 : 0);
        ASSERT_LE(n, fileSize) << "a read size the file cannot hold";
        if (n == 0) break;
        buffer.assign(n, 0);
        const std::uint32_t got = movie.Read(index, buffer, n);
        ASSERT_LE(got, n);
        if (got == 0) break;
    }
    EXPECT_LT(steps, limit) << "reading did not reach an end";
    EXPECT_LE(t.cursor.currentSample, t.sampleTotal);
}

inline void DrainAllTracks(MovieFile& movie) {
    for (std::size_t i = 0; i < movie.TrackCount(); ++i) {
        SCOPED_TRACE("draining track " + std::to_string(i));
        DrainFrom(movie, static_cast<int>(i), false);
        DrainFrom(movie, static_cast<int>(i), true);
    }
}

}  // namespace zep::test
