/*
 * Copies an open movie's properties into a MovieInfo through COM getters, then renders that copy
 * as text or JSON without calling the movie again. Two tables pair names with member-function
 * pointers, so the integer properties are read in one loop and both reports walk the resulting
 * lists in table order. Other properties are fetched singly, the additional parameters being
 * converted to a fixed type first. ReadMovieInfo has to succeed before a report is meaningful: it
 * stops at the first failing call and leaves the fields filled before that with new values.
 */
#include "movie_info.h"

#include <cstdio>

#include "json_writer.h"
#include "platform/bstr.h"
#include "platform/variant.h"

namespace zep::tool {
namespace {

using LongGetter = HRESULT (STDMETHODCALLTYPE IQuickTimeFile::*)(LONG*);
using TextGetter = HRESULT (STDMETHODCALLTYPE IQuickTimeFile::*)(BSTR*);

// The name doubles as the JSON key, the text label and the string UnitOf compares, so renaming an
// entry changes both reports and can lose its unit.
struct NamedGetter {
    const char* name;
    LongGetter getter;
};

// Both reports print these in this order. Two names are also looked for: JsonReport places the
// codec name before audioCurrentTime, and TextReport prints audioFormatTag in hexadecimal.
constexpr NamedGetter kAudioProperties[] = {
    {"audioBitrate", &IQuickTimeFile::get_audioBitrate},
    {"audioFrequency", &IQuickTimeFile::get_audioFrequency},
    {"audioSampleSize", &IQuickTimeFile::get_audioSampleSize},
    {"audioChannels", &IQuickTimeFile::get_audioChannels},
    {"audioSamplesCount", &IQuickTimeFile::get_audioSamplesCount},
    {"audioDuration", &IQuickTimeFile::get_audioDuration},
    {"audioFormatTag", &IQuickTimeFile::get_audioFormatTag},
    {"audioCurrentTime", &IQuickTimeFile::get_audioCurrentTime},
    {"audioCurrentSample", &IQuickTimeFile::get_audioCurrentSample},
};

// The frame rate is missing here because its getter fills a double, which a LongGetter cannot
// point to; it is read and printed separately.
constexpr NamedGetter kVideoProperties[] = {
    {"videoDuration", &IQuickTimeFile::get_videoDuration},
    {"videoFramesCount", &IQuickTimeFile::get_videoFramesCount},
    {"videoWidth", &IQuickTimeFile::get_videoWidth},
    {"videoHeight", &IQuickTimeFile::get_videoHeight},
    {"videoDepth", &IQuickTimeFile::get_videoDepth},
    {"videoBitrate", &IQuickTimeFile::get_videoBitrate},
    {"videoCurrentTime", &IQuickTimeFile::get_videoCurrentTime},
    {"videoCurrentFrame", &IQuickTimeFile::get_videoCurrentFrame},
};

// Units shown beside the values in the text report.
const char* UnitOf(const std::string& name) {
    // The two bitrates come in different units, so they are matched by full name and not by a
    // shared ending.
    if (name == "audioBitrate") return "bit/s";
    if (name == "videoBitrate") return "kbit/s";
    if (name == "audioFrequency") return "Hz";
    if (name == "audioSampleSize") return "bits";
    if (name == "videoDepth") return "bits";
    // Matching on part of the name covers the audio and video variants together. videoCurrentFrame
    // and audioCurrentSample contain neither text and get no unit.
    if (name.find("Duration") != std::string::npos || name.find("CurrentTime") != std::string::npos)
        return "ms";
    return "";
}

// Taking the table by reference lets N be deduced, so the loop covers a table of any length. On
// failure, out holds the entries read before the failing getter.
template <std::size_t N>
bool ReadLongs(IQuickTimeFile* file, const NamedGetter (&table)[N],
               std::vector<std::pair<std::string, long>>& out) {
    // Without this, reading into a MovieInfo that was used before would append a second set of
    // names.
    out.clear();
    for (const NamedGetter& g : table) {
        LONG value = 0;
        if (FAILED((file->*g.getter)(&value))) return false;
        out.emplace_back(g.name, value);
    }
    return true;
}

bool ReadText(IQuickTimeFile* file, TextGetter getter, std::string& out) {
    Bstr value;
    if (FAILED((file->*getter)(value.Put()))) return false;
    // Assigned only after the getter succeeded, so a failure leaves the caller's string as it was.
    out = value.ToUtf8();
    return true;
}

// A read-only additional parameter of the open movie, converted to type; false when the call
// fails or the value does not convert.
bool ReadParam(IQuickTimeFile* file, const OLECHAR* name, VARTYPE type, Variant& value) {
    Bstr text(name);
    // The raw answer stays in its own variant and the caller gets the converted one. That is why
    // the caller can read lVal after VT_I4, dblVal after VT_R8 and bstrVal after VT_BSTR without
    // looking at the type tag.
    Variant read;
    if (FAILED(file->GetAdditionalParam(text.Get(), &read))) return false;
    return SUCCEEDED(VariantChangeType(value.Put(), &read, 0, type));
}

std::string Number(double value) {
    char text[32];
    // Ten significant digits without trailing zeros: 25.0 prints as 25 and 30000/1001 as
    // 29.97002997.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// "  NAME VALUE UNIT", the name padded to 20 columns; values of any length.
void Line(std::string& out, const std::string& name, const std::string& value,
          const char* unit = "") {
    out += "  " + name;
    // The sizes are unsigned, so the test keeps 20 - size from wrapping round for a longer name.
    // "ColorRange" has 10 characters and gets 10 spaces, then the separating one.
    if (name.size() < 20) out.append(20 - name.size(), ' ');
    out += " " + value;
    if (*unit) out += std::string(" ") + unit;
    out += "\n";
}

}  // namespace

bool ReadMovieInfo(IQuickTimeFile* file, MovieInfo& info) {
    if (!ReadLongs(file, kAudioProperties, info.audio) ||
        !ReadLongs(file, kVideoProperties, info.video))
        return false;
    if (!ReadText(file, &IQuickTimeFile::get_audioCodecName, info.audioCodecName) ||
        !ReadText(file, &IQuickTimeFile::get_videoCodecName, info.videoCodecName))
        return false;
    // These getters write COM types whose width can differ from bool and long, so they fill locals
    // that are copied once the whole group has succeeded.
    VARIANT_BOOL hasAudio = 0, hasVideo = 0;
    LONG interleaving = 0, resizing = 0, keyCount = 0;
    if (FAILED(file->get_videoFrameRate(&info.videoFrameRate)) ||
        FAILED(file->get_hasAudio(&hasAudio)) || FAILED(file->get_hasVideo(&hasVideo)) ||
        FAILED(file->get_InterleavingRate(&interleaving)) ||
        FAILED(file->get_ResizingMode(&resizing)) || FAILED(file->GetKeyFrameCount(&keyCount)))
        return false;
    // VARIANT_TRUE is -1, so the test is against zero and not against 1.
    info.hasAudio = hasAudio != 0;
    info.hasVideo = hasVideo != 0;
    info.interleavingRate = interleaving;
    info.resizingMode = resizing;
    info.keyFrameCount = keyCount;
    Variant rotation, ratio, matrix, range, timecode, videoEdits, audioEdits;
    if (!ReadParam(file, OLESTR("VideoRotation"), VT_I4, rotation) ||
        !ReadParam(file, OLESTR("PixelAspectRatio"), VT_R8, ratio) ||
        !ReadParam(file, OLESTR("ColorMatrix"), VT_BSTR, matrix) ||
        !ReadParam(file, OLESTR("ColorRange"), VT_BSTR, range) ||
        !ReadParam(file, OLESTR("StartTimecode"), VT_BSTR, timecode) ||
        !ReadParam(file, OLESTR("VideoEdits"), VT_BSTR, videoEdits) ||
        !ReadParam(file, OLESTR("AudioEdits"), VT_BSTR, audioEdits))
        return false;
    // An empty BSTR may be a null pointer, for which SysStringLen gives 0. Passing the length also
    // avoids relying on a terminator.
    info.colorMatrix = Utf8FromUtf16(matrix.bstrVal, SysStringLen(matrix.bstrVal));
    info.colorRange = Utf8FromUtf16(range.bstrVal, SysStringLen(range.bstrVal));
    info.videoEdits = Utf8FromUtf16(videoEdits.bstrVal, SysStringLen(videoEdits.bstrVal));
    info.audioEdits = Utf8FromUtf16(audioEdits.bstrVal, SysStringLen(audioEdits.bstrVal));
    info.videoRotation = rotation.lVal;
    info.pixelAspectRatio = ratio.dblVal;
    info.startTimecode = Utf8FromUtf16(timecode.bstrVal, SysStringLen(timecode.bstrVal));
    info.keyFrames.clear();
    // Key frames are asked for by number starting at 1. The list stops at kMaxKeyFrames while
    // keyFrameCount keeps the total: 250 key frames give a count of 250 and 100 numbers.
    for (LONG i = 1; i <= keyCount && i <= MovieInfo::kMaxKeyFrames; ++i) {
        LONG frame = 0;
        if (FAILED(file->GetKeyFrameNum(i, &frame))) return false;
        info.keyFrames.push_back(frame);
    }
    return true;
}

std::string TextReport(const std::string& fileName, const MovieInfo& info) {
    std::string out = "File: " + fileName + "\n";
    out += std::string("Video track: ") + (info.hasVideo ? "chosen" : "none") + "\n";
    Line(out, "videoCodecName", info.videoCodecName.empty() ? "(none)" : info.videoCodecName);
    for (const auto& [name, value] : info.video)
        Line(out, name, std::to_string(value), UnitOf(name));
    Line(out, "videoFrameRate", Number(info.videoFrameRate), "frames/s");
    Line(out, "VideoRotation", std::to_string(info.videoRotation), "degrees clockwise");
    Line(out, "PixelAspectRatio", Number(info.pixelAspectRatio));
    Line(out, "ColorMatrix", info.colorMatrix.empty() ? "(none)" : info.colorMatrix);
    Line(out, "ColorRange", info.colorRange.empty() ? "(none)" : info.colorRange);
    Line(out, "StartTimecode", info.startTimecode.empty() ? "(none)" : info.startTimecode);
    Line(out, "VideoEdits", info.videoEdits.empty() ? "(none)" : info.videoEdits);
    out += std::string("Audio track: ") + (info.hasAudio ? "chosen" : "none") + "\n";
    Line(out, "audioCodecName", info.audioCodecName.empty() ? "(none)" : info.audioCodecName);
    for (const auto& [name, value] : info.audio) {
        if (name == "audioFormatTag") {
            char tag[16];
            // Where long has 64 bits, the mask keeps a negative value to eight digits, which fits
            // the buffer: 85 prints as 0x0055 and -1 as 0xFFFFFFFF.
            std::snprintf(tag, sizeof tag, "0x%04lX",
                          static_cast<unsigned long>(value) & 0xFFFFFFFFul);
            Line(out, name, tag);
        } else {
            Line(out, name, std::to_string(value), UnitOf(name));
        }
    }
    Line(out, "AudioEdits", info.audioEdits.empty() ? "(none)" : info.audioEdits);
    out += "Settings:\n";
    Line(out, "InterleavingRate", std::to_string(info.interleavingRate));
    Line(out, "ResizingMode", std::to_string(info.resizingMode));
    out += "Key frames: " + std::to_string(info.keyFrameCount) + "\n";
    if (!info.keyFrames.empty()) {
        std::string list;
        for (long k : info.keyFrames) {
            if (!list.empty()) list += ' ';
            list += std::to_string(k);
        }
        // The dots show that the list was cut: they appear for 250 key frames with 100 listed, but
        // not for exactly 100.
        if (info.keyFrameCount > static_cast<long>(info.keyFrames.size())) list += " ...";
        out += "  " + list + "\n";
    }
    return out;
}

std::string JsonReport(const MovieInfo& info) {
    JsonWriter json;
    for (const auto& [name, value] : info.audio) {
        // The codec name is text and so not part of info.audio; it is slotted in when its
        // neighbour comes up. Without an audioCurrentTime entry the key would not be written.
        if (name == "audioCurrentTime") json.Text("audioCodecName", info.audioCodecName);
        json.Integer(name, value);
    }
    json.Boolean("hasAudio", info.hasAudio);
    json.Boolean("hasVideo", info.hasVideo);
    for (const auto& [name, value] : info.video)
        json.Integer(name, value);
    json.Real("videoFrameRate", info.videoFrameRate);
    json.Text("videoCodecName", info.videoCodecName);
    // From here the keys begin in lower case, unlike the parameter names that ReadMovieInfo asks
    // for and the text report prints.
    json.Integer("videoRotation", info.videoRotation);
    json.Real("pixelAspectRatio", info.pixelAspectRatio);
    json.Text("colorMatrix", info.colorMatrix);
    json.Text("colorRange", info.colorRange);
    json.Text("startTimecode", info.startTimecode);
    json.Text("videoEdits", info.videoEdits);
    json.Text("audioEdits", info.audioEdits);
    json.Integer("InterleavingRate", info.interleavingRate);
    json.Integer("ResizingMode", info.resizingMode);
    // This can be larger than the length of keyFrames, so a program reading the JSON compares the
    // two to notice a cut list.
    json.Integer("keyFrameCount", info.keyFrameCount);
    json.IntegerList("keyFrames", info.keyFrames);
    return json.Finish();
}

}  // namespace zep::tool
