// The additional parameters of SetAdditionalParam and GetAdditionalParam: one table of every name
// the object knows, with its type, the range it accepts, the value an object starts with and when a
// new value is taken. AdditionalParams holds one object's values; the code that uses a parameter
// reads it by name, checked against the table when it compiles. A read-only row tells something of
// the open movie: the object answers it from the movie, and setting it is an invalid argument.
// docs/IQuickTimeFile.md lists the same rows (a test compares them).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/win32.h"

namespace zep {

enum class ParamType { kBoolean, kLong, kDouble, kString };

struct AdditionalParam {
    const char* name;  // matched exactly, case included
    ParamType type;
    LONG minimum;  // a Long is accepted from minimum to maximum; a Boolean is 0 or 1
    LONG maximum;
    LONG initial;             // the value an object starts with
    const char* defaultText;  // the default as a host reads it
    const char* takesEffect;  // when a value set is taken
    const char* does;
    bool readOnly = false;  // read from the open movie; never set
};

// When a read-only row is taken: the values of the movie open (those of no movie when closed).
inline constexpr const char* kReadFromTheMovie =
    "read-only: the open movie's (the default when none is open); setting it fails with "
    "\"Invalid argument.\"";

// Adding a parameter: one row here, and its use (AdditionalParams::Long or Flag with its name).
inline constexpr AdditionalParam kAdditionalParams[] = {
    {"DecoderThreads", ParamType::kLong, 0, 64, 0,
     "0: as many threads as the machine has cores, at most 8 (read back as that count)",
     "when the decoder next starts: `OpenFile`, `SeekToFrame`, `Seek`, `SeekToSample`",
     "the decoding threads of H.264, HEVC, ProRes, VP9 and AV1; 1 decodes on the calling thread"},
    {"WriteJournal", ParamType::kBoolean, 0, 1, 1, "True", "at the next `CreateFile`",
     "whether a movie being written keeps a journal beside it, from which `zepqt recover` rebuilds "
     "a movie whose writing was cut off"},
    {"FastStart", ParamType::kBoolean, 0, 1, 0, "False", "at the next `CreateFile`",
     "whether `CloseFile` puts the movie header before the media, so that the movie plays while it "
     "downloads: into space kept at the start when it fits, otherwise by moving the media once"},
    {"SoundOnly", ParamType::kBoolean, 0, 1, 0, "False", "at the next `OpenFile`",
     "whether a movie without a video track opens for its sound (`hasVideo` 0, the video "
     "properties 0 and empty); a movie with one opens as it does without the setting"},
    {"AutoRotate", ParamType::kBoolean, 0, 1, 0, "False", "at the next `OpenFile`",
     "whether pictures are shown as the video track's header matrix says: turned by quarter "
     "turns and mirrored, never stretched; `videoWidth` and `videoHeight` then give the shown "
     "size, and the sizes of `SetVideoArrayFormat` are those of the shown picture"},
    {"ApplyEditLists", ParamType::kBoolean, 0, 1, 0, "False", "at the next `OpenFile`",
     "whether the chosen tracks are read on the movie's timeline, as their edit lists lay them "
     "out: what lies outside the edits is not delivered, an empty edit at the start delays the "
     "track (silence; the first picture held), the encoder's priming is dropped and the sound ends "
     "where the last edit ends; frame and sample counts, durations, key frames, positions and "
     "seeking count on that timeline. Edits with a rate other than 1 are read as rate 1"},
    {"VideoRotation", ParamType::kLong, 0, 270, 0, "0", kReadFromTheMovie,
     "the clockwise turn in degrees (0, 90, 180 or 270) of the video track's header matrix, "
     "whether or not the pictures are turned",
     true},
    {"PixelAspectRatio", ParamType::kDouble, 0, 0, 0, "1.0", kReadFromTheMovie,
     "a pixel's width over its height, from the video sample description's \"pasp\" atom (1.0 "
     "without one)",
     true},
    {"StartTimecode", ParamType::kString, 0, 0, 0, "empty", kReadFromTheMovie,
     "the first timecode of the movie's timecode track (\"tmcd\") as HH:MM:SS:FF, with \";\" "
     "before the frames when it counts drop-frame; empty without one",
     true},
    {"ColorMatrix", ParamType::kString, 0, 0, 0, "empty", kReadFromTheMovie,
     "the YUV matrix the decoder converted the first picture to 32 bits with, by libavutil's "
     "name (\"bt709\", \"bt470bg\", \"smpte170m\", \"bt2020nc\", ...; \"gbr\" for an RGB "
     "picture): the picture's own tags, BT.601 (\"bt470bg\") where nothing is said; empty without "
     "pictures",
     true},
    {"ColorRange", ParamType::kString, 0, 0, 0, "empty", kReadFromTheMovie,
     "the range the decoder read the first picture with: \"limited\" or \"full\" (the picture's "
     "tag, full for the JPEG family where nothing is said); empty without pictures",
     true},
    {"VideoEdits", ParamType::kString, 0, 0, 0, "empty", kReadFromTheMovie,
     "the chosen video track's edit list as stored: \"media time T, duration D\" for each edit "
     "(T in the track's time units, D in the movie's; \", rate R\" when not 1; \"empty, duration "
     "D\" for an empty edit), joined by \"; \"; empty without one",
     true},
    {"AudioEdits", ParamType::kString, 0, 0, 0, "empty", kReadFromTheMovie,
     "the chosen sound track's edit list, as \"VideoEdits\" gives the video track's", true},
};

inline constexpr std::size_t kAdditionalParamCount = std::size(kAdditionalParams);

// The row of a name; a name not in the table does not compile.
consteval std::size_t ParamIndex(std::string_view name) {
    for (std::size_t i = 0; i < kAdditionalParamCount; ++i)
        if (name == kAdditionalParams[i].name) return i;
    throw "not an additional parameter";
}

// One object's values, each starting at its row's initial value.
class AdditionalParams {
  public:
    AdditionalParams();

    LONG Long(std::size_t index) const { return values_[index]; }
    bool Flag(std::size_t index) const { return values_[index] != 0; }

    // The row of a name (nullptr: a name the object does not know).
    static const AdditionalParam* Find(BSTR name, std::size_t* index);

    // Converts value (read, not owned) to the row's type and stores it; E_INVALIDARG (nothing
    // stored) when it does not convert, lies outside the row's range or the row is read-only.
    HRESULT Set(std::size_t index, VARIANT value);

    // The value as a host reads it: a VT_BOOL or VT_I4 VARIANT (read-only rows: their default).
    void Get(std::size_t index, VARIANT* value) const;

  private:
    std::array<LONG, kAdditionalParamCount> values_;
};

}  // namespace zep
