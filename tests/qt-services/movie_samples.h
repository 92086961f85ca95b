// A small reader of the first video track of a QuickTime or MPEG-4 movie, for tests: its sample
// description (as the container hands it to the bridge) and its samples. Compressed movie headers
// ("cmov" with zlib) are inflated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/video_format.h"

namespace zep::test {

struct MovieVideo {
    VideoFormat format;  // from the first sample description; extension = bytes after its 86
    std::vector<std::vector<std::uint8_t>> samples;
    std::vector<bool> sync;  // per sample; all true without a sync-sample table
};

// Reads path; false with a message in error when the file is not a movie with a video track.
bool ReadMovieVideo(const std::string& path, MovieVideo& video, std::string& error);

// Writes a QuickTime movie with one video track holding samples (sync where key is set), coded as
// format says, at frameRate frames per second.
bool WriteMovieVideo(const std::string& path, const VideoFormat& format,
                     const std::vector<std::vector<std::uint8_t>>& samples,
                     const std::vector<bool>& key);

}  // namespace zep::test
