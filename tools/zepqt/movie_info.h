// MovieInfo: every property an open IQuickTimeFile reports, its codec names and its key frames,
// read once, and its two renderings: a text report for people and one JSON object for programs,
// whose keys are the property names of IQuickTimeFile as written plus keyFrameCount and keyFrames,
// and how the pictures are shown (the read-only additional parameters VideoRotation,
// PixelAspectRatio, ColorMatrix, ColorRange, StartTimecode, VideoEdits and AudioEdits, as
// videoRotation, pixelAspectRatio, colorMatrix, colorRange, startTimecode, videoEdits and
// audioEdits).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "component/quicktime_file_interface.h"

namespace zep::tool {

struct MovieInfo {
    // Integer properties in interface order, by name.
    std::vector<std::pair<std::string, long>> audio;
    std::vector<std::pair<std::string, long>> video;
    std::string audioCodecName;
    std::string videoCodecName;
    double videoFrameRate = 0;
    bool hasAudio = false;
    bool hasVideo = false;
    long interleavingRate = 0;
    long resizingMode = 0;
    long videoRotation = 0;  // clockwise degrees
    double pixelAspectRatio = 1.0;
    std::string colorMatrix;  // the first picture's, as the decoder read it; empty without
    std::string colorRange;
    std::string startTimecode;  // empty without a timecode track
    std::string videoEdits;     // the chosen tracks' edit lists as stored; empty without one
    std::string audioEdits;
    long keyFrameCount = 0;
    std::vector<long> keyFrames;  // the first kMaxKeyFrames key-frame numbers

    static constexpr long kMaxKeyFrames = 100;
};

// Reads everything from an open file. False when a property call fails.
bool ReadMovieInfo(IQuickTimeFile* file, MovieInfo& info);

std::string TextReport(const std::string& fileName, const MovieInfo& info);
std::string JsonReport(const MovieInfo& info);

}  // namespace zep::tool
