// The codecs the services offer: four-character codes mapped to libavcodec codecs, and the
// components (decompressors, compressors, the standard compression component) built from them.
#pragma once

#include <span>

extern "C" {
#include <libavcodec/codec_id.h>
struct AVCodec;
}

#include "qt_services_api.h"

namespace zep::qt {

struct CodecEntry {
    FourCc code;
    AVCodecID codecId;
    const char* name;  // shown in codec information
    bool lossless;
    bool reorders = false;              // pictures come out in presentation order, later
    bool threaded = false;              // heavy enough to decode on several threads
    const char* decoderName = nullptr;  // a libavcodec decoder by name instead of by codec
    // Encoders only: a libavcodec encoder by name instead of by codec, the value of its "profile"
    // option, and whether the picture's fourth byte is coded as alpha.
    const char* encoderName = nullptr;
    const char* encoderProfile = nullptr;
    bool alpha = false;
};

// The libavcodec decoder or encoder of an entry, or null when the build lacks it.
const AVCodec* FindDecoder(const CodecEntry& entry);
const AVCodec* FindEncoder(const CodecEntry& entry);

}  // namespace zep::qt

// A component of the services. Records live in one table for the life of the module, so a
// Component is a pointer into that table.
struct zep::qt::ComponentRecord {
    FourCc type;
    FourCc subType;
    const CodecEntry* codec;  // null for the standard compression component
};

namespace zep::qt {

// Every component whose codec libavcodec provides, in lookup order.
std::span<ComponentRecord> Components();
// The record when component is one of ours, otherwise null.
ComponentRecord* FindComponentRecord(Component component);
// The first component after previous (null: from the start) matching the description.
Component FindComponent(Component previous, const ComponentDescription& looking);

}  // namespace zep::qt
